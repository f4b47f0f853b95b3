#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# This is the one place where the project's system packages are named.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git          # the build
    googletest libgtest-dev libbenchmark-dev      # tests and benchmarks
    clang clang-format libclang-rt-14-dev         # format check, fuzzers, sanitizers
    libsndfile1-dev                               # the render tool writes WAV files
    libx11-dev libcairo2-dev                      # the editor
    fonts-dejavu-core                             # "sans-serif" resolves the same everywhere
    libxtst-dev                                   # XTEST input for the editor tests
    xvfb xauth xdotool zenity                     # the desktop tests under a virtual X server
    python3-gi gir1.2-gtk-3.0                     # drag-out tests: a GTK drop target
    openttd-openmsx                               # real-world MIDI files for the import tests
    valgrind                                      # instruction counts for the benchmarks
    lv2-dev                                       # the LV2 edition's headers
    lilv-utils serdi jalv jackd2                  # LV2 tests: lv2info, Turtle, a real host on JACK
    locales                                       # a comma-decimal locale for the number format tests
    ardour                                        # a real DAW, headless: ardour7-lua (tests/lv2/ardour)
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number formatting must not follow the user's locale; the tests prove it under de_DE.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
