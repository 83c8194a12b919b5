# The browser build (Emscripten, CMake preset "web"). Included by the top-level
# CMakeLists.txt before it looks for SDL2, only when EMSCRIPTEN is set.
#
# - Finds SDL2, SDL2_image, SDL2_ttf and FreeType built for WebAssembly by
#   tools/build-web-deps (run here; with its cache present it only prints the
#   path). Set ORCHARD_WEB_DEPS_PREFIX to use another prefix.
# - Compiles and links everything with the engine's own exceptions
#   (-fwasm-exceptions): the code uses try/catch.
# - lumen_add_web_game(<program> ...) makes a game's browser version: one call
#   per game, each into an output folder of its own (see below). The page
#   itself is put together by tools/build-web-game after the build (make
#   web-build), from what the call recorded.
# - LUMEN_WEB_LOG_STORE: the pre-js files of the browser's lasting log store
#   (Module.lumenLogStore, lumen/web/store/, after the series' CSV reader
#   lumen/web/csv.js, and then the people who play, window.lumenPeople,
#   people.js), in order; every game's program gets them.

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
# update (lumen/web/page/page-notice.js).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

set(LUMEN_WEB_LOG_STORE
    ${CMAKE_SOURCE_DIR}/lumen/web/csv.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-format.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-legacy.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-digests.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-reader.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-import-worker.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store-import.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/log-store.js
    ${CMAKE_SOURCE_DIR}/lumen/web/store/people.js)

