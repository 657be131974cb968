# Developer targets. The README's set-up commands (./run, ./test) install make and the rest
# first, then call these.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run test deps fuzz-deps build build-asan test-asan fuzz clean

deps:
	@bash tools/install-deps

fuzz-deps:
	@bash tools/install-deps --fuzz

# Line tables only (-g1): backtraces keep file and line, and the build takes a quarter less.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/corvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# AddressSanitizer + UBSan pass over the non-GUI unit tests.
build-asan: deps
	cmake -S . -B $(BUILD)-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_APP=OFF
	cmake --build $(BUILD)-asan -j $(JOBS)

test-asan: build-asan
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE gui

# Every libFuzzer target for a short fixed time (FUZZ_SECONDS each).
fuzz: fuzz-deps
	bash tools/run-fuzzers

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
