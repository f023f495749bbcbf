# Two commands for a user: `make run` and `make test`. Everything else builds on them.
# The builds themselves are the workflow presets in CMakePresets.json
# (program, tests, sanitize, fuzz, bench), each configuring, building and,
# where it has tests, running them in one `cmake --workflow`; each target here
# installs what it needs and runs its workflow. CMAKE_FLAGS, when given, are
# passed to a configure before it, and stay in the build's cache.
CMAKE_FLAGS ?=

# The Debian packages each target needs; scripts/install-deps.sh asks apt only
# for those missing. The program needs the compiler, CMake, Qt, Boost's headers
# (the extended-precision format in software, see model/extended_real.h),
# rsvg-convert, which renders the window's icon at build time, and the faces
# standing in for Courier New and MS Sans Serif; at run time Qt's own texts come
# in the user's language.
RUN_PACKAGES := g++ make cmake ninja-build qt6-base-dev qt6-qpa-plugins fonts-liberation2 \
	libboost-dev librsvg2-bin qt6-translations-l10n
# The tests add GoogleTest, the locale definitions the comma-locale test is
# compiled from, and for the end-to-end test an X server, a pointer, a window
# to cover the clock with (xlogo), a screenshot tool (import) and xprop; for the
# Wayland one a compositor, Qt's Wayland plugin, a session bus and the
# accessibility bus with a client for it. xauth makes xvfb-run work, so that
# the advice the program gives without a display works after `make test`;
# xclip reads what the log put on the clipboard. The screen reader's test runs
# Orca itself, with speech-dispatcher to speak into a file and openbox, since
# Orca announces only a window a window manager has made active. Qt's gtk3
# theme, which Debian's Qt recommends, shows the window on a dark GTK theme.
# The input method's test runs ibus, with a panel of its own written against
# ibus's GObject bindings (python3-gi, gir1.2-ibus-1.0).
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev locales xvfb xauth xdotool xclip x11-apps x11-utils imagemagick \
	weston qt6-wayland dbus-daemon dbus-bin at-spi2-core python3-pyatspi orca speech-dispatcher openbox \
	qt6-gtk-platformtheme ibus python3-gi gir1.2-ibus-1.0
# The benchmarks add an X server (xvfb-run, with xauth), a session bus
# (dbus-run-session), the accessibility bus and pyatspi, for the figures with
# a screen reader listening.
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev xvfb xauth hyperfine linux-perf python3 \
	dbus-daemon dbus-bin at-spi2-core python3-pyatspi procps
FUZZ_PACKAGES := make cmake ninja-build clang libclang-rt-14-dev libboost-dev
SCREENSHOT_PACKAGES := $(RUN_PACKAGES) xvfb xauth imagemagick
PACKAGE_PACKAGES := $(RUN_PACKAGES) dpkg-dev file
CHECK_PACKAGE_PACKAGES := $(PACKAGE_PACKAGES) lintian appstream desktop-file-utils
# The Windows build: Debian's MinGW-w64, Qt's host tools and the host Qt's
# CMake packages that a cross-built Qt finds them by (Qt itself is built from
# Debian's source), Qt's translations to embed, the tools that make the
# icon and the installer's pictures of the dial (ImageMagick writes them as
# BMP), git for the source archive, zip and NSIS for the installer. Its check
# adds Wine and the end-to-end test's tools.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix qt6-base-dev-tools qt6-base-dev qt6-translations-l10n dpkg-dev \
	make cmake ninja-build perl libboost-dev librsvg2-bin icoutils imagemagick git zip nsis
# setxkbmap gives the X server the Polish keyboard that AltGr is typed on.
CHECK_WINDOWS_PACKAGES := $(WINDOWS_PACKAGES) $(TEST_PACKAGES) wine wine64 binutils-mingw-w64-x86-64 \
	x11-xkb-utils
SCREENSHOT_WINDOWS_PACKAGES := $(WINDOWS_PACKAGES) wine wine64 xvfb xauth xdotool imagemagick
# The browser build: Debian's emscripten and binaryen (wasm-metadce,
# wasm-opt) for the core, Boost's headers, fonttools with brotli to cut the
# faces down to WOFF2, the faces themselves, rsvg-convert for the icons and
# brotli for the precompressed files. No Qt. Its check adds Chromium and
# Firefox ESR, driven from Python over their debugging protocols, and what
# the tests' helpers, built for this machine, need.
WEB_PACKAGES := emscripten binaryen libboost-dev brotli python3 python3-fonttools python3-brotli fonts-liberation2 \
	librsvg2-bin make cmake ninja-build
