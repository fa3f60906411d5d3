# make run:  set up, build, run the main job.   make test: set up, build, run every test.
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
FUZZ      ?= build-fuzz
CLANG     ?= build-clang
# How long `make fuzz` runs each harness.
FUZZ_SECONDS ?= 20
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=
# Let ccache reuse objects across clones of the tree (CI builds a fresh clone each time).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# CI turns warnings into errors; so can anyone: make test WERROR=ON
WERROR    ?= $(if $(CI),ON,OFF)
# The main job reads the sample page aloud for this long; `make run RUN_ARGS=` reads all of it.
RUN_ARGS  ?= --stop-after 20
# A test that runs longer than this (seconds) has hung: it fails instead of holding up the run.
TEST_TIMEOUT ?= 300
# Every test's time limit, and the waits of the scripts that start desktops and programs for the
# tests, are this many times what they are on a quiet machine: by default what the load and the
# cores are as the tests start, after the build (scripts/test-time-scale); TEST_SCALE=1 keeps them
# as written.
TEST_SCALE ?=
# The factor now, in a recipe's shell.
scale_now = $(or $(TEST_SCALE),$$(scripts/test-time-scale $(JOBS)))
# What `make deps` has scripts/install-deps install: everything, or with DEPS=--no-desktop what
# building, the tests without a desktop and the package need (the Debian 13 build root).
DEPS      ?=
# Where `make install` puts Orvak and `make uninstall` takes it from: the user's own ~/.local
# unless told (PREFIX=/usr/local as root for everyone).
PREFIX    ?= $(HOME)/.local

.PHONY: deps configure build run test sanitize tsan fuzz clang bench clean install uninstall deb

deps:
	@scripts/install-deps $(DEPS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || echo "make: the first build compiles the whole tree: several minutes (later builds only what changed)"
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAK_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-sample $(BUILD)/bin/orvak-dev resources/samples/article.scene.json $(RUN_ARGS)

test: build
	@scale=$(scale_now); \
	  echo "make: the tests' time limits are $$scale times their own ($(JOBS) at once on $$(nproc) cores, load $$(cut -d' ' -f1 /proc/loadavg))"; \
	  cmake -B $(BUILD) -DORVAK_TEST_TIME_SCALE=$$scale >/dev/null && \
	  cd $(BUILD) && ORVAK_TEST_TIME_SCALE=$$scale ctest --output-on-failure --timeout $$(($(TEST_TIMEOUT) * scale)) -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer (leaks that system
# libraries keep to themselves are listed in tests/lsan.supp). The Chromium group is left to
# `make test`: it waits on a real browser within real-time limits the slower build misses. So is
# GNOME Shell 48's double tap: under the slower build at load 25-30, one run in six still sees the
# first tap's release stamped most of a second after its press, a long press rather than a tap
# (the fault is open).
sanitize: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVAK_WERROR=$(WERROR) -DORVAK_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) --target sanitize_tests
	@scale=$(scale_now); cmake -B $(ASAN) -DORVAK_TEST_TIME_SCALE=$$scale >/dev/null && \
	  cd $(ASAN) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ORVAK_TEST_TIME_SCALE=$$scale ctest --output-on-failure --timeout $$(($(TEST_TIMEOUT) * scale)) -j $(JOBS) -E '^(desktop\.Chromium|wayland\.gnome48\.(WaylandFront|WaylandKeys))$$'

# The tests of the Qt-free libraries (label "tsan") under ThreadSanitizer: Qt itself is not
# instrumented, so what runs on its threads would only report noise; what PulseAudio's own threads
# do among themselves is left out in tests/tsan.supp.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAK_WERROR=$(WERROR) -DORVAK_TSAN=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target tsan_tests
	@cd $(TSAN) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_OPTIONS)" ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -L tsan

# The libFuzzer harnesses in fuzz/, built with clang and the sanitizers, each run for FUZZ_SECONDS.
fuzz: deps
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVAK_WERROR=$(WERROR) -DORVAK_FUZZ=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	@scripts/fuzz $(FUZZ)/bin $(FUZZ_SECONDS)

# The whole tree built with clang as well as with gcc: each compiler refuses code the other takes
# (clang 14 cannot capture a structured binding in a lambda), and nothing else builds all of it
# with clang. Unoptimised, since only the compiling is checked.
clang: deps
	@cmake -S . -B $(CLANG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVAK_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(CLANG) -j $(JOBS)

# The program, its desktop entry, icons and AppStream metainfo in their XDG places under PREFIX;
# `make uninstall PREFIX=…` removes every file of it again (packaging/).
install: build
	@cmake --install $(BUILD) --prefix $(abspath $(PREFIX)) --strip

uninstall:
	@cmake -D PREFIX=$(abspath $(PREFIX)) -P packaging/uninstall.cmake

# The Debian package, $(BUILD)/orvak_VERSION_ARCH.deb; scripts/check-deb checks it. Only what the
# package holds is built (the program, its icons and documents), none of the tests: cpack's own
# step before it installs would build everything, unless the install is told not to need it.
deb: CMAKE_ARGS += -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target orvak orvak_icons orvak_documents
	@cd $(BUILD) && cpack -G DEB

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target orvak_bench orvak_views_bench
	@scripts/with-desktop $(BUILD)/bin/orvak_bench --benchmark_filter=-WaylandFront
	@scripts/with-desktop --wayland mutter $(BUILD)/bin/orvak_bench --benchmark_filter=WaylandFront
	@$(BUILD)/bin/orvak_views_bench

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ) $(CLANG)
