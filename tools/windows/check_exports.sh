#!/bin/sh
# Checks the export and import tables of the Windows DLL.
#
#   check_exports.sh [--java DIR] DLL [LIST]
#
# LIST (default: exports.txt beside this script) names every standard-call
# export as Name@N; the DLL must export exactly those names, each decorated and
# plain, and nothing else. With --java DIR the list itself is first compared
# with the native methods declared in the Java sources below DIR. The DLL must
# import only system DLLs (no MinGW runtime DLL). Prints every missing or extra
# name; exits 1 when anything differs, 2 on a usage or tool error.
# Needs i686-w64-mingw32-objdump (or OBJDUMP) and perl.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
java_dir=
case "${1:-}" in
  --java) java_dir=${2:?--java needs a directory}; shift 2 ;;
  --java=*) java_dir=${1#--java=}; shift ;;
esac
dll=${1:-}
list=${2:-$here/exports.txt}
if [ -z "$dll" ]; then
  echo "usage: check_exports.sh [--java DIR] DLL [LIST]" >&2
  exit 2
fi
for f in "$dll" "$list"; do
  if [ ! -f "$f" ]; then echo "check_exports: no file $f" >&2; exit 2; fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Names of the list, without comments and blank lines.
sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list" | sort -u >"$work/list"
if grep -v '@[0-9][0-9]*$' "$work/list" >"$work/bad"; then
  echo "check_exports: list entries without @N:" >&2
  sed 's/^/  /' "$work/bad" >&2
  exit 2
fi

# --- the list against the Java declarations --------------------------------
if [ -n "$java_dir" ]; then
  # JNI short names of every native method, with the bytes of its arguments.
  find "$java_dir" -name '*.java' | sort | while read -r src; do
    perl -0777 -ne '
      s{/\*.*?\*/}{}gs; s{//[^\n]*}{}g;
      my ($pkg) = /\bpackage\s+([\w.]+)\s*;/;
      (my $class = $ARGV) =~ s{.*/}{}; $class =~ s/\.java$//;
      my $qualified = defined $pkg ? "$pkg.$class" : $class;
      sub mangle { my $s = shift; $s =~ s/_/_1/g; $s =~ s/\./_/g; return $s; }
      while (/\bnative\b[^;{]*?\b(\w+)\s*\(([^)]*)\)/gs) {
        my ($name, $params) = ($1, $2);
        1 while $params =~ s/<[^<>]*>//g;
        my $bytes = 8;  # JNIEnv* and the receiver (object or class)
        for my $p (split /,/, $params) {
          $p =~ s/\bfinal\b|@\w+//g; $p =~ s/^\s+|\s+$//g;
          next if $p eq "";
          my ($type) = split /\s+/, $p;
          my $array = ($p =~ /\[\]|\.\.\./) ? 1 : 0;
          $bytes += (!$array && ($type eq "long" || $type eq "double")) ? 8 : 4;
        }
        print "Java_", mangle($qualified), "_", mangle($name), "\@$bytes\n";
      }
    ' "$src"
  done | sort -u >"$work/java"
  grep -v '^Java_' "$work/list" >"$work/entry" || true
  grep '^Java_' "$work/list" >"$work/listed" || true
  comm -23 "$work/java" "$work/listed" >"$work/unlisted"
  comm -13 "$work/java" "$work/listed" >"$work/stale"
  if [ -s "$work/unlisted" ] || [ -s "$work/stale" ]; then
    status=1
    echo "list vs Java: the list does not match the native methods under $java_dir"
    sed 's/^/  declared in Java, not listed: /' "$work/unlisted"
    sed 's/^/  listed, not declared in Java: /' "$work/stale"
  else
    echo "list vs Java: $(wc -l <"$work/java") native methods, all listed with their byte counts"
  fi
fi

# --- the DLL's tables ------------------------------------------------------
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
if ! command -v "$objdump" >/dev/null 2>&1; then
  echo "check_exports: $objdump not found (binutils-mingw-w64-i686)" >&2
  exit 2
fi
"$objdump" -p "$dll" >"$work/dump"
sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/dump" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort >"$work/exports"
sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' "$work/dump" | sort -u >"$work/imports"

sed 's/@[0-9]*$//' "$work/list" | cat - "$work/list" | sort -u >"$work/expected"
comm -23 "$work/expected" "$work/exports" >"$work/missing"
comm -13 "$work/expected" "$work/exports" >"$work/extra"
uniq -d "$work/exports" >"$work/twice"
if [ -s "$work/missing" ] || [ -s "$work/extra" ] || [ -s "$work/twice" ]; then
  status=1
  echo "exports: $(wc -l <"$work/exports") in $dll, $(wc -l <"$work/expected") expected"
  sed 's/^/  missing: /' "$work/missing"
  sed 's/^/  extra:   /' "$work/extra"
  sed 's/^/  twice:   /' "$work/twice"
else
  echo "exports: all $(wc -l <"$work/expected") expected names ($(wc -l <"$work/list") decorated, each also plain), nothing else"
fi

# The GCC runtime must be linked in: only system DLLs may be imported.
grep -i -E '^lib|mingw|pthread|stdc\+\+|gcc' "$work/imports" >"$work/runtime" || true
if [ -s "$work/runtime" ]; then
  status=1
  echo "imports: $dll needs DLLs that a Windows system does not have:"
  sed 's/^/  /' "$work/runtime"
else
  echo "imports: system DLLs only ($(tr '\n' ' ' <"$work/imports" | sed 's/ $//'))"
fi

exit $status
