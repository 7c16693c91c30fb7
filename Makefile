# The two commands of the README, `make demo` and `make test`, and the others that `make help` lists.
# A target's line ends with "## what it does" for `make help`.
.PHONY: help demo test dist unit e2e fuzz-short fuzz bench deps build build-linux build-asan build-windows format clean

FUZZ_SECONDS ?= 60

help: ## lists these targets
	@grep -E '^[a-z0-9-]+:.*## ' $(firstword $(MAKEFILE_LIST)) | sed -E 's/^([a-z0-9-]+):.*## /\1\t/' | \
		awk -F '\t' '{ printf "  make %-14s %s\n", $$1, $$2 }'

# The demo's build stays quiet unless it fails, so the demo's own header stays on the screen.
demo: deps ## runs launcher.exe under Wine on the bundled example, in this terminal
	@scripts/quietly cmake --preset windows
	@scripts/quietly cmake --build --preset windows
	@tests/e2e/demo.sh

# run-tests builds each preset itself, so one failed build still leaves the other suites to run.
test: deps ## builds everything and runs every suite; ends with "N passed, N failed"
	@scripts/run-tests

dist: deps ## builds the release, build/dist/launcher-hushbox-VERSION-win64.zip
	@scripts/dist

unit: build-linux ## the unit tests on the simulated Win32 layer
	ctest --preset linux

e2e: build-windows ## the end-to-end tests under Wine
	@tests/e2e/run-suite ctest --preset windows -L e2e

fuzz-short: deps ## each fuzz target for a few seconds, as make test runs them
	@scripts/run-fuzz-suite

fuzz: deps ## each fuzz target for FUZZ_SECONDS (60) seconds
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@scripts/run-fuzz $(FUZZ_SECONDS)

bench: deps build-windows ## the benchmarks, in one table
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	@scripts/run-bench

deps: ## installs the Debian packages that are missing (apt-get)
	@scripts/install-deps

build: build-linux build-asan build-windows ## the three builds below

build-linux: deps ## builds the unit tests (preset linux)
	cmake --preset linux >/dev/null
	cmake --build --preset linux

build-asan: deps ## builds the unit tests under ASan and UBSan (preset asan)
	cmake --preset asan >/dev/null
	cmake --build --preset asan

build-windows: deps ## builds the Windows programs and the end-to-end tools (preset windows)
	cmake --preset windows >/dev/null
	cmake --build --preset windows

format: ## formats the C++ sources with clang-format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean: ## removes build/, the Wine prefix with it
	rm -rf build
