# Two commands for a user: `make run` and `make test`. Everything else builds on them.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

# The Debian packages each target needs; scripts/install-deps.sh asks apt only
# for those missing. The program needs the compiler, CMake, Qt, Boost's headers
# (the software extended-precision format) and the faces
# standing in for Courier New and MS Sans Serif; at run time Qt's SVG engine
# draws the window's icon and Qt's own texts come in the user's language.
RUN_PACKAGES := g++ make cmake ninja-build qt6-base-dev qt6-qpa-plugins fonts-liberation2 \
	libboost-dev libqt6svg6 qt6-translations-l10n
# The tests add GoogleTest, the locale definitions the comma-locale test is
# compiled from, and for the end-to-end test an X server, a pointer, a window
# to cover the clock with (xlogo), a screenshot tool (import) and xprop; for the
# Wayland one a compositor, Qt's Wayland plugin, a session bus and the
# accessibility bus with a client for it.
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev locales xvfb xdotool x11-apps x11-utils imagemagick \
	weston qt6-wayland dbus-daemon dbus-bin at-spi2-core python3-pyatspi
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev xvfb hyperfine linux-perf x11-apps python3
FUZZ_PACKAGES := make cmake ninja-build clang libclang-rt-14-dev libboost-dev
SCREENSHOT_PACKAGES := $(RUN_PACKAGES) xvfb imagemagick
PACKAGE_PACKAGES := $(RUN_PACKAGES) dpkg-dev file
CHECK_PACKAGE_PACKAGES := $(PACKAGE_PACKAGES) lintian appstream desktop-file-utils

# install-deps PACKAGES: without root or sudo it says what to run as root and
# then which make command to run again.
install-deps = @scripts/install-deps.sh "$(strip make $(MAKECMDGOALS))" $(1)

.PHONY: all build run test check-sanitize check-arches fuzz package check-package screenshot bench clean

all: build

# The program alone. BUILD_DIR is configured once, with the tests off; ninja
# re-runs CMake itself when a CMakeLists.txt changes, and after `make test` has
# turned the tests on, this still builds only the program.
build:
	$(call install-deps,$(RUN_PACKAGES))
	@[ -f $(BUILD_DIR)/build.ninja ] && [ -z "$(CMAKE_FLAGS)" ] \
		|| cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null \
		|| { echo "make: configuring with CMake failed" >&2; exit 1; }
	@cmake --build $(BUILD_DIR) --target orvane || { echo "make: the build failed" >&2; exit 1; }

run: build
	$(BUILD_DIR)/ui/orvane

# The same BUILD_DIR with the tests turned on, once.
test:
	$(call install-deps,$(TEST_PACKAGES))
	@grep -qx 'ORVANE_BUILD_TESTS:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null && [ -z "$(CMAKE_FLAGS)" ] \
		|| cmake -S . -B $(BUILD_DIR) -G Ninja -DORVANE_BUILD_TESTS=ON $(CMAKE_FLAGS) >/dev/null \
		|| { echo "make: configuring with CMake failed" >&2; exit 1; }
	@cmake --build $(BUILD_DIR) || { echo "make: the build failed" >&2; exit 1; }
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j2 \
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

check-sanitize:
	$(call install-deps,$(TEST_PACKAGES))
	@CXX=g++ cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_BUILD_TESTS=ON $(CMAKE_FLAGS) \
		"-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS) -D_GLIBCXX_ASSERTIONS" \
		"-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null \
		|| { echo "make: configuring the sanitizer build failed" >&2; exit 1; }
	@$(SANITIZE_ENV) cmake --build $(ASAN_DIR) -j2 || { echo "make: the sanitizer build failed" >&2; exit 1; }
	@cd $(ASAN_DIR) && $(SANITIZE_ENV) ctest --output-on-failure --no-tests=error -j2 -LE '^no_sanitize$$' \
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
	$(call install-deps,$(FUZZ_PACKAGES))
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DORVANE_BUILD_UI=OFF -DORVANE_BUILD_TESTS=OFF \
		-DORVANE_BUILD_FUZZ=ON >/dev/null || { echo "make: configuring the fuzz build failed" >&2; exit 1; }
	@cmake --build $(FUZZ_DIR) -j2 || { echo "make: the fuzz build failed" >&2; exit 1; }
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/artifacts && cp $(FUZZ_DIR)/fuzz/seeds/* $(FUZZ_DIR)/corpus/
	$(FUZZ_DIR)/fuzz/fuzz_calibration_table -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-dict=fuzz/calibration_table.dict -artifact_prefix=$(FUZZ_DIR)/artifacts/ $(FUZZ_DIR)/corpus \
		|| { echo "make: the fuzzer found a fault; the input is in $(FUZZ_DIR)/artifacts" >&2; exit 1; }
	@echo "fuzz: corpus $$(ls $(FUZZ_DIR)/corpus | wc -l) inputs, $$(du -sh $(FUZZ_DIR)/corpus | cut -f1)"

package: build
	$(call install-deps,$(PACKAGE_PACKAGES))
	@cd $(BUILD_DIR) && cpack || { echo "make: building the package failed" >&2; exit 1; }

# The package as Debian and software centres check it, with their own tools.
check-package: package
	$(call install-deps,$(CHECK_PACKAGE_PACKAGES))
	@scripts/check-package.sh $(BUILD_DIR) || { echo "make: the package failed its checks" >&2; exit 1; }

# The pictures in the README, taken of the real window under Xvfb, at device
# pixel ratios 1 and 2.
screenshot: build
	$(call install-deps,$(SCREENSHOT_PACKAGES))
	@scripts/screenshot.sh $(BUILD_DIR)/ui/orvane docs/screenshot.png
	@scripts/screenshot.sh $(BUILD_DIR)/ui/orvane docs/screenshot-2x.png 2

# Benchmarks in their own Release build dir; the tables, with the machine they
# ran on, go into docs/PERFORMANCE.md. Takes about eight minutes on two cores.
BENCH_DIR ?= build-bench

bench:
	$(call install-deps,$(BENCH_PACKAGES))
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
		-DORVANE_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null \
		|| { echo "make: configuring the benchmark build failed" >&2; exit 1; }
	@cmake --build $(BENCH_DIR) -j2 || { echo "make: the benchmark build failed" >&2; exit 1; }
	@bench/run.sh $(BENCH_DIR) docs/PERFORMANCE.md || { echo "make: the benchmarks failed" >&2; exit 1; }

clean:
	rm -rf $(BUILD_DIR)
