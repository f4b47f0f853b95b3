#!/usr/bin/env bash
# Sourced by the test scripts: start_xvfb runs a private Xvfb on a free display, exports
# DISPLAY and stops the server when the calling script exits. The screen holds the editor's
# advanced view at scale 1 (1440 x 1037), so every control of it can be reached by the pointer.
start_xvfb() {
    local n=90
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    # -noreset: without it the server resets whenever its last client leaves and refuses
    # connections meanwhile, so a test program starting just then would fail to connect.
    Xvfb ":${n}" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    MB_XVFB_PID=$!
    trap 'kill "$MB_XVFB_PID" 2>/dev/null || true' EXIT
    export DISPLAY=":${n}"
    for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X${n}" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on ${DISPLAY}" >&2
    return 1
}
