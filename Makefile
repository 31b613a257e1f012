# Thin layer over CMake: `make run` and `make test` work on a fresh clone.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure build run test clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/score-lambda

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Benchmark: prints figures, never fails on speed. PEER_PYTHON picks the
# python3 for bench/peer.py (default: chosen when configuring).
.PHONY: bench
bench: build
	$(BUILD)/bench/score_lambda_bench $(if $(PEER_PYTHON),--peer-python=$(PEER_PYTHON))
