# The two commands a newcomer needs: `make run` and `make test`. Both install what they need first.
JOBS ?= $(shell nproc)

# ccache keys on paths relative to the checkout, so every clone of the tree shares one cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: deps run build test build-test bench install clean

deps:
	@bash scripts/deps.sh

# A build folder is configured from its preset once, and again when the presets change; after that the build
# itself runs cmake again when a CMakeLists.txt changes.
build/.configured: CMakePresets.json | deps
	@cmake --preset default >/dev/null
	@touch $@

build-test/.configured: CMakePresets.json | deps
	@cmake --preset test >/dev/null
	@touch $@

build: deps build/.configured
	@cmake --build --preset default -j $(JOBS)

run: build
	./build/bin/tavrin

build-test: deps build-test/.configured
	@cmake --build --preset test -j $(JOBS)

test: build-test
	@bash scripts/run-tests.sh build-test

# The stripped program, its desktop entry and icon under PREFIX (also DESTDIR, as packaging tools set it).
PREFIX ?= /usr/local
install: build
	@cmake --install build --strip --prefix "$(PREFIX)"

bench:
	@bash scripts/deps.sh bench
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@echo "Benchmarks are in build-bench/bench/; run them by hand."

clean:
	rm -rf build build-test build-bench
