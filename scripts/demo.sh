#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: reduces the sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target pavacli
mkdir -p out
build/cli/pavacli reduce samples/sample.bmp -o out/sample-reduced.bmp
build/cli/pavacli info out/sample-reduced.bmp | head -n 5
echo "reduced picture written to $(pwd)/out/sample-reduced.bmp"