# lumen_add_web_game(<program>
#     [ASSETS <folder>]         the folder preloaded as /assets (filled by the build);
#                               none for a game that loads no file
#     FACTS <facts program>     prints the game's facts: --json F --js G (tools/game_facts.cpp)
#     PAGE <folder>             the game's own page folder (its report, icons, styles)
#     OUTPUT_DIR <folder>       where its page goes (build/web for the first game)
#     [EXPORTS <function>...]   the game's own C functions the page calls
#     [ASSETS_FROM <folder>]    the source of ASSETS: the program is packaged again
#                               when one of its files changes
#     [PRE_JS <file>...]        scripts run before the program starts, after the log store
#     [TEXT_SOURCES <file>...]  files with the game's texts: the page's font holds
#                               their characters and those of the series' own
#                               catalogues (lumen/core/texts_*.h)
#     [RESEARCH_NOTE <file>]    a Markdown note the page's menu links to, as a page
#     [RECORDS <source>...])    the game's logs' rules (lumen::game_log_rules,
#                               lumen/records/records_module.h): its records module
#                               records.js, which the import reads files with
#
# Links <program> for the page: <program>.js, .wasm and .data go to
# OUTPUT_DIR; besides main it exports lumen_chunks_kept (the log store kept
# chunks), lumen_page_seen (the page seen, hidden or left) and the EXPORTS.
# Runs the facts program under node, writing its JSON into the build tree
# (<facts program>.json) and game-facts.js into OUTPUT_DIR. The notices of
# what <program> links are written at install time for the install component
# <program>. What tools/build-web-game needs to finish the page goes to
# web-games/<program>.json in the build tree:
# `tools/build-web-game <build tree>` finishes every game's page so recorded.
function(lumen_add_web_game target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ASSETS;ASSETS_FROM;FACTS;PAGE;OUTPUT_DIR;RESEARCH_NOTE"
                        "EXPORTS;PRE_JS;TEXT_SOURCES;RECORDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumen_add_web_game: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(needed FACTS PAGE OUTPUT_DIR)
    if(NOT arg_${needed})
      message(FATAL_ERROR "lumen_add_web_game(${target}): ${needed} is missing")
    endif()
  endforeach()
  foreach(path ASSETS ASSETS_FROM PAGE OUTPUT_DIR RESEARCH_NOTE)
    if(arg_${path})
      cmake_path(ABSOLUTE_PATH arg_${path} BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    endif()
  endforeach()

  # The program.
  set(pre_js "")
  foreach(file IN LISTS LUMEN_WEB_LOG_STORE arg_PRE_JS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND pre_js "--pre-js=${file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
  endforeach()
  set(exports "'_main'" "'_malloc'" "'_free'" "'_lumen_chunks_kept'" "'_lumen_page_seen'")
  foreach(name IN LISTS arg_EXPORTS)
    list(APPEND exports "'_${name}'")
  endforeach()
  list(JOIN exports "," exports)
  # The WebGL context enables only the extensions the runtime itself uses,
  # not every one the browser offers: asking for each costs the start-up
  # about 15 ms, and SDL's renderer draws with WebGL 1's own calls.
  target_link_options(${target} PRIVATE
    ${pre_js}
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
    -sALLOW_MEMORY_GROWTH=1
    -sMODULARIZE=0
    "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','cwrap']"
    "-sEXPORTED_FUNCTIONS=[${exports}]")
  if(arg_ASSETS)
    target_link_options(${target} PRIVATE "--preload-file=${arg_ASSETS}@/assets")
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIR}")
  if(arg_ASSETS_FROM)
    file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${arg_ASSETS_FROM}/*")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})
  endif()

  # The records module: the logs' rules alone, in one file (its WebAssembly
  # inside) that the import's worker, the page and node load alike.
  if(arg_RECORDS)
    set(records ${target}_records)
    set(sources "")
    set(dirs "")
    foreach(file IN LISTS arg_RECORDS)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
      list(APPEND sources "${file}")
      cmake_path(GET file PARENT_PATH dir)
      list(APPEND dirs "${dir}")
    endforeach()
    add_executable(${records} ${CMAKE_SOURCE_DIR}/lumen/records/records_module.cpp ${sources})
    target_include_directories(${records} PRIVATE ${dirs})
    target_link_libraries(${records} PRIVATE lumen_records)
    orchard_warnings(${records})
    set(names "")
    foreach(f new free logs begin_file begin_folder step file_outcome people groups known take_group counts sentences)
      list(APPEND names "'_lumen_records_${f}'")
    endforeach()
    list(APPEND names "'_malloc'" "'_free'")
    list(JOIN names "," names)
    target_link_options(${records} PRIVATE
      -sMODULARIZE=1 -sEXPORT_NAME=lumenRecordsModule -sSINGLE_FILE=1
      -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1
      "-sEXPORTED_FUNCTIONS=[${names}]"
      "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','stringToUTF8','lengthBytesUTF8']")
    set_target_properties(${records} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIR}" OUTPUT_NAME records)
  endif()

  # The facts: a program for node alone. Files given on its command line are
  # the real files of the build machine, and its code is compiled at once
  # (node's own fetch cannot load it from a path).
  target_link_options(${arg_FACTS} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
  set(json "${CMAKE_BINARY_DIR}/${arg_FACTS}.json")
  set(js "${arg_OUTPUT_DIR}/game-facts.js")
  add_custom_command(OUTPUT "${json}" "${js}"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${arg_FACTS}> --json "${json}" --js "${js}"
    DEPENDS ${arg_FACTS}
    COMMENT "Writing the game's facts for the page (${arg_FACTS})"
    VERBATIM)
  add_custom_target(${arg_FACTS}_run ALL DEPENDS "${json}" "${js}")

  # The notices, at install time (tools/build-web-game installs the component).
  # (orchard_install_notices, cmake/packaging.cmake, is there by the end of the
  # top directory; a deferred call's arguments are read when it runs).
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                            CALL lumen_install_web_notices [[${target}]] [[${json}]])")

  # What finishes the page.
  set(sources "")
  file(GLOB series_texts CONFIGURE_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../lumen/core/texts_*.h")
  foreach(file IN LISTS series_texts arg_TEXT_SOURCES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND sources "\"${file}\"")
  endforeach()
  list(JOIN sources ", " sources)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/web-games/${target}.json" CONTENT "{
  \"name\": \"${target}\",
  \"buildDir\": \"${CMAKE_BINARY_DIR}\",
  \"output\": \"${arg_OUTPUT_DIR}\",
  \"page\": \"${arg_PAGE}\",
  \"assets\": \"${arg_ASSETS}\",
  \"facts\": \"${json}\",
  \"textSources\": [${sources}],
  \"researchNote\": \"${arg_RESEARCH_NOTE}\"
}
")
endfunction()

# The notices of <target>, in the language of its facts (<facts json>).
function(lumen_install_web_notices target facts_json)
  set(notices "${CMAKE_BINARY_DIR}/${target}-THIRD-PARTY-NOTICES.txt")
  orchard_install_notices(PROGRAMS ${target} NOTICES "${notices}" ARGS --words "${facts_json}"
                          COMPONENT ${target})
  install(FILES "${notices}" DESTINATION . RENAME THIRD-PARTY-NOTICES.txt COMPONENT ${target})
endfunction()
