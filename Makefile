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
