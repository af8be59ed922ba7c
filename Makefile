# Thin wrapper over the scripts and CMake.
.PHONY: all build test check demo bench format asan fuzz
all: build
build:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build
test: build
	ctest --test-dir build --output-on-failure -j $$(nproc)
check:
	scripts/check.sh
demo:
	scripts/demo.sh
asan:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAVA_SANITIZE=ON -DPAVA_BENCH=OFF >/dev/null && cmake --build build-asan && ctest --test-dir build-asan --output-on-failure -j $$(nproc)
bench:
	bench/run.sh
fuzz:
	scripts/fuzz.sh --seconds 60
format:
	scripts/format.sh
