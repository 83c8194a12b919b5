# make run   - install what is missing, build, and play the desktop game
# make test  - install what is missing, build, and run every test: desktop, ASan/UBSan,
#              brief fuzzer runs, the browser build in headless Chromium, the Windows
#              build under Wine, and the Linux package
# make fuzz  - run each fuzzer for FUZZ_SECONDS (default 600) on its corpus
# make bench - measure frame cost, timing, start-up, memory, CPU and download size
# make build - build the desktop game into build/desktop/
# make web   - build the browser version into build/web/ and serve it on http://127.0.0.1:8000/
# make web-build - build the browser version into build/web/ without serving it
# make web-deps  - build SDL2, SDL2_image, SDL2_ttf and FreeType for WebAssembly once
#                  (cached outside the tree; tools/build-web-deps prints where)
# make windows   - build the Windows version: build/windows/orchard_44.exe with assets/
#                  beside it, build/windows/orchard_44-windows-x64.zip and, from the same
#                  files, the installer build/windows/orchard_44-setup-<version>.exe
# make package   - build the Linux package: build/package/orchard-44_<version>_amd64.deb

.PHONY: all deps build run test test-desktop test-asan test-fuzz test-web fuzz bench screenshots format clean
.PHONY: web web-build web-deps
.PHONY: windows windows-deps test-windows package test-package

all: build

deps:
	@tools/install-deps

build: deps
	cmake --preset desktop
	cmake --build --preset desktop

run: build
	./build/desktop/orchard_44

test: test-desktop test-asan test-fuzz test-web test-windows test-package

# Measurements, written to build/bench/report.md.
bench: build web-build
	tools/bench

screenshots: build
	./build/desktop/orchard_44_screenshots build/screenshots

test-desktop: build
	ctest --preset desktop --parallel 2

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan --parallel 2

test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz

test-web: web-build
	web/tests/run

FUZZ_SECONDS ?= 600
FUZZERS = json_text wrap_text csv_record touch_position zip_reader log_import

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	@for f in $(FUZZERS); do \
	  mkdir -p build/fuzz/corpus/$$f; \
	  echo "== fuzz_$$f for $(FUZZ_SECONDS) s"; \
	  ./build/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	    build/fuzz/corpus/$$f fuzz/corpus/$$f > build/fuzz/fuzz_$$f.log 2>&1; \
	  status=$$?; grep -E '^(stat::number_of_executed_units|Done|SUMMARY)' build/fuzz/fuzz_$$f.log; \
	  [ $$status -eq 0 ] || { echo "fuzz_$$f found a fault: see build/fuzz/fuzz_$$f.log"; exit 1; }; \
	done

web-deps:
	@tools/build-web-deps

# SDL2 and its companions for mingw-w64, built once (cached outside the tree).
windows-deps:
	@tools/build-windows-deps

windows: deps windows-deps
	cmake --preset windows
	cmake --build --preset windows
	cpack --preset windows
	build/windows/make-installer

# The zip unpacked into a Wine prefix (build/windows/wine/) and played there;
# the installer installed, updated and uninstalled there.
test-windows: windows
	ctest --preset windows

package: deps
	cmake --preset package
	cmake --build --preset package
	cpack --preset package

test-package: package
	tests/package/check-deb $$(ls -t build/package/orchard-44_*_amd64.deb | head -n 1)

# Every game of the web build (lumen_add_web_game in CMake) into its own
# folder: its program (orchard_44.js, .wasm, .data: build/web/) and facts,
# linked by CMake; then its page put together beside them, installable and
# offline (tools/build-web-game: the series' page, the game's own page files,
# fonts, research note, notices, icons, manifest and the service worker).
web-build: deps web-deps
	cmake --preset web
	cmake --build --preset web
	tools/build-web-game build/web-cmake

web: web-build
	@echo "Serving build/web on http://127.0.0.1:8000/ (Ctrl+C stops)"
	python3 -m http.server --bind 127.0.0.1 8000 --directory build/web

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
