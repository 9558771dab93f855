# What both launchers of the probe do once they know where its parts are:
# the build's (tools/probe/probe) and the installed one (bin/vornimp-probe)
# source this file and call
#
#   probe_launch JAVA PROBE_JAR CLASSES [-Dname=value...] -- [probe arguments...]
#
# CLASSES are the library's Java classes, which --classpath replaces with the
# server's own. The JVM's crash report (a module that writes where it must
# not) lands in the directory the probe was started from, not in the
# module's, which loading the module makes the working directory. Should the
# JVM crash, the step it crashed in is named on standard error, and under
# --json standard output still carries one JSON document (ok false, the step,
# the crash report's path), which the probe leaves ready before each step.
# Returns the JVM's exit status.

probe_launch() {
    local java=$1 jar=$2 classes=$3
    shift 3
    local properties=()
    while [[ $# -gt 0 && "$1" != -- ]]; do
        properties+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift

    # The report's lines are wrapped to the terminal's width (80 when standard output is none).
    local columns=
    if [[ -t 1 ]]; then
        { columns=$(stty size <&3 2>/dev/null | cut -d' ' -f2); } 3>&1
    fi
    # --classpath JARS: the server's own classes in place of the library's copies.
    local server_classes= previous= json=0 arg
    for arg in "$@"; do
        case "$arg" in
            --classpath=*) server_classes="${arg#--classpath=}" ;;
            --json) json=1 ;;
            *) [[ "$previous" == --classpath ]] && server_classes="$arg" ;;
        esac
        previous="$arg"
    done
    # Absolute: loading a module changes the working directory, and classes load later too.
    if [[ -n "$server_classes" ]]; then
        local absolute= element elements
        IFS=: read -r -a elements <<<"$server_classes"
        for element in "${elements[@]}"; do
            [[ "$element" == /* ]] || element="$(pwd)/$element"
            absolute="${absolute:+$absolute:}$element"
        done
        server_classes="$absolute"
    fi
    local classpath="$jar:${server_classes:-$classes}"

    local crash="$(pwd)/vornimp-probe-crash-$$.log"
    [[ -w "$(pwd)" ]] || crash="${TMPDIR:-/tmp}/vornimp-probe-crash-$$.log"
    local state
    state="$(mktemp -d "${TMPDIR:-/tmp}/vornimp-probe-XXXXXX")" || return 2
    # Under --json the report is held until the JVM has ended: should it crash, its own words
    # (on standard output) go to standard error, and the report the probe left takes their place.
    if [[ "$json" == 1 ]]; then exec 5>"$state/out"; else exec 5>&1; fi
    # VORNIMP_PROBE_JAVA_OPTIONS: extra options for the JVM (for example -Xcheck:jni).
    # shellcheck disable=SC2086
    "$java" ${VORNIMP_PROBE_JAVA_OPTIONS:-} -XX:ErrorFile="$crash" -cp "$classpath" \
        -Dvornimp.probe.serverClasses="$server_classes" \
        -Dvornimp.probe.columns="$columns" \
        -Dvornimp.probe.state="$state" \
        -Dvornimp.probe.crashReport="$crash" \
        "${properties[@]}" vorn.probe.Probe "$@" <&0 >&5 &
    # Waited for in the background: the shell's own word on a crash ("Aborted" and
    # the whole command line) stays off the screen; the JVM's own words do not.
    local status
    { wait "$!"; } 2>/dev/null && status=0 || status=$?
    exec 5>&-
    if [[ -f "$crash" ]]; then
        local step=
        [[ -f "$state/step" ]] && step="$(cat "$state/step")"
        local where="after its last step"
        [[ -n "$step" ]] && where="in step ${step%% *} (${step#* })"
        if [[ "$json" == 1 ]]; then
            cat "$state/out" >&2
            if [[ -s "$state/crash.json" ]]; then
                cat "$state/crash.json"
            else
                # Crashed before the probe left a report: the launcher's own, with the path escaped.
                local path="${crash//\\/\\\\}"
                printf '{\n  "ok": false,\n  "crash": {"step": null, "name": null, "report": "%s"},\n  "steps": []\n}\n' \
                    "${path//\"/\\\"}"
            fi
        fi
        echo "probe: the JVM crashed $where (exit status $status); its report is in $crash" >&2
    elif [[ "$json" == 1 ]]; then
        cat "$state/out"
    fi
    rm -rf "$state"
    return "$status"
}
