# The two everyday commands:
#   make run    configure, build (Release) and sweep examples/parameter.txt
#   make test   configure, build and run every test
# and: make bench (benchmarks), make sanitize (tests under ASan+UBSan).

MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench sanitize format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The build's own output is kept in a log so that run prints just the line.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@cd examples && ../$(BUILD)/src/driver/admixsweep parameter.txt

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@$(MAKE) --no-print-directory BUILD=build-bench CMAKE_FLAGS="-DADMIXSWEEP_BENCH=ON" build
	@build-bench/bench/admixsweep_bench

sanitize:
	@$(MAKE) --no-print-directory BUILD=build-sanitize \
	  CMAKE_FLAGS="-DADMIXSWEEP_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" test

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-bench build-sanitize
