# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
# An optimised build of one small test program (tests/release): what only the optimiser and linker together get
# wrong shows there without building the tree twice.
RELEASE_CHECK_DIR := build/release-check

.PHONY: all deps deps-build build build-test release-check test run bench clean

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

release-check: deps
	cmake -S . -B $(RELEASE_CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_CONFIG=OFF
	cmake --build $(RELEASE_CHECK_DIR) -j $(JOBS) --target release_unwind_test
	$(RELEASE_CHECK_DIR)/tests/release/release_unwind_test

test: build-test release-check
	./scripts/run-tests.sh $(TEST_DIR)

run: build
	./scripts/run-service.sh $(RELEASE_DIR)

bench:
	./scripts/install-deps.sh --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF -DOV_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
