# The two everyday commands:
#   make run    configure, build (Release) and sweep examples/parameter.txt
#   make test   configure, build and run every test
# and: make bench (benchmarks), make sanitize (tests under ASan+UBSan),
# make fuzz (the parameter reader under libFuzzer for FUZZ_SECONDS seconds),
# make install (under PREFIX, default /usr/local; DESTDIR honoured),
# make package (a Debian package in $(BUILD)/),
# make python (the Python module, in build-python/; docs/python.md),
# make python-test (its tests), make python-install (the module under PREFIX),
# make r (the R package, installed into build-r/lib; docs/r.md),
# make r-test (its tests, through R CMD check of its tarball).

MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all deps configure build run test install package bench sanitize fuzz lto format clean \
	python python-test python-install python-example r r-test r-example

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
	@cd examples && ../$(BUILD)/bin/admixsweep parameter.txt

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# cpack declares the package's dependencies through dpkg-shlibdeps (dpkg-dev).
package: build
	@scripts/install-deps.sh dpkg-dev
	@cd $(BUILD) && cpack -G DEB

# The Python module has a build tree of its own (position-independent code,
# the interpreter's packages), so that `make test` needs neither. Debian's
# interpreter by default: another python3 on PATH may lack its numpy and pandas.
PYTHON_BUILD ?= build-python
PYTHON ?= $(if $(wildcard /usr/bin/python3),/usr/bin/python3,$(shell command -v python3))
PYTHON_DEPS = pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest

python:
	@scripts/install-deps.sh $(PYTHON_DEPS)
	@cmake -S . -B $(PYTHON_BUILD) -DCMAKE_BUILD_TYPE=Release -DADMIXSWEEP_PYTHON=ON \
	  -DPython3_EXECUTABLE=$(PYTHON) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PYTHON_BUILD) -j $(JOBS) --target admixsweep admixsweep_python

python-test: python
	@cd $(PYTHON_BUILD) && ctest --output-on-failure --no-tests=error -L python

python-install: python
	@DESTDIR="$(DESTDIR)" cmake --install $(PYTHON_BUILD) --component python --prefix "$(PREFIX)"

# Regenerates docs/python-example.png from scripts/python-example.py.
python-example: python
	@scripts/install-deps.sh python3-matplotlib
	@PYTHONPATH=$(PYTHON_BUILD)/python $(PYTHON) scripts/python-example.py docs/python-example.png

# Every benchmark program that bench/CMakeLists.txt builds, in this order
# (docs/dev/performance.md); the certifier's strategies on one grid only.
bench:
	@$(MAKE) --no-print-directory BUILD=build-bench CMAKE_FLAGS="-DADMIXSWEEP_BENCH=ON" build
	@build-bench/bench/admixsweep_bench
	@echo
	@build-bench/bench/admixsweep_filter_bench
	@echo
	@build-bench/bench/admixsweep_threads_bench
	@echo
	@build-bench/bench/admixsweep_breakdown_bench
	@echo
	@build-bench/bench/admixsweep_direction_bench
	@echo
	@build-bench/bench/admixsweep_certified_bench
	@echo
	@build-bench/bench/admixsweep_maps_bench
	@echo
	@build-bench/bench/admixsweep_maps_bench examples/parameter.txt 3 study
	@echo
	@build-bench/bench/admixsweep_rejection_bench
	@build-bench/bench/admixsweep_power_bench
	@echo
	@build-bench/bench/admixsweep_certify_bench examples/parameter.txt "(b1)"

sanitize:
	@$(MAKE) --no-print-directory BUILD=build-sanitize \
	  CMAKE_FLAGS="-DADMIXSWEEP_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" test

# Every target (the program, tests, benchmarks; CMAKE_FLAGS=-DADMIXSWEEP_MPI=ON
# adds admixsweep-mpi) with link-time optimisation, a type defined twice under
# one name failing the build (build-lto/; docs/dev/development.md).
lto: deps
	@cmake -S . -B build-lto -DCMAKE_BUILD_TYPE=Release -DADMIXSWEEP_LTO=ON -DADMIXSWEEP_BENCH=ON \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-lto -j $(JOBS)

# New inputs go to build-fuzz/corpus, failing ones to build-fuzz/artifacts;
# the seeds and past failures (tests/fuzz/corpus, tests/fuzz/regressions) are
# only read.
fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DADMIXSWEEP_FUZZ=ON -DADMIXSWEEP_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_params
	@mkdir -p build-fuzz/corpus build-fuzz/artifacts
	@build-fuzz/tests/fuzz/fuzz_params -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ \
	  build-fuzz/corpus tests/fuzz/corpus $$(test -d tests/fuzz/regressions && echo tests/fuzz/regressions) \
	  || { echo "fuzz: failing input in build-fuzz/artifacts/; keep it in tests/fuzz/regressions/" >&2; exit 1; }

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-bench build-sanitize build-fuzz build-mpi build-python build-lto

# The R package: its tarball built from r/admixsweep (with the C++ it
# compiles copied into it by r/copy-sources.sh) and installed into a private
# library, build-r/lib; its compiled code must hold no fused multiply-add
# (r/check-no-fma.sh). make r-test checks that tarball (R CMD check runs the
# testthat tests); an ERROR or a WARNING fails it.
R_BUILD ?= build-r
R_DEPS = r-base-dev r-cran-rcpp r-cran-testthat r-cran-xml2
R_VERSION = $(shell sed -n 's/^Version: //p' r/admixsweep/DESCRIPTION)
R_TARBALL = $(R_BUILD)/admixsweep_$(R_VERSION).tar.gz

r:
	@scripts/install-deps.sh $(R_DEPS)
	@r/copy-sources.sh
	@mkdir -p $(R_BUILD)/lib
	@cd $(R_BUILD) && R CMD build --no-build-vignettes ../r/admixsweep >build.log 2>&1 \
	  || { cat build.log; exit 1; }
	@MAKEFLAGS=-j$(JOBS) R CMD INSTALL -l $(R_BUILD)/lib $(R_TARBALL) \
	  >$(R_BUILD)/install.log 2>&1 || { cat $(R_BUILD)/install.log; exit 1; }
	@r/check-no-fma.sh $(R_BUILD)/lib/admixsweep/libs/admixsweep.so
	@echo "admixsweep $(R_VERSION) installed in $(R_BUILD)/lib"

r-test: r
	@cd $(R_BUILD) && MAKEFLAGS=-j$(JOBS) _R_CHECK_FORCE_SUGGESTS_=false \
	  R CMD check --no-manual admixsweep_$(R_VERSION).tar.gz >check.log 2>&1 \
	  || { cat check.log; exit 1; }
	@grep -E "^Status:|NOTE|WARNING|ERROR" $(R_BUILD)/admixsweep.Rcheck/00check.log || true
	@! grep -qE "^Status:.*(WARNING|ERROR)" $(R_BUILD)/admixsweep.Rcheck/00check.log

# Regenerates docs/r-example.png from scripts/r-example.R.
r-example: r
	@R_LIBS=$(R_BUILD)/lib Rscript scripts/r-example.R docs/r-example.png
