# make run   - install what is missing, build, and play the desktop game
# make test  - install what is missing, build, and run every test (desktop and sanitizer builds)
# make build - build the desktop game into build/desktop/

.PHONY: all deps build run test test-desktop test-asan screenshots format clean

all: build

deps:
	@tools/install-deps

build: deps
	cmake --preset desktop
	cmake --build --preset desktop

run: build
	./build/desktop/orchard_44

test: test-desktop test-asan

screenshots: build
	./build/desktop/orchard_44_screenshots build/screenshots

test-desktop: build
	ctest --preset desktop --parallel 2

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan --parallel 2

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
