# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: all deps deps-build build build-test test run bench clean

all: build

deps:
	./scripts/install-deps.sh

deps-build:
	./scripts/install-deps.sh --build-only

build: deps-build
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DOV_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	./scripts/run-tests.sh $(TEST_DIR)

run: build
	./scripts/run-service.sh $(RELEASE_DIR)

bench:
	./scripts/install-deps.sh --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF -DOV_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
