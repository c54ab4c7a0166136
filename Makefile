# The two set-up commands: `make run` builds and starts Quillbay, `make test` builds and runs every test.
# Extra file paths for `make run`: make run FILES="notes.md other.md"

BUILD_DIR    := build/release
TEST_DIR     := build/test
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test build build-test deps deps-test bench clean

run: build
	$(BUILD_DIR)/src/quillbay $(FILES)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DQUILLBAY_TESTS=OFF
	cmake --build $(BUILD_DIR) --target quillbay -j $(JOBS)

build-test: deps-test
	cmake -S . -B $(TEST_DIR) $(CMAKE_FLAGS) -DQUILLBAY_TEST_HOOKS=ON -DQUILLBAY_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

deps:
	scripts/install-deps

deps-test:
	scripts/install-deps --with-tests

bench: build-test
	scripts/bench

clean:
	rm -rf build
