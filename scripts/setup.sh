#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, installs it into ~/.clap (CLAP) and ~/.lv2 (LV2)
# and renders a demo of the default pattern through it (demo.wav in the project folder).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMB_BUILD_TESTS=OFF -DMB_BUILD_BENCHMARKS=OFF
cmake --build build -j"$(nproc)"
cmake --install build
./build/tools/render/mirzobaltek-render --module "$HOME/.clap/MirzoBaltek.clap" \
    --mode Sequencer --tempo 120 --bars 4 --out demo.wav
echo "Installed $HOME/.clap/MirzoBaltek.clap and $HOME/.lv2/MirzoBaltek.lv2, rendered demo.wav"
