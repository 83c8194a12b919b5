# The Windows build (mingw-w64, CMake preset "windows"). Included by the
# top-level CMakeLists.txt before it looks for SDL2, only when MINGW is set.
#
# - Finds SDL2, SDL2_image, SDL2_ttf and FreeType built static for mingw-w64 by
#   tools/build-windows-deps (run here; with its cache present it only prints
#   the path). Set ORCHARD_WINDOWS_DEPS_PREFIX to use another prefix.
# - Links every program static, C++ runtime and winpthread included: the
#   programs need no DLL beside them, only the system's own.
# - orchard_windows_program(<target>) makes <target> a windowed application:
#   no console window opens with it (lumen::use_parent_console() still finds
#   the terminal it was started from). Its entry stays the program's own
#   main(): mingw-w64's start-up code calls it for a windowed program too, and
#   SDL needs no SDL2main on Windows (the program reads no command line).

include(${CMAKE_CURRENT_LIST_DIR}/deps_prefix.cmake)

set(ORCHARD_WINDOWS_DEPS_PREFIX "$ENV{ORCHARD_WINDOWS_DEPS_PREFIX}" CACHE PATH
    "Prefix of the mingw-w64 SDL2 libraries (empty: ask tools/build-windows-deps)")

if(ORCHARD_WINDOWS_DEPS_PREFIX)
  set(orchard_windows_prefix "${ORCHARD_WINDOWS_DEPS_PREFIX}")
else()
  orchard_deps_prefix(build-windows-deps mingw-w64 orchard_windows_prefix)
endif()
orchard_use_deps_prefix("${orchard_windows_prefix}" mingw-w64 build-windows-deps)

add_link_options(-static)

# The zip that cpack --preset windows makes, and its one top-level folder.
set(ORCHARD_WINDOWS_PACKAGE_NAME orchard_44-windows-x64)
# The installer that build/windows/make-installer makes from the zip:
# <name>-<version>.exe (cmake/windows-installer.cmake).
set(ORCHARD_WINDOWS_SETUP_NAME orchard_44-setup)

function(orchard_windows_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
