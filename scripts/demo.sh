#!/usr/bin/env bash
# Sets up, builds and runs the program's main job. With a display (DISPLAY or
# WAYLAND_DISPLAY set) it starts the desktop program pava on the sample
# picture; without one it reduces the sample picture with pavacli and says
# how to start the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target pavacli pava splitan

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "starting build/app/pava samples/sample.bmp"
  exec build/app/pava samples/sample.bmp
fi

mkdir -p out
build/cli/pavacli reduce --force samples/sample.bmp -o out/sample-reduced.bmp
build/cli/pavacli info out/sample-reduced.bmp | head -n 5
echo "reduced picture written to $(pwd)/out/sample-reduced.bmp"
echo "no display found (DISPLAY and WAYLAND_DISPLAY are unset): start the window on a"
echo "desktop with   build/app/pava samples/sample.bmp"
echo "or without one with   xvfb-run -a build/app/pava samples/sample.bmp"
