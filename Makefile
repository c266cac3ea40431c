# The whole set-up on a fresh Debian 12 machine: `make run` and `make test`.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# Everything the build and the tests need, as Debian packages.
PACKAGES := g++ make cmake pkg-config libgtest-dev libgmock-dev libcli11-dev \
            qt6-base-dev qt6-base-dev-tools qt6-svg-dev \
            libbenchmark-dev python3 ripgrep hyperfine time

CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
ifdef CI
CMAKE_FLAGS += -DVORLIX_WERROR=ON
endif

.PHONY: all deps build test run bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing packages; install them with:"; \
	    echo "  sudo apt-get update && sudo apt-get install -y" $$missing; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start 'make run' from a desktop session, or use $(BUILD_DIR)/bin/vorlix-cli --help"; \
	  exit 1; \
	fi
	$(BUILD_DIR)/bin/vorlix

bench: build
	bench/run

clean:
	rm -rf $(BUILD_DIR)
