#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UBSan in build-fuzz,
# replays each target's seed corpus (fuzz/corpus/<target>/), then fuzzes each target for a
# bounded time. Any crash, sanitizer report or broken invariant fails the run and leaves the
# input in build-fuzz/artifacts/.
#
#   scripts/test-fuzz.sh               replay, then 20 s per target
#   scripts/test-fuzz.sh --long 3600   replay, then an hour per target; the inputs found are kept
#                                      in build-fuzz/corpus/<target>/ and grow from run to run
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
long=false
if [ "${1:-}" = "--long" ]; then
    long=true
    seconds=${2:-3600}
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DMB_SANITIZE=address,undefined -DMB_BUILD_FUZZERS=ON \
    -DMB_BUILD_TESTS=OFF -DMB_BUILD_BENCHMARKS=OFF -DMB_BUILD_RENDER=OFF
cmake --build build-fuzz --target mb_fuzzers -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
status=0
for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    bin=build-fuzz/fuzz/fuzz_$name
    seeds=fuzz/corpus/$name
    work=build-fuzz/corpus/$name
    $long || rm -rf "$work"
    mkdir -p "$work"
    log=build-fuzz/fuzz_$name.log
    # Replay: every seed once, as it is.
    if ! "$bin" -runs=0 "$seeds"/* >"$log" 2>&1; then
        echo "fuzz_$name: a seed fails"; tail -40 "$log"; status=1; continue
    fi
    # Fuzz: new inputs go to the work folder, never into the repository's seeds.
    if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/${name}-" "$work" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, nothing found"
    else
        echo "fuzz_$name: FAILED (input kept in build-fuzz/artifacts/)"; tail -60 "$log"; status=1
    fi
done
exit $status
