#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and
# runs it there. Any report fails the run: the build stops at the first UB report
# (-fno-sanitize-recover) and ASan aborts on its first error. Leak reports are on; the only
# suppressions are for system libraries (tests/sanitizers/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
root=$(pwd)

# The desktop tests need an X server; start a private one unless the caller already did.
if [ -z "${DISPLAY:-}" ]; then
    source ./scripts/xvfb.sh
    start_xvfb
fi

# -O1 keeps the sanitized suite quick to build and run; no NDEBUG, so assertions stay on.
# float-cast-overflow is not part of GCC's "undefined" group: a NaN or huge value cast to an
# integer is exactly the fault a parameter path could hide.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DMB_SANITIZE=address,undefined,float-cast-overflow -DMB_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --label-exclude format
