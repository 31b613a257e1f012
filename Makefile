# Thin layer over CMake: `make run` and `make test` work on a fresh clone.
# Both first install the Debian packages they need when some are missing
# (scripts/install-deps holds the list).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean wheel

all: build

# Installs the missing Debian packages of scripts/install-deps: those make
# test needs, or DEPS=--run (the tool only) or DEPS=--ci (everything).
deps:
	scripts/install-deps $(DEPS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the library and the tool, so that the first run is quick.
run:
	scripts/install-deps --run
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target score-lambda
	$(BUILD)/score-lambda < /dev/null

test:
	scripts/install-deps --test
	$(MAKE) --no-print-directory build CMAKE_ARGS="-DSCORE_LAMBDA_TESTS=ON $(CMAKE_ARGS)"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) dist

# The Python package as a wheel in dist/ that carries the library (built by
# CMake for this platform); install it with pip install dist/score_lambda-*.whl.
# Needs only a python3 with pip; nothing is fetched.
WHEEL_PYTHON ?= python3
wheel:
	scripts/install-deps --run
	$(WHEEL_PYTHON) -m pip wheel --no-deps --no-index -w dist ./python

# Benchmark: prints figures, never fails on speed. PEER_PYTHON picks the
# python3 for bench/peer.py (default: chosen when configuring); CODON_FILE
# names a 64 x 64 codon matrix file for the codon-sized case (default: a
# synthetic one). Then K for a background against the plain series
# (bench/statistics_bench.cpp).
bench:
	scripts/install-deps --ci
	$(MAKE) --no-print-directory build
	$(BUILD)/bench/score_lambda_bench $(if $(PEER_PYTHON),--peer-python=$(PEER_PYTHON)) \
	  $(if $(CODON_FILE),--codon-file=$(CODON_FILE))
	$(BUILD)/bench/statistics_bench
	$(BUILD)/bench/gapped_bench $(if $(GAPPED_LONG),--long)