# The browser tests add Chromium and Firefox ESR, driven from Python over
# their debugging protocols (websocket, and numpy and PIL for the canvas's
# pixels), the native core's replay of the page built with GoogleTest's
# suite, and for the screen reader's test Orca with its desktop: a bus, the
# accessibility bus, an X server, openbox, xdotool and xprop, and a
# speech-dispatcher that speaks into a file.
CHECK_WEB_PACKAGES := $(WEB_PACKAGES) g++ libgtest-dev libboost-dev chromium firefox-esr python3-websocket \
	python3-pil python3-numpy xvfb xdotool x11-utils dbus-daemon dbus-bin at-spi2-core orca speech-dispatcher \
	openbox procps

# install-deps PACKAGES: without root or sudo it says what to run as root and
# then which make command to run again.
install-deps = @scripts/install-deps.sh "$(strip make $(MAKECMDGOALS))" $(1)

.PHONY: all build run test check-sanitize check-arches fuzz package check-package screenshot bench \
	windows check-windows screenshot-windows web serve-web check-web clean

# fail WHAT: a failed step's one line, naming what failed, then make's own.
# Each target a user types runs all its steps itself, with no other target as
# its prerequisite, so that make's line names the very target typed.
fail = { echo "make: $(1)" >&2; exit 1; }

# workflow PRESET,WHAT[,WHERE]: the preset's workflow, its failure in one line;
# ctest ends with status 8 when tests fail, CMake with 1 when a configure or
# build does.
workflow = @$(if $(CMAKE_FLAGS),cmake --preset $(1) $(CMAKE_FLAGS) >/dev/null \
	|| $(call fail,configuring $(2) failed);) cmake --workflow --preset $(1) \
	|| { [ $$? -eq 8 ] && $(call fail,tests failed$(3)) || $(call fail,configuring or building $(2) failed); }

# The program alone, in build/. After `make test` has turned the tests on
# there, this still builds only the program.
all build:
	$(call install-deps,$(RUN_PACKAGES))
	$(call workflow,program,the program)

# Exit status 1 is the program's own: it has said in one line why it found
# nowhere to show its window, and make's error line under it would read like
# a failed build.
run:
	$(call install-deps,$(RUN_PACKAGES))
	$(call workflow,program,the program)
	@build/ui/orvane || { status=$$?; [ $$status -eq 1 ] || exit $$status; }

# The same build/ with the tests turned on.
test:
	$(call install-deps,$(TEST_PACKAGES))
	$(call workflow,tests,the tests)

# The whole test suite under AddressSanitizer (leaks included) and UBSan, in
# build-asan/ with asserts on. Tests labelled no_sanitize are left out: those
# that measure resident memory, which ASan's allocator, quarantine and shadow
# memory inflate. Test discovery runs the test programs during the build, so
# the preset's sanitizer options apply there too. Qt and fontconfig leave no
# leak to report, so nothing is suppressed.
check-sanitize:
	$(call install-deps,$(TEST_PACKAGES))
	$(call workflow,sanitize,the tests under the sanitizers, under the sanitizers)

# The Qt-free part and its tests built for other CPUs with Debian's cross
# compilers and run under qemu-user, plus amd64 with a long double that is
# double and 64-bit Windows under Wine; each in build-arch-<name>. ARCHES
# picks some of them.
ARCHES ?=

check-arches:
	@scripts/check-arches.sh $(ARCHES) || $(call fail,the cross-CPU check failed)

# The table parser under libFuzzer for FUZZ_SECONDS, from a copy of the seed
# corpus in build-fuzz/; new inputs and any crash stay there too.
FUZZ_SECONDS ?= 60

