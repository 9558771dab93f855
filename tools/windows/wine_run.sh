#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine:
#   wine_run.sh [--prefix=DIR] [--path=DIR]... PROGRAM [ARGS...]
#   wine_run.sh [--prefix=DIR] --init
# The Wine prefix (DIR, or $WINEPREFIX) is created on first use (--init only
# creates it). --path adds a directory to the program's DLL search path. The
# ANSI code page is 1250 (Polish locale) unless VORNIMP_WINE_LOCALE names
# another locale. The program's exit code is passed on; carriage returns
# that the Windows C runtime adds to standard output are dropped, so that
# tools parsing it (test discovery) see the lines they would on Linux.
set -eu

init_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix=*) WINEPREFIX=${1#--prefix=} ;;
    --path=*)
      # A Unix directory as Wine sees it (drive Z: is the Unix root).
      dir=$(printf '%s' "${1#--path=}" | sed -e 's|^/|Z:/|' -e 's|/|\\|g')
      WINEPATH="$dir${WINEPATH:+;$WINEPATH}"; export WINEPATH ;;
    --init) init_only=1 ;;
    *) break ;;
  esac
  shift
done
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine_run.sh: no Wine prefix (--prefix=DIR or WINEPREFIX)" >&2
  exit 2
fi
if [ $# -eq 0 ] && [ -z "$init_only" ]; then
  echo "usage: wine_run.sh [--prefix=DIR] [--path=DIR]... PROGRAM [ARGS...] | --init" >&2
  exit 2
fi

WINE=${VORNIMP_WINE:-wine}
locale_name=${VORNIMP_WINE_LOCALE:-pl_PL.UTF-8}
export WINEPREFIX WINEARCH=win32 WINEDEBUG=${VORNIMP_WINEDEBUG:--all}
# No Mono or Gecko installer, no window, no display.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

# Wine derives the ANSI code page from the locale. Use the system's locale when
# it is installed, otherwise one generated beside the prefix.
has_locale() {
  want=$(printf '%s' "$1" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')
  locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/' | grep -qx "$want"
}
locale_dir="$WINEPREFIX.locale"
locale_path=${LOCPATH:-}
need_locale=
if ! has_locale "$locale_name"; then
  need_locale=1
  locale_path=$locale_dir
fi

# Set up once (locale, prefix); concurrent first runs wait for each other.
if { [ -n "$need_locale" ] && [ ! -f "$locale_dir/$locale_name/LC_CTYPE" ]; } ||
   [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ -n "$need_locale" ] && [ ! -f "$locale_dir/$locale_name/LC_CTYPE" ]; then
      mkdir -p "$locale_dir"
      localedef -i "${locale_name%%.*}" -f "${locale_name#*.}" "$locale_dir/$locale_name" \
        >"$WINEPREFIX.locale.log" 2>&1 ||
        echo "wine_run.sh: could not generate locale $locale_name (see $WINEPREFIX.locale.log)" >&2
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      env LC_ALL="$locale_name" ${locale_path:+LOCPATH="$locale_path"} \
        timeout 300 wineboot -i </dev/null >"$WINEPREFIX.boot.log" 2>&1 || {
        echo "wine_run.sh: wineboot failed, see $WINEPREFIX.boot.log" >&2
        exit 1
      }
      timeout 60 wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

[ -n "$init_only" ] && exit 0
set +e
env LC_ALL="$locale_name" ${locale_path:+LOCPATH="$locale_path"} "$WINE" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
