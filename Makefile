# Each target does its own set-up: missing Debian packages are installed first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= 2
PREFIX     ?= /usr/local

.PHONY: all deps build install test test-asan test-tsan fuzz-build fuzz-ci demo bench clean format format-check

all: build

deps:
	@bash scripts/deps.sh

# Under CI (the environment variable CI set, as CI services set it) a warning fails the build.
ifneq ($(CI),)
WERROR := -DVARNEL_WERROR=ON
endif

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR)

build: deps $(BUILD)/CMakeCache.txt
	$(if $(WERROR),cmake -S . -B $(BUILD) $(WERROR))
	cmake --build $(BUILD) -j$(JOBS)

# varnel, varnel-view and varnel-worldgen into PREFIX/bin, the manual page into
# PREFIX/share/man/man1, the README into PREFIX/share/doc/varnel.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON -DVARNEL_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS)

# The tests that draw with several threads, under ThreadSanitizer: any data race fails.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TSAN=ON -DVARNEL_WERROR=ON
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target varnel varnel_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j$(JOBS) \
	  -R 'PassStreaming|RenderChecksum|PassThreads|ImageStore|SharedStretchMaps|HuedWorld|MarkerImageRun|AllFacets|TilePyramid|MapPart|Shares'

# libFuzzer targets, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVARNEL_FUZZ=ON -DVARNEL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

# Each target for FUZZ_SECONDS seconds, one after the other; any finding fails.
fuzz-ci: fuzz-build
	bash scripts/fuzz.sh -t $(FUZZ_SECONDS) -b $(FUZZ_BUILD)

demo: build
	@bash scripts/demo.sh $(BUILD)

# Micro benchmarks of the hot paths, then the whole-run benchmark (baseline and working
# tree side by side; bench/run.sh -h lists its options, BENCH_ARGS passes them on).
BENCH_BUILD ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_BENCH=ON -DVARNEL_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target varnel_bench
	$(BENCH_BUILD)/varnel_bench
	bash bench/run.sh $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

format: deps
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails when a source file is not formatted as .clang-format says.
format-check: deps
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')
