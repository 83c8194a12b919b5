# What `cmake --install` puts where, and the packages CPack makes of it.
# Included at the end of the top-level CMakeLists.txt.
#
# Linux, below the install prefix (the .deb: /usr):
#   lib/orchard_44/orchard_44              the program, with its pictures beside it in
#   lib/orchard_44/assets/                 icons/ and fonts/ (the built-in font's licence)
#   lib/orchard_44/RESEARCH_BASIS.md       the research note the guide names, beside it
#   share/doc/orchard-44/RESEARCH_BASIS.md and again where Debian keeps documentation,
#   share/doc/orchard-44/copyright         with the copyright of everything the package
#                                          holds (Debian's machine-readable format) and
#   share/doc/orchard-44/changelog.gz      the changelog (packaging/changelog)
#   games/orchard_44                       the command: a link to the program, which
#                                          still finds assets/ beside its real self
#   lib/orchard_44/orchard_44_progress_report, orchard_44-report
#                                          write and open the progress report 기록 보기
#   games/orchard_44-report                a link to the latter: the menu entry's second action
#   share/man/man6/, share/man/ko/man6/    both commands' manual pages, English and Korean
#   share/applications/orchard_44.desktop  the menu entry, named 그림 파수꾼
#   share/icons/hicolor/512x512/apps/orchard_44.png
# A game's commands go to games/ (/usr/games, on Debian's PATH for users);
# the package's section is games.
# The installed program's own folder is not writable: an installation is built
# with ORCHARD_INSTALLED=ON (the "package" preset), which keeps the session
# log in the user's data directory instead.
#
# Windows (the zip, build/windows/orchard_44-windows-x64.zip): one folder
# orchard_44-windows-x64/ holding orchard_44.exe, assets/, a Korean read-me,
# the research note (RESEARCH_BASIS.md) and THIRD-PARTY-NOTICES.txt,
# runnable from wherever it is unpacked; the session log goes to
# session_logs/ beside the program. The installer
# (build/windows/orchard_44-setup-<version>.exe, cmake/windows-installer.cmake)
# holds the same files with the report tool for the Start menu's 기록 보기 and
# the marker that keeps the installed game's logs in the user's folder; the
# notices cover both programs.
#
# The browser build installs only each game's THIRD-PARTY-NOTICES.txt, into
# its page's folder (lumen_add_web_game, cmake/web.cmake: the install
# component named by its program, which tools/build-web-game installs); the
# page is served.
#
# The notices and the .deb's copyright are written at install time by
# tools/make-notices from what the programs' links took: the linker's map
# (GNU ld) or its list of inputs (wasm-ld's --trace: Emscripten drops the map
# option), Ninja's inputs of each program and our own targets' include
# directories. Every file from outside the tree is traced to its Debian
# package and copyright file; one that cannot be stops the installation.

find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(ORCHARD_NOTICES THIRD-PARTY-NOTICES.txt)
# The project's own licence: its name in Debian's format, and its text.
set(orchard_license_name Expat)
set(orchard_license_file ${CMAKE_SOURCE_DIR}/packaging/LICENSE)

# orchard_record_link(<target> <out_var>): the link of <target> leaves the list
# of what it took in the file named in <out_var>.
function(orchard_record_link target out_var)
  set(record ${CMAKE_BINARY_DIR}/${target}.link)
  if(EMSCRIPTEN)
    # wasm-ld prints its inputs on standard output; the link's output goes
    # to the record (the launcher web.cmake sets still runs the link).
    get_target_property(launcher ${target} CXX_LINKER_LAUNCHER)
    if(NOT launcher)
      set(launcher "")
    endif()
    set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
                 /bin/sh -c [[exec "$@" >"$0"]] ${record} ${launcher})
    target_link_options(${target} PRIVATE LINKER:--trace)
  else()
    target_link_options(${target} PRIVATE LINKER:-Map=${record})
  endif()
  set(${out_var} ${record} PARENT_SCOPE)
endfunction()

# The include directories of <target> and of the project's own libraries it
# links: header code from them is compiled in.
function(orchard_own_include_dirs target out_var)
  set(dirs "")
  set(todo ${target})
  set(seen "")
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(t_dirs ${t} INCLUDE_DIRECTORIES)
    if(t_dirs)
      list(APPEND dirs ${t_dirs})
    endif()
    get_target_property(t_libs ${t} LINK_LIBRARIES)
    if(t_libs)
      list(APPEND todo ${t_libs})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES dirs)
  set(${out_var} ${dirs} PARENT_SCOPE)
