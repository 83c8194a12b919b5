# The browser build (Emscripten, CMake preset "web"). Included by the top-level
# CMakeLists.txt before it looks for SDL2, only when EMSCRIPTEN is set.
#
# - Finds SDL2, SDL2_image, SDL2_ttf and FreeType built for WebAssembly by
#   tools/build-web-deps (run here; with its cache present it only prints the
#   path). Set ORCHARD_WEB_DEPS_PREFIX to use another prefix.
# - Compiles and links everything with the engine's own exceptions
#   (-fwasm-exceptions): the code uses try/catch.
# - orchard_web_program(<target> [PRE_JS <file>...]) links a program for the
#   page: <target>.js, .wasm and .data (the build tree's assets/ preloaded as
#   /assets) go to ORCHARD_WEB_OUTPUT_DIR; each PRE_JS file runs before it
#   starts (emcc --pre-js). Besides main, the page script calls
#   lumen_chunks_kept (the page's log store kept chunks) and orchard_page_seen
#   (the page left, was hidden or was shown again).
# - LUMEN_WEB_LOG_STORE: the pre-js files of the browser's lasting log store
#   (Module.lumenLogStore, lumen/web/store/), in order, for a game's PRE_JS.

include(${CMAKE_CURRENT_LIST_DIR}/deps_prefix.cmake)

set(ORCHARD_WEB_DEPS_PREFIX "$ENV{ORCHARD_WEB_DEPS_PREFIX}" CACHE PATH
    "Prefix of the WebAssembly SDL2 libraries (empty: ask tools/build-web-deps)")
set(ORCHARD_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}" CACHE PATH
    "Where the page's program files (.js, .wasm, .data) are written")

# Debian's emscripten runs acorn through node; a nodejs from elsewhere does not
# look in /usr/share/nodejs by itself, and without acorn no .js is written.
set(orchard_node_path "$ENV{NODE_PATH}")
if(NOT orchard_node_path MATCHES "(^|:)/usr/share/nodejs/?(:|$)")
  string(PREPEND orchard_node_path "/usr/share/nodejs:")
  string(REGEX REPLACE ":$" "" orchard_node_path "${orchard_node_path}")
endif()
set(ENV{NODE_PATH} "${orchard_node_path}")
# The link runs em++ again at build time, perhaps outside the preset's environment.
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env "NODE_PATH=${orchard_node_path}")

if(ORCHARD_WEB_DEPS_PREFIX)
  set(orchard_web_prefix "${ORCHARD_WEB_DEPS_PREFIX}")
else()
  orchard_deps_prefix(build-web-deps WebAssembly orchard_web_prefix)
endif()
orchard_use_deps_prefix("${orchard_web_prefix}" WebAssembly build-web-deps)

# The engine's own exception handling costs nothing until something throws;
# Emscripten's JavaScript unwinding sends every call that may throw through a
# JavaScript trampoline, about a quarter of a frame's time. It needs Chrome
# or Edge 95, Firefox 100 or Safari 15.2; the page tells older browsers to
# update (web/page.js).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

set(LUMEN_WEB_LOG_STORE
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-format.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-legacy.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-reader.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-import-worker.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-import.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store.js)

function(orchard_web_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRE_JS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orchard_web_program: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(pre_js "")
  foreach(file IN LISTS arg_PRE_JS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND pre_js "--pre-js=${file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
  endforeach()
  target_link_options(${target} PRIVATE
    ${pre_js}
    -sALLOW_MEMORY_GROWTH=1
    -sMODULARIZE=0
    "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','cwrap']"
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_lumen_chunks_kept','_orchard_page_seen']"
    "--preload-file=${CMAKE_BINARY_DIR}/assets@/assets")
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${ORCHARD_WEB_OUTPUT_DIR}")
  # Package the pictures again when one of them changes.
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/orchard_44/assets/*")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})
endfunction()

function(orchard_web_facts target)
  # A program for node alone: files given on its command line are the real
  # files of the build machine, and its code is compiled at once (node's own
  # fetch cannot load it from a path).
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
  set(json "${CMAKE_BINARY_DIR}/${target}.json")
  set(js "${ORCHARD_WEB_OUTPUT_DIR}/game-facts.js")
  add_custom_command(OUTPUT "${json}" "${js}"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> --json "${json}" --js "${js}"
    DEPENDS ${target}
    COMMENT "Writing the game's facts for the page (${target})"
    VERBATIM)
  add_custom_target(${target}_run ALL DEPENDS "${json}" "${js}")
endfunction()
