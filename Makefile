# The two commands of the README: `make demo` and `make check`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
KESTREL := $(BUILD)/statsdoor/kestrel

.PHONY: all build demo check deps format lint install clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j$(JOBS)

# The door in local mode on a scratch copy of the sample node; the repository
# stays clean.
demo: build
	@tools/demo.sh $(KESTREL)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(SOURCES)

lint: build
	clang-tidy -p $(BUILD) --quiet $(filter %.cpp,$(SOURCES))

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