endfunction()

# orchard_install_notices(PROGRAMS <target>... (NOTICES | COPYRIGHT) <file>
#                         [ARGS <more tools/make-notices arguments>...] [COMPONENT <name>])
# Writes <file> at install time from the programs' links.
function(orchard_install_notices)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NOTICES;COPYRIGHT;COMPONENT" "PROGRAMS;ARGS")
  set(command ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make-notices
      --own ${CMAKE_SOURCE_DIR} --own ${CMAKE_BINARY_DIR}
      --ninja ${CMAKE_MAKE_PROGRAM} --build-dir ${CMAKE_BINARY_DIR}
      --project-license ${orchard_license_name} ${orchard_license_file})
  if(orchard_deps_prefix_used)
    list(APPEND command --deps-prefix ${orchard_deps_prefix_used})
  endif()
  foreach(target IN LISTS arg_PROGRAMS)
    orchard_record_link(${target} record)
    orchard_own_include_dirs(${target} dirs)
    list(APPEND command --program ${target}=${record})
    foreach(dir IN LISTS dirs)
      list(APPEND command --include-dir ${dir})
    endforeach()
  endforeach()
  if(arg_NOTICES)
    list(APPEND command --notices ${arg_NOTICES})
  else()
    list(APPEND command --copyright ${arg_COPYRIGHT})
  endif()
  list(APPEND command ${arg_ARGS})
  set(quoted "")
  foreach(word IN LISTS command)
    string(APPEND quoted " [==[${word}]==]")
  endforeach()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(CODE "execute_process(COMMAND ${quoted} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR \"tools/make-notices failed: see above\")
endif()" ${component})
endfunction()

if(NOT CMAKE_MAKE_PROGRAM MATCHES "ninja")
  message(WARNING "the notices ask Ninja for the programs' inputs: use a preset (Ninja)")
endif()
if(DEFINED orchard_web_prefix)
  set(orchard_deps_prefix_used ${orchard_web_prefix})
elseif(DEFINED orchard_windows_prefix)
  set(orchard_deps_prefix_used ${orchard_windows_prefix})
endif()

if(EMSCRIPTEN)
  return()  # the page itself is served from build/web, not installed
endif()

set(CPACK_PACKAGE_VENDOR "orchard_44 developers")
# The program's icon in the menus (Linux) and Windows' shell: one of the pictures.
set(orchard_app_icon 사과.png)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
  install(TARGETS orchard_44 RUNTIME DESTINATION .)
  # For the person setting it up: how to start it, and where the log is.
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/windows/읽어 주세요.txt" DESTINATION .)
  install(FILES ${ORCHARD_RESEARCH_NOTE} DESTINATION .)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/orchard_44/assets/icons DESTINATION assets)
  install(FILES ${CMAKE_BINARY_DIR}/assets/fonts/BUILTIN-FONT-LICENSE.txt
          DESTINATION assets/fonts)
  # In the language of the installer's facts, which writes the notices' words too.
  orchard_install_notices(PROGRAMS orchard_44 orchard_44_progress_report
                          NOTICES ${CMAKE_BINARY_DIR}/${ORCHARD_NOTICES}
                          ARGS --words ${orchard_installer_words})
  install(FILES ${CMAKE_BINARY_DIR}/${ORCHARD_NOTICES} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${ORCHARD_WINDOWS_PACKAGE_NAME})
