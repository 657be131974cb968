# Developer targets. The README's set-up commands (./run, ./test) install make and the rest
# first, then call these.
#
# Two build trees:
#   build/       gcc, optimised: the program (make program, ./run), the benchmarks (make bench),
#                and everything for a developer's own ctest runs (make build)
#   build-asan/  clang with AddressSanitizer, UBSan and libFuzzer's coverage: the whole test
#                suite runs here (make test-asan), and the same objects make the fuzz targets
#                (make fuzz), so ./test compiles the code once
BUILD ?= build
ASAN_BUILD ?= $(BUILD)-asan
JOBS ?= $(shell nproc)
# Many tests wait on peers and timers more than they compute: twice the cores keeps them busy.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run program sim test deps test-deps bench-deps build bench build-asan test-asan fuzz clean

deps:
	@bash tools/install-deps

test-deps:
	@bash tools/install-deps --test

bench-deps:
	@bash tools/install-deps --bench

# Line tables only (-g1): backtraces keep file and line, and the build takes a quarter less.
# A configure step that fails leaves no cache behind, so the next make configures again.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	  || { rm -f $@; exit 1; }

# The program and the libraries and modules it loads at run time; nothing else.
program: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target corvane NorvTranslator NorvServer Quenlink qlrs232 qltcpip

# The instrument simulator, for trying the program by hand without an instrument (README).
sim: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target instrument-sim

# The program's exit status is make's: ./run starts the program itself instead.
run: program
	$(BUILD)/bin/corvane

# Everything of the plain build: the program, its tests and the benchmarks.
build: test-deps bench-deps $(BUILD)/CMakeCache.txt
	cmake $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; "$$b" || exit 1; done

# -O1 keeps the sanitized suite fast without the longer compile of -O2; assertions stay on.
# A unity build (eight source files a compile) parses the Qt, test and record headers once for
# eight files instead of eight times: the tree builds in well under half the CPU time. A file's
# own helpers therefore carry names no other file of its target uses.
$(ASAN_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DCMAKE_UNITY_BUILD=ON \
	  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BUILD_BENCH=OFF \
	  || { rm -f $@; exit 1; }

build-asan: test-deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test under AddressSanitizer and UBSan. Each test carries its own settings (offscreen
# windows, the sanitizers' options and leak suppressions are compiled in), so nothing is set here.
# The tests' homes go into a short scratch folder: a local socket's name (the single instance's,
# the simulator's) has at most 107 bytes, which a deep checkout's build folder can pass.
test-asan: build-asan
	rm -rf $(ASAN_BUILD)/test-tmp
	@scratch=$$(mktemp -d /tmp/cvt-XXXXXX); \
	  TMPDIR=$$scratch ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 900; status=$$?; \
	  leftover=$$(ls -A $$scratch 2>/dev/null | head -n 5); rm -rf $$scratch; \
	  if [ -n "$$leftover" ]; then echo "tests left temporary folders behind: $$leftover"; exit 1; fi; exit $$status

# Every libFuzzer target for a short fixed time (FUZZ_SECONDS each), built in the sanitizer tree.
fuzz: build-asan
	BUILD=$(ASAN_BUILD) bash tools/run-fuzzers

test: test-asan fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-fuzz
