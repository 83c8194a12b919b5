# lumen_add_builtin_font(TARGET <target> SOURCES <file>... [FONT <ttf> LICENSE <file>]
#                        [LICENSE_OUT <file>])
#
# Compiles into <target> a subset of a TrueType font holding printable ASCII and
# every other character that occurs in the given UTF-8 source files and in the
# series' own catalogues (lumen/core/texts_*.h); the bytes
# are reached through lumen::builtin_font_data() (lumen/media/builtin_font.h).
# The font defaults to Debian's fonts-nanum NanumGothic Bold. Its licence goes
# to LICENSE_OUT, by default ${CMAKE_BINARY_DIR}/licenses/<target>/BUILTIN-FONT-LICENSE.txt.
# Relative SOURCES are taken from the calling directory. FONT and LICENSE go
# together (LICENSE: a plain text file or a Debian copyright file).
# Call it once per game target: a program links the built-in font of one game.

function(lumen_add_builtin_font)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;FONT;LICENSE;LICENSE_OUT" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumen_add_builtin_font: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET OR NOT TARGET "${arg_TARGET}")
    message(FATAL_ERROR "lumen_add_builtin_font: TARGET must name an existing target")
  endif()
  get_property(done TARGET "${arg_TARGET}" PROPERTY LUMEN_BUILTIN_FONT)
  if(done)
    message(FATAL_ERROR "lumen_add_builtin_font: already used for target ${arg_TARGET}; "
                        "call it once per game target")
  endif()
  set_property(TARGET "${arg_TARGET}" PROPERTY LUMEN_BUILTIN_FONT ON)
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "lumen_add_builtin_font: SOURCES is empty")
  endif()
  if(NOT arg_FONT)
    set(arg_FONT "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf")
    if(NOT arg_LICENSE)
      set(arg_LICENSE "/usr/share/doc/fonts-nanum/copyright")
    endif()
  elseif(NOT arg_LICENSE)
    message(FATAL_ERROR "lumen_add_builtin_font: FONT needs LICENSE as well")
  endif()
  foreach(file IN ITEMS "${arg_FONT}" "${arg_LICENSE}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "lumen_add_builtin_font: ${file} is missing "
                          "(Debian: install fonts-nanum; see tools/debian-packages.txt)")
    endif()
  endforeach()

  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../tools/make-builtin-font.py")
  cmake_path(NORMAL_PATH script)
  set(header_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  cmake_path(NORMAL_PATH header_dir)
  set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/${arg_TARGET}/builtin_font_data.cpp")
  set(out_license "${arg_LICENSE_OUT}")
  if(NOT out_license)
    set(out_license "${CMAKE_BINARY_DIR}/licenses/${arg_TARGET}/BUILTIN-FONT-LICENSE.txt")
  endif()

  # The series' texts a game shows beside its own.
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../core/texts_*.h")
  foreach(src IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND sources "${src}")
  endforeach()

  # The script only rewrites its outputs when they change; with Ninja (restat)
  # an edit that brings no new character recompiles nothing.
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_license}"
    COMMAND "${Python3_EXECUTABLE}" "${script}"
            --font "${arg_FONT}"
            --license "${arg_LICENSE}"
            --out-cpp "${out_cpp}"
            --out-license "${out_license}"
            ${sources}
    DEPENDS "${script}" "${arg_FONT}" "${arg_LICENSE}" ${sources}
    COMMENT "Making the built-in font for ${arg_TARGET}"
    VERBATIM)

  target_sources("${arg_TARGET}" PRIVATE "${out_cpp}")
  target_include_directories("${arg_TARGET}" PRIVATE "${header_dir}")
  target_compile_features("${arg_TARGET}" PRIVATE cxx_std_20)
endfunction()
