#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc)

# The desktop tests (file chooser) need an X server: run a private virtual one.
source ./scripts/xvfb.sh
start_xvfb

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

# Hardening stages, each one script: ASan+UBSan suite, fuzz targets, ThreadSanitizer stress.
./scripts/test-sanitizers.sh
./scripts/test-fuzz.sh
./scripts/test-tsan.sh
