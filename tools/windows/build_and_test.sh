#!/bin/sh
# Cross-builds the 32-bit Windows DLL with MinGW-w64, checks its export table,
# runs the native unit tests under Wine with the ANSI code page 1250, runs the
# strict JNI host's scenarios (testing/winhost) under the ANSI code pages 1250
# and 65001, and packs the Windows zip and tests its probe.cmd under Wine's cmd.
#
#   tools/windows/build_and_test.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/mingw32 in the source tree (the mingw32 preset's);
# the Wine prefix lives in BUILD_DIR/wine-prefix. GoogleTest is built for the
# target from Debian's sources by the tree itself. Environment: JOBS (parallel
# jobs), BUILD_TYPE (RelWithDebInfo), TEST_TIMEOUT (seconds per test, 300).
#
# Prints one line per step and exits non-zero when any step failed.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${1:-$source_dir/build/mingw32}
case "$build_dir" in /*) ;; *) build_dir=$(pwd)/$build_dir ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
build_type=${BUILD_TYPE:-RelWithDebInfo}
test_timeout=${TEST_TIMEOUT:-300}
toolchain=$source_dir/cmake/toolchain-mingw-i686.cmake
prefix=$build_dir/wine-prefix
log_dir=$build_dir/logs

summary=
failed=0
record() {  # record STEP RESULT [NOTE]
  summary="$summary$(printf '  %-28s %s%s' "$1" "$2" "${3:+  ($3)}")
"
  [ "$2" = ok ] || failed=1
}
finish() {
  if [ -n "${WINEPREFIX_STARTED:-}" ]; then
    WINEPREFIX=$prefix timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  echo
  echo "Windows build and tests ($build_dir):"
  printf '%s' "$summary"
  if [ $failed -eq 0 ]; then echo "RESULT: passed"; else echo "RESULT: FAILED (logs in $log_dir)"; fi
  exit $failed
}
step() { echo; echo "== $*"; }

mkdir -p "$build_dir" "$log_dir" || { echo "cannot create $build_dir" >&2; exit 2; }

# --- tools -----------------------------------------------------------------
step "tools"
missing=
for tool in cmake i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix i686-w64-mingw32-objdump \
            x86_64-w64-mingw32-as x86_64-w64-mingw32-ld javac jar wine wineboot wineserver perl timeout flock; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest-sources"
if [ -n "$missing" ]; then
  echo "missing:$missing"
  echo "(Debian: g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 openjdk-17-jdk-headless wine wine32:i386 googletest locales)"
  record "tools" FAILED "missing:$missing"
  finish
fi
record "tools" ok

# --- Wine prefix (test discovery during the build runs under Wine) ---------
step "Wine prefix $prefix"
WINEPREFIX_STARTED=1
if "$here/wine_run.sh" --prefix="$prefix" --init >"$log_dir/wine-init.log" 2>&1; then
  record "wine prefix" ok
else
  cat "$log_dir/wine-init.log"
  record "wine prefix" FAILED "see logs/wine-init.log"
  finish
fi

# --- configure and build ---------------------------------------------------
step "configure"
# The mingw32 preset's generator (Ninja), so that the preset and this script
# can share build/mingw32; a build folder configured already keeps its own.
generator=
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
# shellcheck disable=SC2086
if cmake -S "$source_dir" -B "$build_dir" $generator -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE="$build_type" -DVORNIMP_JAVA=OFF -DVORNIMP_BENCH=OFF -DVORNIMP_TESTS=ON -DVORNIMP_WERROR=ON \
      >"$log_dir/configure.log" 2>&1; then
  record "configure" ok
else
  tail -30 "$log_dir/configure.log"
  record "configure" FAILED "see logs/configure.log"
  finish
fi

step "build"
if cmake --build "$build_dir" -j "$jobs" >"$log_dir/build.log" 2>&1; then
  record "build" ok
else
  grep -E 'error|Error|undefined reference' "$log_dir/build.log" | head -40
  record "build" FAILED "see logs/build.log"
  finish
fi

# --- exports ---------------------------------------------------------------
step "exports of vornimp.dll"
if "$here/check_exports.sh" --java "$source_dir/java/src" "$build_dir/vornimp.dll" "$here/exports.txt" \
      >"$log_dir/exports.log" 2>&1; then
  cat "$log_dir/exports.log"
  record "exports" ok
else
  cat "$log_dir/exports.log"
  record "exports" FAILED "$(grep -c -E '^  (missing|extra|twice|declared|listed)' "$log_dir/exports.log") names differ"
fi

# --- unit tests under Wine -------------------------------------------------
step "unit tests under Wine (ANSI code page 1250)"
# (The host's scenarios have a step of their own below, in both code pages.)
if ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout "$test_timeout" -LE winhost-scenarios \
      >"$log_dir/ctest.log" 2>&1; then
  tail -3 "$log_dir/ctest.log"
  record "unit tests (wine)" ok "$(grep -E '^[0-9]+% tests passed' "$log_dir/ctest.log" | head -1)"
else
  sed -n '/The following tests FAILED/,$p' "$log_dir/ctest.log"
  grep -E '^[0-9]+% tests passed' "$log_dir/ctest.log"
  record "unit tests (wine)" FAILED "$(grep -E '^[0-9]+% tests passed' "$log_dir/ctest.log" | head -1)"
fi

# The text conversions again with UTF-8 as the ANSI code page (a Windows 10
# setting): Wine takes it for a locale that has no ANSI code page of its own.
step "text conversion under Wine (ANSI code page 65001)"
if VORNIMP_WINE_LOCALE=hi_IN.UTF-8 VORNIMP_EXPECT_ACP=65001 \
      "$here/wine_run.sh" --prefix="$prefix" --path="$build_dir/modules" \
      "$build_dir/tests/unit/vornimp_unit_tests.exe" --gtest_filter='NativeText.*:NativeLiteral.*' \
      >"$log_dir/utf8.log" 2>&1; then
  tail -1 "$log_dir/utf8.log"
  record "unit tests (wine, UTF-8)" ok
else
  tail -30 "$log_dir/utf8.log"
  record "unit tests (wine, UTF-8)" FAILED "see logs/utf8.log"
fi

# --- the strict JNI host's scenarios, in both code pages ----------------------
# The host stands in for a 32-bit Windows JVM (testing/winhost); it prints one
# line per scenario and "N passed, M failed", and bounds every step itself.
wine_path() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }
host_run() {  # host_run LABEL LOCALE ACP
  step "JNI host scenarios under Wine (ANSI code page $3)"
  local log="$log_dir/winhost-$3.log"
  VORNIMP_WINE_LOCALE=$2 timeout 600 "$here/wine_run.sh" --prefix="$prefix" \
    "$build_dir/testing/winhost/winhost.exe" --acp "$3" \
    --library "$(wine_path "$build_dir/vornimp.dll")" --modules "$(wine_path "$build_dir/modules")" \
    --minimal "$(wine_path "$build_dir/samples/minimal_module/minimalmodule.dll")" \
    --wrong-width "$(wine_path "$build_dir/testing/winhost/otherwidth/modul64.dll")" \
    --work "$(wine_path "$build_dir/winhost-work/$3")" >"$log" 2>"$log.stderr"
  local status=$?
  local counts
  counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  grep -E '^FAIL|did not return' "$log"
  echo "${counts:-no summary}"
  if [ $status -eq 0 ] && [ -n "$counts" ]; then
    record "$1" ok "$counts"
  else
    record "$1" FAILED "${counts:-exit $status, see logs/winhost-$3.log}"
  fi
}
host_run "JNI host (wine, 1250)" pl_PL.UTF-8 1250
host_run "JNI host (wine, UTF-8)" hi_IN.UTF-8 65001

# --- the zip of the Windows build and its launcher --------------------------------
step "Windows zip and probe.cmd under Wine's cmd"
zip=$(ls "$build_dir"/vornimp-*-win32.zip 2>/dev/null | head -1)
if [ -n "$zip" ] && "$source_dir/tools/windows/package/tests/test_launcher.sh" "$prefix" "$zip" \
      "$build_dir/tools/windows/package/standin/java.exe" "$build_dir/launcher-test" >"$log_dir/launcher.log" 2>&1; then
  tail -1 "$log_dir/launcher.log"
  record "zip, probe.cmd (wine cmd)" ok "$(basename "$zip"); $(tail -1 "$log_dir/launcher.log")"
else
  cat "$log_dir/launcher.log" 2>/dev/null
  record "zip, probe.cmd (wine cmd)" FAILED "${zip:+see logs/launcher.log}${zip:-no zip built}"
fi

finish
