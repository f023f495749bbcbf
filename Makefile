# Two commands for a user: `make run` and `make test`. Everything else builds on them.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test clean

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

clean:
	rm -rf $(BUILD_DIR)
