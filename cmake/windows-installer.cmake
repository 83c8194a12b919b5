# The Windows installer's pieces (NSIS). Included by cmake/packaging.cmake for
# the Windows build, before its install rules.
#
# One build serves the zip and the installer: the installer holds the zip's
# files as they are, with these beside them:
# - orchard_44_progress_report.exe, the Start menu's 기록 보기: with
#   --installed it writes the report afresh from the logs in the user's folder
#   and opens it in the default browser (tools/open_page_windows.cpp). A
#   windowed program: no console window opens with it.
# - the marker file that makes the installed game keep its logs in the user's
#   folder (lumen::log_place); the zip has none and keeps them beside itself.
#
# The programs carry the game's icon (orchard_app_icon, as on Linux).
#
# installer-facts.nsh: the names the installer's script shares with the game
# (its title, its registry key, the marker's name, its pages' texts), written by
# packaging/windows/installer_facts.cpp, which is compiled for and run on the
# build machine with the game's catalogue.
#
# build/windows/make-installer [--version x.y.z] [--out <file>] makes the
# installer from the zip (cpack first): by default
# build/windows/orchard_44-setup-<version>.exe. make windows runs it; the
# Wine test runs it again to make a newer version.

add_executable(orchard_44_progress_report tools/progress_report.cpp tools/open_page_windows.cpp)
target_include_directories(orchard_44_progress_report PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(orchard_44_progress_report PRIVATE orchard_44_core shell32 ole32)
orchard_warnings(orchard_44_progress_report)
orchard_windows_program(orchard_44_progress_report)

# The programs' icon (Explorer, the Start menu, 앱 및 기능, the taskbar): the
# picture the Linux menu entry shows, as an .ico, compiled in as resource 1.
enable_language(RC)
set(orchard_ico ${CMAKE_BINARY_DIR}/orchard_44.ico)
set(orchard_icon_picture ${CMAKE_SOURCE_DIR}/orchard_44/assets/icons/${orchard_app_icon})
add_custom_command(
  OUTPUT ${orchard_ico}
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/make-ico ${orchard_icon_picture} ${orchard_ico}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/make-ico ${orchard_icon_picture}
  COMMENT "Making the programs' icon"
  VERBATIM)
set(orchard_icon_rc ${CMAKE_BINARY_DIR}/orchard_44_icon.rc)
file(CONFIGURE OUTPUT ${orchard_icon_rc} CONTENT "1 ICON \"${orchard_ico}\"\n")
set_source_files_properties(${orchard_icon_rc} PROPERTIES OBJECT_DEPENDS ${orchard_ico})
target_sources(orchard_44 PRIVATE ${orchard_icon_rc})
target_sources(orchard_44_progress_report PRIVATE ${orchard_icon_rc})

find_program(ORCHARD_MAKENSIS makensis)
if(NOT ORCHARD_MAKENSIS)
  message(FATAL_ERROR "makensis is missing: Debian's nsis package (tools/install-deps)")
endif()
# The build machine's own compiler, for the facts program.
find_program(ORCHARD_HOST_CXX NAMES c++ g++ REQUIRED)

set(orchard_installer_facts ${CMAKE_BINARY_DIR}/installer-facts.nsh)
# The third-party notices' words, in the same language (tools/make-notices --words).
set(orchard_installer_words ${CMAKE_BINARY_DIR}/installer-words.json)
set(orchard_facts_source ${CMAKE_SOURCE_DIR}/packaging/windows/installer_facts.cpp)
# The game's catalogue, compiled in with it (its texts by key, over lumen's).
set(orchard_installer_texts ${CMAKE_SOURCE_DIR}/orchard_44/language.cpp
    ${CMAKE_SOURCE_DIR}/lumen/core/text_catalogue.cpp ${CMAKE_SOURCE_DIR}/lumen/core/catalogues.cpp
    ${CMAKE_SOURCE_DIR}/lumen/core/json_text.cpp)
file(GLOB orchard_installer_catalogues CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/orchard_44/texts_*.h
     ${CMAKE_SOURCE_DIR}/lumen/core/texts_*.h)
add_custom_command(
  OUTPUT ${orchard_installer_facts} ${orchard_installer_words}
  COMMAND ${ORCHARD_HOST_CXX} -std=c++20 -Wall -Wextra -Werror
          -I${CMAKE_SOURCE_DIR}/lumen -I${CMAKE_SOURCE_DIR}/orchard_44
          ${orchard_facts_source} ${orchard_installer_texts} -o ${CMAKE_BINARY_DIR}/installer_facts
  COMMAND ${CMAKE_BINARY_DIR}/installer_facts ${orchard_installer_facts} ${orchard_installer_words}
  DEPENDS ${orchard_facts_source} ${orchard_installer_texts} ${orchard_installer_catalogues}
          ${CMAKE_SOURCE_DIR}/lumen/records/log_folder.h ${CMAKE_SOURCE_DIR}/orchard_44/language.h
          ${CMAKE_SOURCE_DIR}/orchard_44/constants.h
  COMMENT "Writing the installer's facts from the game's constants and catalogue"
  VERBATIM)
add_custom_target(orchard_44_installer_facts ALL DEPENDS ${orchard_installer_facts}
                                                         ${orchard_installer_words})

set(orchard_make_installer ${CMAKE_BINARY_DIR}/make-installer)
# (FILE_PERMISSIONS after CONTENT: CMake 3.25 fails on it before.)
file(GENERATE OUTPUT ${orchard_make_installer} CONTENT "#!/bin/sh
# Made by cmake/windows-installer.cmake: the installer from this build's zip.
# make-installer [--version x.y.z] [--out <file>]
version=${PROJECT_VERSION}
out=
prev=
for arg in \"$@\"; do
  case $prev in --version) version=$arg ;; --out) out=$arg ;; esac
  prev=$arg
done
exec ${Python3_EXECUTABLE} '${CMAKE_SOURCE_DIR}/packaging/windows/make-installer' \\
  --makensis '${ORCHARD_MAKENSIS}' \\
  --script '${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi' \\
  --facts '${orchard_installer_facts}' \\
  --zip '${CMAKE_BINARY_DIR}/${ORCHARD_WINDOWS_PACKAGE_NAME}.zip' \\
  --add '$<TARGET_FILE:orchard_44_progress_report>' --strip '${CMAKE_STRIP}' \\
  --program '$<TARGET_FILE_NAME:orchard_44>' \\
  --report-tool '$<TARGET_FILE_NAME:orchard_44_progress_report>' \\
  --publisher '${CPACK_PACKAGE_VENDOR}' \\
  --version \"$version\" --out \"\${out:-${CMAKE_BINARY_DIR}/${ORCHARD_WINDOWS_SETUP_NAME}-$version.exe}\"
" FILE_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
