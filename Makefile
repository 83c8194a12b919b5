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
FUZZERS = json_text wrap_text csv_record touch_position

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

# The program (orchard_44.js, .wasm, .data) is linked into build/web/; the host
# page's own files from web/ are copied beside it.
WEB_PAGE_FILES = -name '*.html' -o -name '*.css' -o -name '*.js' -o -name '*.mjs' \
	-o -name '*.woff2' -o -name '*.woff' -o -name '*.ttf' -o -name '*.otf' \
	-o -name '*.txt' -o -name '*.svg' -o -name '*.png' -o -name '*.ico' -o -name '*.webmanifest'

# The research note that the guide's last line names (see CMakeLists.txt).
RESEARCH_NOTE = orchard_44/RESEARCH_BASIS.md

web-build: deps web-deps
	cmake --preset web
	cmake --build --preset web
	@test -f web/index.html || { echo "web/index.html is missing: no host page to copy" >&2; exit 1; }
	cd web && find . \( -path ./node_modules -o -path ./tests -o -path ./bench \) -prune \
		-o -type f \( $(WEB_PAGE_FILES) \) -print0 | xargs -0 -r cp --parents -t ../build/web
	@# The page's zip library (npm's fflate, web/package.json): its browser build.
	test -f web/node_modules/fflate/umd/index.js || (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 \
		npm ci --no-audit --no-fund --ignore-scripts)
	mkdir -p build/web/lib
	cp web/node_modules/fflate/umd/index.js build/web/lib/fflate.js
	@# The series' shared page parts, served from lumen/ beside the page.
	mkdir -p build/web/lumen
	cp lumen/web/page/*.js lumen/web/page/*.css build/web/lumen/
	@# The store's import worker and the format it reads (log-store-import.js).
	cp lumen/web/store/log-store-import-worker.js lumen/web/store/log-store-format.js build/web/lumen/
	@# The page's font: the built-in font's subset, with every character of the
	@# game's texts and of the page's own.
	python3 tools/make-builtin-font.py --out-cpp build/web-cmake/page_font_unused.cpp \
		--out-ttf build/web/fonts/page-font.ttf \
		--license /usr/share/doc/fonts-nanum/copyright \
		--out-license build/web/fonts/PAGE-FONT-LICENSE.txt \
		orchard_44/*.h orchard_44/*.cpp web/*.html web/*.js lumen/web/page/*.js web/report/*.js
	@# The research note the guide names: as it is, and as the page the menu
	@# links to (the Markdown's name with .html), with a font subset of its own.
	cp $(RESEARCH_NOTE) build/web/
	python3 tools/make-research-page.py $(RESEARCH_NOTE) build/web/$(basename $(notdir $(RESEARCH_NOTE))).html
	python3 tools/make-builtin-font.py --out-cpp build/web-cmake/research_font_unused.cpp \
		--out-ttf build/web/fonts/research-font.ttf \
		--license /usr/share/doc/fonts-nanum/copyright \
		--out-license build/web/fonts/RESEARCH-FONT-LICENSE.txt \
		$(RESEARCH_NOTE) tools/make-research-page.py
	@# The third-party notices, written from what the program links (the page's
	@# own libraries and the notices' page the menu links to: make-web-app).
	cmake --install build/web-cmake --prefix build/web
	@# The page filled with the game's facts (the web build wrote them: game-facts.js
	@# beside the page, orchard_44_facts.json for the tools); installable and
	@# offline: the app icons, the manifest, and the service worker stamped with
	@# this build's version and files (last: it hashes them).
	tools/make-web-app --facts build/web-cmake/orchard_44_facts.json build/web

web: web-build
	@echo "Serving build/web on http://127.0.0.1:8000/ (Ctrl+C stops)"
	python3 -m http.server --bind 127.0.0.1 8000 --directory build/web

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
