#!/usr/bin/env bash
# Sourced by the test scripts: start_xvfb runs a private Xvfb, exports DISPLAY and stops the
# server when the calling script exits. The screen holds the editor's advanced view at scale 1
# (1440 x 1037), so every control of it can be reached by the pointer.
#
# The server chooses its own display (-displayfd) and writes the number once it accepts
# connections. Looking for a free number by its lock file would miss a server of another mount
# namespace on the same network namespace (a container or CI job beside this one): its lock file
# is not visible here, but its socket still holds the display.
start_xvfb() {
    local answer
    answer=$(mktemp "${TMPDIR:-/tmp}/mb-xvfb.XXXXXX")
    # -noreset: without it the server resets whenever its last client leaves and refuses
    # connections meanwhile, so a test program starting just then would fail to connect.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$answer" >/dev/null 2>&1 &
    MB_XVFB_PID=$!
    trap 'kill "$MB_XVFB_PID" 2>/dev/null || true' EXIT
    local display=""
    for _ in $(seq 1 100); do
        display=$(head -n 1 "$answer")
        [[ "$display" =~ ^[0-9]+$ ]] && break
        display=""
        kill -0 "$MB_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$answer"
    if [ -z "$display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":${display}"
}
