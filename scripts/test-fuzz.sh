#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UBSan in build-fuzz,
# replays each target's seed corpus (fuzz/corpus/<target>/), then fuzzes each target for a
# bounded time or number of inputs. Any crash, sanitizer report or broken invariant fails the run
# and leaves the input in build-fuzz/artifacts/. Each target's line reports its executions and
# their rate.
#
#   scripts/test-fuzz.sh                          replay, then 20 s per target (the test suite's
#                                                 run: starts from the seeds alone)
#   scripts/test-fuzz.sh --long 3600              replay, then an hour per target
#   scripts/test-fuzz.sh --target params_text --seconds 600
#                                                 one target (repeat --target for more) for ten
#                                                 minutes
#   scripts/test-fuzz.sh --runs 10000000          ten million inputs for every target
#   scripts/test-fuzz.sh --list                   the targets' names
#
# Every run but the test suite's keeps the inputs it finds in build-fuzz/corpus/<target>/, so
# repeated runs build on each other; the repository's seeds are never written.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,19s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

seconds=20
runs=""
keep=false
targets=()
list=false
while [ $# -gt 0 ]; do
    case "$1" in
    --long)
        keep=true
        seconds=${2:-3600}
        shift $(($# > 1 ? 2 : 1))
        ;;
    --seconds)
        [ $# -ge 2 ] || usage
        keep=true
        seconds=$2
        shift 2
        ;;
    --runs)
        [ $# -ge 2 ] || usage
        keep=true
        runs=$2
        shift 2
        ;;
    --target)
        [ $# -ge 2 ] || usage
        keep=true
        targets+=("${2#fuzz_}")
        shift 2
        ;;
    --list) list=true; shift ;;
    *) usage ;;
    esac
done

all=()
for src in fuzz/*.cpp; do all+=("$(basename "$src" .cpp)"); done
if $list; then
    printf '%s\n' "${all[@]}"
    exit 0
fi
if [ ${#targets[@]} -eq 0 ]; then targets=("${all[@]}"); fi
for name in "${targets[@]}"; do
    if [ ! -f "fuzz/$name.cpp" ]; then
        echo "no fuzz target '$name'; the targets are: ${all[*]}" >&2
        exit 2
    fi
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DMB_SANITIZE=address,undefined -DMB_BUILD_FUZZERS=ON \
    -DMB_BUILD_TESTS=OFF -DMB_BUILD_BENCHMARKS=OFF -DMB_BUILD_RENDER=OFF
build=()
for name in "${targets[@]}"; do build+=(--target "fuzz_$name"); done
cmake --build build-fuzz "${build[@]}" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
# Bounded by inputs, or by time.
if [ -n "$runs" ]; then
    limit=(-runs="$runs")
else
    limit=(-max_total_time="$seconds")
fi
status=0
for name in "${targets[@]}"; do
    bin=build-fuzz/fuzz/fuzz_$name
    seeds=fuzz/corpus/$name
    work=build-fuzz/corpus/$name
    $keep || rm -rf "$work"
    mkdir -p "$work"
    log=build-fuzz/fuzz_$name.log
    # Replay: every seed once, as it is.
    if ! "$bin" -runs=0 "$seeds"/* >"$log" 2>&1; then
        echo "fuzz_$name: a seed fails"; tail -40 "$log"; status=1; continue
    fi
    # Fuzz: new inputs go to the work folder, never into the repository's seeds.
    start=$(date +%s)
    if "$bin" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/${name}-" "$work" "$seeds" >"$log" 2>&1; then
        done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        took=$(($(date +%s) - start))
        echo "fuzz_$name: ${done_runs:-?} executions in ${took} s (${rate:-?}/s), nothing found"
    else
        echo "fuzz_$name: FAILED (input kept in build-fuzz/artifacts/)"; tail -60 "$log"; status=1
    fi
done
exit $status
