# The two commands of the README: `make demo` and `make check`.
# cmake's own makefiles run under this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory
BUILD ?= build
# The same tree under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# fuzz targets (clang).
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
KESTREL := $(BUILD)/kestrel/statsdoor/kestrel
BENCH_BUILD ?= $(BUILD)-bench
# The Debian packages' own build: /usr, no tests, Debian's hardened flags.
DEB_BUILD ?= $(BUILD)-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

.PHONY: all build configure asan demo check check-build fuzz bench deps test-deps deb-deps \
	format lint install deb clean

all: build

# What the door needs (a compiler, cmake, make); what the tests, the
# sanitizer build and the package checks need besides; what make deb needs.
deps:
	@tools/install-deps.sh build
test-deps:
	@tools/install-deps.sh test
deb-deps:
	@tools/install-deps.sh deb

# The tests are built when GoogleTest and libvterm are there.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The same tree as CI builds it: the tests required, warnings errors.
check-build: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DKESTREL_TESTS=ON -DKESTREL_WERROR=ON
	cmake --build $(BUILD) -j$(JOBS)

asan: test-deps
	CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DKESTREL_FUZZ=ON -DKESTREL_TESTS=ON -DKESTREL_WERROR=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The door in local mode on a scratch copy of the sample node; the repository
# stays clean. Only the door is built.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target kestrel
	@tools/demo.sh $(KESTREL)

# Every test; each test program once more in one process, shuffled and
# repeated (no test may lean on another's leftovers; the seed is printed);
# the library installed into a scratch prefix with the example door built
# against it outside the tree and run; then every test again under the
# sanitizers together with a brief run of each fuzz target over its corpus,
# and the sanitized test programs shuffled and repeated in turn; last the two
# Debian packages, which lintian must pass without an error or a warning
# (as root too, which it would only warn of); make lint clean; then one line
# of what passed.
check: check-build asan deb lint
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -O $(BUILD)/ctest.log
	tools/shuffled-tests.sh $(BUILD) $(JOBS)
	tools/check-installed-library.sh $(BUILD)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -O $(ASAN_BUILD)/ctest.log
	tools/shuffled-tests.sh $(ASAN_BUILD) $(JOBS)
	lintian --allow-root --fail-on error,warning $(DEB_BUILD)/kestrel_*.deb $(DEB_BUILD)/kestrel-dev_*.deb
	@tools/check-summary.sh $(BUILD) $(ASAN_BUILD)

# Each fuzz target for FUZZ_SECONDS (FUZZ_JOBS processes each).
fuzz: asan
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh $(ASAN_BUILD)

# The figures of docs/performance.md: the whole door over pseudo-terminals
# against cat, a busy board of 500 doors waiting at once, the in-process
# benchmarks, then every figure beside its goal (bench/goals.py; a missed goal
# fails). A build of its own, so the benchmarks never slow down `make check`.
bench:
	@bench/check_tools.sh
	cmake -S . -B $(BENCH_BUILD) -DKESTREL_BENCH=ON -DKESTREL_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target kestrel text_file_bench byte_cat idle_floor kestrel_micro_bench
	python3 bench/run_bench.py --build $(BENCH_BUILD) --figures $(BENCH_BUILD)/figures.json
	python3 bench/busy_board.py --build $(BENCH_BUILD) --doors 500 --figures $(BENCH_BUILD)/figures.json
	$(BENCH_BUILD)/bench/kestrel_micro_bench
	python3 bench/goals.py $(BENCH_BUILD)/figures.json

# The tree's sources; the test fixtures keep the shapes their tests read.
SOURCES = $(shell git ls-files '*.cpp' '*.h' ':!tests/fixtures')

format:
	clang-format -i $(SOURCES)

# clang-tidy over every file of the tree the build compiles, not the ones it
# writes itself (the fuzz targets are compiled, and checked, by the sanitizer
# build's own warnings), and every source as clang-format writes it.
lint: build
	run-clang-tidy -p $(BUILD) -quiet -j$(JOBS) '^(?!$(abspath $(BUILD))/)$(CURDIR)/'
	clang-format --dry-run --Werror $(SOURCES)


# The door, its man page, the sysop guide and the samples (share/doc/kestrel)
# under PREFIX, beside the door library for other doors (include/kestrel/door.h,
# lib/libkestrel_*.a, lib/pkgconfig/kestrel.pc, lib/cmake/Kestrel); DESTDIR
# stages them elsewhere (make install DESTDIR=/tmp/stage).
install: configure
	cmake --build $(BUILD) -j$(JOBS) --target kestrel_installed
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The same files as two Debian packages under /usr, in $(DEB_BUILD):
# kestrel (the door) and kestrel-dev (the library, with the door author's
# guide and the example doors in its own share/doc/kestrel-dev).
deb: deb-deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DKESTREL_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr -DKESTREL_DEV_DOCDIR=share/doc/kestrel-dev \
		-DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j$(JOBS)
	rm -f $(DEB_BUILD)/*.deb
	cd $(DEB_BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(DEB_BUILD)
