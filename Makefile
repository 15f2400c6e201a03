# The two commands of the README: `make demo` and `make check`.
BUILD ?= build
# The same tree under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# fuzz targets (clang).
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
KESTREL := $(BUILD)/statsdoor/kestrel
BENCH_BUILD ?= $(BUILD)-bench

.PHONY: all build asan demo check fuzz bench deps format lint install deb clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j$(JOBS)

asan: deps
	CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DKESTREL_FUZZ=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The door in local mode on a scratch copy of the sample node; the repository
# stays clean.
demo: build
	@tools/demo.sh $(KESTREL)

# Every test; each test program once more in one process, shuffled and
# repeated (no test may lean on another's leftovers; the seed is printed);
# the library installed into a scratch prefix with the example door built
# against it outside the tree and run; then every test again under the
# sanitizers together with a brief run of each fuzz target over its corpus.
check: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	tools/shuffled-tests.sh $(BUILD) $(JOBS)
	tools/check-installed-library.sh $(BUILD)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Each fuzz target for FUZZ_SECONDS (FUZZ_JOBS processes each).
fuzz: asan
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh $(ASAN_BUILD)

# The figures of docs/performance.md: the whole door over pseudo-terminals
# against cat, a busy board of 100 doors waiting at once, then the in-process
# benchmarks. A build of its own, so the benchmarks never slow down `make check`.
bench:
	@bench/check_tools.sh
	cmake -S . -B $(BENCH_BUILD) -DKESTREL_BENCH=ON -DKESTREL_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target kestrel text_file_bench byte_cat idle_floor kestrel_micro_bench
	python3 bench/run_bench.py --build $(BENCH_BUILD)
	python3 bench/busy_board.py --build $(BENCH_BUILD)
	$(BENCH_BUILD)/bench/kestrel_micro_bench

SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(SOURCES)

# clang-tidy over every file the build compiles (the fuzz targets are
# compiled, and checked, by the sanitizer build's own warnings).
lint: build
	run-clang-tidy -p $(BUILD) -quiet -j$(JOBS) '$(CURDIR)/(platform|serial|doormdm|veldcom|statsdoor|examples|tests|bench)/'


# The door, its man page, the sysop guide and a sample quotes.txt under
# PREFIX, beside the door library for other doors (include/kestrel/door.h,
# lib/libkestrel_*.a, lib/pkgconfig/kestrel.pc, lib/cmake/Kestrel); DESTDIR
# stages them elsewhere (make install DESTDIR=/tmp/stage).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The same files as a Debian package under /usr, in $(BUILD).
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