else()
  set(orchard_dir lib/orchard_44)
  # Debian package names take no underscore.
  set(orchard_deb_name orchard-44)
  set(orchard_doc_dir share/doc/${orchard_deb_name})
  set(orchard_maintainer "orchard_44 developers <orchard-44@example.org>")
  install(TARGETS orchard_44 RUNTIME DESTINATION ${orchard_dir})
  install(FILES ${ORCHARD_RESEARCH_NOTE} DESTINATION ${orchard_dir})
  install(FILES ${ORCHARD_RESEARCH_NOTE} DESTINATION ${orchard_doc_dir})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/orchard_44/assets/icons DESTINATION ${orchard_dir}/assets)
  install(FILES ${CMAKE_BINARY_DIR}/assets/fonts/BUILTIN-FONT-LICENSE.txt
          DESTINATION ${orchard_dir}/assets/fonts)
  # A relative link, so that it holds in any prefix (and in the package).
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ../${orchard_dir}/orchard_44 ${CMAKE_BINARY_DIR}/install-links/orchard_44 SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/orchard_44 DESTINATION games)
  # The menu entry's action "기록 보기": the report written afresh and opened.
  install(TARGETS orchard_44_progress_report RUNTIME DESTINATION ${orchard_dir})
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/orchard_44-report DESTINATION ${orchard_dir})
  file(CREATE_LINK ../${orchard_dir}/orchard_44-report ${CMAKE_BINARY_DIR}/install-links/orchard_44-report
       SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/orchard_44-report DESTINATION games)
  # The menu entry, its names from the game's catalogue (its facts program writes it).
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/orchard_44.desktop
    COMMAND orchard_44_facts --desktop-entry ${CMAKE_BINARY_DIR}/orchard_44.desktop
    DEPENDS orchard_44_facts
    COMMENT "Writing the menu entry from the game's catalogue"
    VERBATIM)
  add_custom_target(orchard_44_desktop_entry ALL DEPENDS ${CMAKE_BINARY_DIR}/orchard_44.desktop)
  install(FILES ${CMAKE_BINARY_DIR}/orchard_44.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/orchard_44/assets/icons/${orchard_app_icon}
          DESTINATION share/icons/hicolor/512x512/apps RENAME orchard_44.png)

  # Compressed as Debian wants them: gzip -9n (no name, no time stamp).
  function(orchard_install_gzipped source destination)
    cmake_path(GET source FILENAME name)
    string(MAKE_C_IDENTIFIER "${destination}" stem)
    set(out ${CMAKE_BINARY_DIR}/gzipped/${stem}/${name}.gz)
    install(CODE "file(MAKE_DIRECTORY [==[${CMAKE_BINARY_DIR}/gzipped/${stem}]==])
execute_process(COMMAND gzip -9n -c [==[${source}]==] OUTPUT_FILE [==[${out}]==]
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR [==[gzip ${source} failed]==])
endif()")
    install(FILES ${out} DESTINATION ${destination})
  endfunction()
  foreach(page orchard_44.6 orchard_44-report.6)
    orchard_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/man/${page} share/man/man6)
    orchard_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/man/ko/${page} share/man/ko/man6)
  endforeach()
  # The changelog's latest entry is this version.
  set(orchard_changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orchard_changelog})
  file(STRINGS ${orchard_changelog} orchard_changelog_top LIMIT_COUNT 1)
  if(NOT orchard_changelog_top MATCHES "^${orchard_deb_name} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its latest entry is not ${orchard_deb_name} "
                        "(${PROJECT_VERSION}): add one for this version")
  endif()
  orchard_install_gzipped(${orchard_changelog} ${orchard_doc_dir})
  # Everything the package holds, and whose it is.
  # Its paths are the package's, below /usr.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  string(REGEX REPLACE "^/" "" in_package "${CPACK_PACKAGING_INSTALL_PREFIX}/")
  orchard_install_notices(PROGRAMS orchard_44 orchard_44_progress_report
    COPYRIGHT ${CMAKE_BINARY_DIR}/packaging/copyright
    ARGS --maintainer ${orchard_maintainer}
         --installed orchard_44=${in_package}${orchard_dir}/orchard_44
         --installed orchard_44_progress_report=${in_package}${orchard_dir}/orchard_44_progress_report
         --pictures ${in_package}${orchard_dir}/assets/icons=${CMAKE_SOURCE_DIR}/orchard_44/assets/icons
         --picture ${in_package}share/icons/hicolor/512x512/apps/orchard_44.png=${orchard_app_icon})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${orchard_doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME ${orchard_deb_name})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${orchard_maintainer})
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[그림 파수꾼: before each round one target picture is shown; then everyday
objects pass one at a time, and the player presses only while the target
is showing. 20 levels; every text is Korean. A training aid: it does not
diagnose or treat any condition.]])
  # The run-time libraries, from what the program links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS fonts-noto-cjk)
  # xdg-open shows the progress report in the user's browser.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
endif()

set(CPACK_PACKAGE_NAME orchard_44)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture-watching training game for older adults (Korean)")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
