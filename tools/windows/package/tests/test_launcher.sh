#!/usr/bin/env bash
# Tests probe.cmd of the Windows zip under Wine's cmd, with a stand-in
# java.exe that records the arguments it got (standin_java.c):
#
#   test_launcher.sh WINE_PREFIX ZIP STANDIN_JAVA WORK_DIR
#
# The zip is unpacked into a folder whose name has a space and Polish
# letters; so has the JAVA_HOME. Prints one line per case and
# "N passed, M failed"; exits 1 when a case failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 zip=$2 standin=$3 work=$4
wine_run="$here/../../wine_run.sh"
win() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }

rm -rf "$work"
unpacked="$work/vornimp ąę folder"
home="$work/Java 17 żółw"
onpath="$work/na ścieżce"
mkdir -p "$unpacked" "$home/bin" "$onpath" "$work/no java/bin" || exit 1
(cd "$unpacked" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }
top=$(cd "$unpacked" && ls -d vornimp-*-win32)
probe=$(win "$unpacked/$top/probe.cmd")
cp "$standin" "$home/bin/java.exe" && cp "$standin" "$onpath/java.exe" || exit 1
record="$work/record.txt"

passed=0 failed=0
result() {  # result NAME OK [WHY]
  if [ "$2" = 1 ]; then passed=$((passed + 1)); echo "ok   $1"; else failed=$((failed + 1)); echo "FAIL $1: $3"; fi
}
# launch [VAR=VALUE...] -- [--path=DIR] ARGS...: runs probe.cmd; sets status and err.
launch() {
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  rm -f "$record"
  err=$(env -u JAVA_HOME "${vars[@]}" STANDIN_JAVA_RECORD="$(win "$record")" \
          timeout 60 "$wine_run" --prefix="$prefix" "$@" 2>&1 >/dev/null)
  status=$?
}

# Found through JAVA_HOME: every argument reaches java as it was given.
launch JAVA_HOME="$(win "$home")" -- "$probe" --dir 'C:\Moduły KX\dział 1' --module 'mój moduł.dll' --query ''
dir="$(win "$unpacked/$top")"
expected=$(printf '%s\n' -cp "$dir\\vornimp-probe.jar;$dir\\vornimp.jar" "-Dvornimp.library=$dir\\vornimp.dll" \
  "-Dvornimp.probe.native=$dir\\vornimp_probe_native.dll" -Dvornimp.probe.name=probe.cmd vorn.probe.Probe \
  --dir 'C:\Moduły KX\dział 1' --module 'mój moduł.dll' --query '' --)
if [ "$status" = 0 ] && [ -f "$record" ] && [ "$(cat "$record")" = "$expected" ]; then
  result "JAVA_HOME: paths with spaces and Polish letters passed unchanged" 1
else
  result "JAVA_HOME: paths with spaces and Polish letters passed unchanged" 0 \
    "exit $status; java got: $(tr '\n' '|' <"$record" 2>/dev/null)"
fi

# Found on the PATH; the probe's exit status is the launcher's.
launch STANDIN_JAVA_EXIT=3 -- --path="$onpath" "$probe" --help
ok=0; [ "$status" = 3 ] && grep -qx -- --help "$record" 2>/dev/null && ok=1
result "PATH: java.exe found, its exit status passed on" $ok "exit $status"

# A 64-bit Java: said plainly, the probe not started.
launch JAVA_HOME="$(win "$home")" STANDIN_JAVA_BITS=64 -- "$probe" --help
ok=0; [ "$status" = 2 ] && [ ! -f "$record" ] && printf '%s' "$err" | grep -q "is a 64-bit Java" && ok=1
result "a 64-bit Java refused with a plain message" $ok "exit $status: $err"

# JAVA_HOME without java.exe.
launch JAVA_HOME="$(win "$work/no java")" -- --path="$onpath" "$probe" --help
ok=0; [ "$status" = 2 ] && [ ! -f "$record" ] && printf '%s' "$err" | grep -q "holds no bin.java.exe" && ok=1
result "a JAVA_HOME without java.exe said, not passed over" $ok "exit $status: $err"

# No Java at all.
launch -- "$probe" --help
ok=0; [ "$status" = 2 ] && printf '%s' "$err" | grep -q "no Java found" && ok=1
result "no Java found, said plainly" $ok "exit $status: $err"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
