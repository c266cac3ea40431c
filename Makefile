# The whole set-up on a fresh Debian 12 machine: `make run` and `make test`.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# Everything the build and the tests need, as Debian packages.
PACKAGES := g++ make cmake pkg-config libgtest-dev libgmock-dev libcli11-dev \
            qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-translations-l10n \
            libbenchmark-dev python3 ripgrep hyperfine time unzip \
            clang libclang-rt-14-dev \
            libarchive-dev libxml2-dev libgsf-1-dev libpoppler-glib-dev libpoppler-private-dev libpsl-dev libhyphen-dev hyphen-en-us poppler-utils libxxhash-dev \
            scdoc gzip groff-base groff r-doc-pdf dpkg-dev appstream desktop-file-utils \
            munge slurmctld slurmd slurm-client

CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
ifdef CI
CMAKE_FLAGS += -DVORLIX_WERROR=ON
endif

# Sanitizer and fuzzer builds live beside the normal one.
SANITIZER_BUILD_TYPE := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_WERROR=OFF
ASAN_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
THREADED_TESTS := ImportRun|SameListsWhateverReaders|StandardInputNamedTwice|SlowPipe|FileThatShrinks|LargeMailbox|LargeTar|TarPieces|MappedScan|ParallelReading|StopWithReaders|StopWithSeveralReaders|ReadersUnderALowLimit|CostlyFiles|DefaultReadersOnTwoCores|ArchiveProgress|TwoLanes|BatchFiler|BoundedChannel|Stopping|StopAndRead|DeepRead|Formats|PdfHelpers|CancelAnyMoment|AddressList|HostileInput|FolderWalk|ui_tests
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := scan reader settings decoders mail ole xml documents

.PHONY: all deps build test run bench package sanitize fuzz clean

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

# A Debian package of both programs: $(BUILD_DIR)/vorlix_<version>_amd64.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The core and window tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the threaded ones under ThreadSanitizer.
sanitize: deps
	cmake -S . -B build-asan $(SANITIZER_BUILD_TYPE) "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(ASAN_FLAGS)"
	cmake --build build-asan -j$(JOBS) --target core_tests formats_tests ui_tests_mainfrm ui_tests_conveniences ui_tests_dailyuse ui_tests_provenance ui_tests_guard vorlix-cli other_version_module vorlix_pdf_text
	# The hostile files' runs hold the program to its memory bounds, which the
	# sanitizer's own memory would exceed; their cases run here as formats_tests.
	ctest --test-dir build-asan --output-on-failure -j$(JOBS) -E 'package_tests|hostile_tests|slurm_tests|allocation_tests'
	cmake -S . -B build-tsan $(SANITIZER_BUILD_TYPE) -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build build-tsan -j$(JOBS) --target core_tests formats_tests ui_tests_mainfrm ui_tests_conveniences ui_tests_dailyuse ui_tests_provenance ui_tests_guard vorlix_pdf_text
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1" \
	  ctest --test-dir build-tsan --output-on-failure -j$(JOBS) -R '$(THREADED_TESTS)'

# Each libFuzzer target for FUZZ_SECONDS, from the seeds in fuzz/seeds.
fuzz: deps
	cmake -S . -B build-fuzz $(SANITIZER_BUILD_TYPE) -DCMAKE_CXX_COMPILER=clang++ -DVORLIX_FUZZ=ON \
	  -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS) -fsanitize=fuzzer-no-link" "-DCMAKE_EXE_LINKER_FLAGS=$(ASAN_FLAGS)"
	cmake --build build-fuzz -j$(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@mkdir -p build-fuzz/crashes
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  build-fuzz/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/crashes/ \
	    build-fuzz/corpus/$$t fuzz/seeds/$$t >build-fuzz/fuzz_$$t.log 2>&1 \
	    || { tail -n 40 build-fuzz/fuzz_$$t.log; exit 1; }; \
	  tail -n 1 build-fuzz/fuzz_$$t.log; \
	done; \
	echo "fuzz: $(words $(FUZZ_TARGETS)) passed, 0 failed"

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
