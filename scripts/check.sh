#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit tests, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the formatting check and a
# short pass of every fuzz target over its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh check
jobs=$(nproc)
# The desktop program's tests (label gui) draw offscreen; no display needed.
export QT_QPA_PLATFORM=offscreen

echo "== unit tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== unit tests under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAVA_SANITIZE=ON -DPAVA_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== formatting"
scripts/format.sh --check

if [[ -x scripts/fuzz.sh ]]; then
  echo "== short fuzz pass"
  scripts/fuzz.sh --seconds "${PAVA_FUZZ_SECONDS:-10}"
fi
echo "all checks passed"
