#!/usr/bin/env bash
# Builds the module, the test host, the thread stress test and the editor tests with
# ThreadSanitizer in build-tsan and runs there the stress test (MB_STRESS_SECONDS, 20 s by
# default) and the editor's cycles: opened, closed, shown, hidden, resized and rescaled through
# the module while its clock thread ticks (under a private Xvfb unless DISPLAY is set). Any data
# race fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DMB_SANITIZE=thread -DMB_BUILD_BENCHMARKS=OFF -DMB_BUILD_RENDER=OFF
cmake --build build-tsan --target test_stress test_editor -j"$(nproc)"

export MB_STRESS_SECONDS=${MB_STRESS_SECONDS:-20}
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
# ThreadSanitizer needs the fixed address layout that a randomised mmap base can break.
setarch "$(uname -m)" -R build-tsan/tests/test_stress
if [ -z "${DISPLAY:-}" ]; then
    source ./scripts/xvfb.sh
    start_xvfb
fi
setarch "$(uname -m)" -R build-tsan/tests/test_editor --gtest_filter='EditorCycles.*'
