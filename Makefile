# The two commands of the README: `make demo` and `make test`.
.PHONY: demo test deps build build-linux build-asan build-windows unit e2e fuzz fuzz-short bench format clean

FUZZ_SECONDS ?= 60

deps:
	@scripts/install-deps

build-linux: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan

build-windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows

build: build-linux build-asan build-windows

# run-tests builds each preset itself, so one failed build still leaves the other suites to run.
test: deps
	@scripts/run-tests

demo: build-windows
	@tests/e2e/demo.sh

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@scripts/run-fuzz $(FUZZ_SECONDS)

bench: deps build-windows
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	@scripts/run-bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