fuzz:
	$(call install-deps,$(FUZZ_PACKAGES))
	$(call workflow,fuzz,the fuzzer)
	@mkdir -p build-fuzz/corpus build-fuzz/artifacts && cp build-fuzz/fuzz/seeds/* build-fuzz/corpus/
	build-fuzz/fuzz/fuzz_calibration_table -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-dict=fuzz/calibration_table.dict -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus \
		|| $(call fail,the fuzzer found a fault; the input is in build-fuzz/artifacts)
	@echo "fuzz: corpus $$(ls build-fuzz/corpus | wc -l) inputs, $$(du -sh build-fuzz/corpus | cut -f1)"

# The program and the package made of it.
define build-package
$(call workflow,program,the program)
@cd build && cpack || $(call fail,building the package failed)
endef

package:
	$(call install-deps,$(PACKAGE_PACKAGES))
	$(build-package)

# The package as Debian and software centres check it, with their own tools.
check-package:
	$(call install-deps,$(CHECK_PACKAGE_PACKAGES))
	$(build-package)
	@scripts/check-package.sh build || $(call fail,the package failed its checks)

# The pictures in the README, taken of the real window under Xvfb, at device
# pixel ratios 1 and 2.
screenshot:
	$(call install-deps,$(SCREENSHOT_PACKAGES))
	$(call workflow,program,the program)
	@scripts/screenshot.sh build/ui/orvane docs/screenshot.png
	@scripts/screenshot.sh build/ui/orvane docs/screenshot-2x.png 2

# Benchmarks in build-bench/, optimised; their tables go into
# docs/PERFORMANCE.md. Takes about twenty minutes on two cores, and six more
# for the web page against its floor in Chromium.
bench:
	$(call install-deps,$(BENCH_PACKAGES) $(WEB_PACKAGES) chromium python3-websocket python3-pil python3-numpy)
	@scripts/web-build.sh --floor || $(call fail,the web build failed)
	$(call workflow,bench,the benchmarks)
	@bench/run.sh build-bench docs/PERFORMANCE.md || $(call fail,the benchmarks failed)

# The program for 64-bit Windows: build-windows/orvane.exe, one static file,
# and beside it a zip and an installer for users. The first run builds a
# static Qt into ~/.cache/orvane (about half an hour on two cores); later runs
# reuse it.
build-windows = @scripts/windows-build.sh || $(call fail,the Windows build failed)

windows:
	$(call install-deps,$(WINDOWS_PACKAGES))
	$(build-windows)

# That program proved under Wine: the Qt-free tests and the end-to-end tests,
# the installer's and those at 150 and 200 % among them.
check-windows:
	$(call install-deps,$(CHECK_WINDOWS_PACKAGES))
	$(build-windows)
	@scripts/check-windows.sh || $(call fail,the Windows checks failed)

# The Windows pictures in the README, taken of the window under Wine at the
# scales Windows offers: 100, 150 and 200 %; and of the installer's welcome
# and finish pages at 100 and 200 %.
screenshot-windows:
	$(call install-deps,$(SCREENSHOT_WINDOWS_PACKAGES))
	$(build-windows)
	@for scale in 100:96 150:144 200:192; do \
		scripts/windows-screenshot.sh build-windows/orvane.exe docs/screenshot-windows-$${scale%:*}.png \
			$${scale#*:} || exit 1; \
	done
	@for scale in 100:96 200:192; do \
		scripts/windows-installer-screenshot.sh build-windows/orvane-*-setup.exe \
			docs/installer-welcome-$${scale%:*}.png docs/installer-finish-$${scale%:*}.png $${scale#*:} || exit 1; \
	done

# The clock for web browsers: build-web/site/, a static site of plain files
# to put on any web server: the page and the clock's core as one small .wasm.
build-web = @scripts/web-build.sh || $(call fail,the web build failed)

web:
	$(call install-deps,$(WEB_PACKAGES))
	$(build-web)

# That site on this machine only, at the address printed; WEB_PORT picks the port.
WEB_PORT ?= 8023

serve-web:
	$(call install-deps,$(WEB_PACKAGES))
	$(build-web)
	@scripts/serve-web.py build-web/site $(WEB_PORT)

# The site in real browsers on 127.0.0.1 only: Chromium and Firefox ESR
# headless, held against the native core's replay of what the page did, and
# Chromium with Orca in a desktop of the tests' own.
check-web:
	$(call install-deps,$(CHECK_WEB_PACKAGES))
	$(build-web)
	$(call workflow,web-check,the browser tests, in the browsers)

clean:
	rm -rf build
