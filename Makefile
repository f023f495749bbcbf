# Two commands for a user: `make run` and `make test`. Everything else builds on them.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test check-sanitize check-arches fuzz package screenshot bench clean

all: build

deps:
	@scripts/install-deps.sh || { echo "make: installing Debian packages failed" >&2; exit 1; }

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null \
		|| { echo "make: configuring with CMake failed" >&2; exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) || { echo "make: the build failed" >&2; exit 1; }

run: build
	$(BUILD_DIR)/ui/orvane

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j2 \
		|| { echo "make: tests failed" >&2; exit 1; }

# The whole test suite under AddressSanitizer (leaks included) and UBSan, in
# its own build dir with asserts on. Tests labelled no_sanitize are left out:
# those that measure resident memory, which ASan's allocator, quarantine and
# shadow memory inflate.
# Test discovery runs the test programs during the build, so the options
# apply there too. Qt and fontconfig leave no leak to report, so nothing is
# suppressed.
ASAN_DIR ?= build-asan
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1

check-sanitize: deps
	@CXX=g++ cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) \
		"-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS) -D_GLIBCXX_ASSERTIONS" \
		"-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null \
		|| { echo "make: configuring the sanitizer build failed" >&2; exit 1; }
	@$(SANITIZE_ENV) cmake --build $(ASAN_DIR) -j2 || { echo "make: the sanitizer build failed" >&2; exit 1; }
	@cd $(ASAN_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j2 -LE '^no_sanitize$$' \
		|| { echo "make: tests failed under the sanitizers" >&2; exit 1; }

# The Qt-free part and its tests built for other CPUs with Debian's cross
# compilers and run under qemu-user, plus amd64 with a long double that is
# double; each in build-arch-<name>. ARCHES picks some of them.
ARCHES ?=

check-arches:
	@scripts/check-arches.sh $(ARCHES) || { echo "make: the cross-CPU check failed" >&2; exit 1; }

# The table parser under libFuzzer for FUZZ_SECONDS, from a copy of the seed
# corpus in the build dir; new inputs and any crash stay there too.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev \
		|| { echo "make: installing Debian packages failed" >&2; exit 1; }
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DORVANE_BUILD_UI=OFF -DORVANE_BUILD_TESTS=OFF \
		-DORVANE_BUILD_FUZZ=ON >/dev/null || { echo "make: configuring the fuzz build failed" >&2; exit 1; }
	@cmake --build $(FUZZ_DIR) -j2 || { echo "make: the fuzz build failed" >&2; exit 1; }
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/artifacts && cp $(FUZZ_DIR)/fuzz/seeds/* $(FUZZ_DIR)/corpus/
	$(FUZZ_DIR)/fuzz/fuzz_calibration_table -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-dict=fuzz/calibration_table.dict -artifact_prefix=$(FUZZ_DIR)/artifacts/ $(FUZZ_DIR)/corpus \
		|| { echo "make: the fuzzer found a fault; the input is in $(FUZZ_DIR)/artifacts" >&2; exit 1; }
	@echo "fuzz: corpus $$(ls $(FUZZ_DIR)/corpus | wc -l) inputs, $$(du -sh $(FUZZ_DIR)/corpus | cut -f1)"

package: build
	@cd $(BUILD_DIR) && cpack || { echo "make: building the package failed" >&2; exit 1; }

# The picture in the README, taken of the real window under Xvfb.
screenshot: build
	@scripts/screenshot.sh $(BUILD_DIR)/ui/orvane docs/screenshot.png

# Benchmarks in their own Release build dir; the tables, with the machine they
# ran on, go to docs/PERFORMANCE.md. Takes about seven minutes on two cores.
BENCH_DIR ?= build-bench

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
		-DORVANE_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null \
		|| { echo "make: configuring the benchmark build failed" >&2; exit 1; }
	@cmake --build $(BENCH_DIR) -j2 || { echo "make: the benchmark build failed" >&2; exit 1; }
	@bench/run.sh $(BENCH_DIR) docs/PERFORMANCE.md || { echo "make: the benchmarks failed" >&2; exit 1; }

clean:
	rm -rf $(BUILD_DIR)
