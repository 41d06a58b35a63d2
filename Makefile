# make run   : set up (packages, npm), build, start Lumvarra against the loopback sandbox
# make test  : set up, build, run every test (plain, AddressSanitizer+UBSan, ThreadSanitizer)
# make bench : the benchmarks
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja

.PHONY: setup build run test bench clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B build $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run.sh

test: setup
	@bash scripts/test.sh

bench: build
	@build/bin/lumvarra_bench

clean:
	rm -rf build build-asan build-tsan
