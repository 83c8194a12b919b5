# orchard_deps_prefix(<script> <what> <out_var>): the prefix of libraries built
# for another target by tools/<script>, which builds them once and prints the
# prefix on its last line. Asked at every configure, so that new Debian
# versions of the libraries are picked up. The prefix goes first in the
# package search paths.
function(orchard_deps_prefix script what out_var)
  execute_process(
    COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/${script}"
    OUTPUT_VARIABLE out
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tools/${script} failed (${rc})")
  endif()
  string(STRIP "${out}" out)
  string(REGEX REPLACE "^.*\n" "" prefix "${out}")
  set(${out_var} "${prefix}" PARENT_SCOPE)
endfunction()

function(orchard_use_deps_prefix prefix what script)
  if(NOT EXISTS "${prefix}/lib/cmake/SDL2")
    message(FATAL_ERROR "no SDL2 for ${what} in '${prefix}' (run tools/${script})")
  endif()
  if(NOT EXISTS "${prefix}/include/zlib.h" OR NOT EXISTS "${prefix}/lib/libz.a")
    message(FATAL_ERROR "no zlib for ${what} in '${prefix}' (run tools/${script})")
  endif()
  message(STATUS "${what} libraries: ${prefix}")
  # A new prefix (new versions, a new recipe) beside the one a build tree
  # used before: what the package searches found there is forgotten, so that
  # no library of it is mixed with those of the new one.
  get_filename_component(root "${prefix}" DIRECTORY)
  get_filename_component(root "${root}" DIRECTORY)
  get_property(entries DIRECTORY PROPERTY CACHE_VARIABLES)
  foreach(entry IN LISTS entries)
    get_property(type CACHE ${entry} PROPERTY TYPE)
    string(FIND "$CACHE{${entry}}" "${root}/" in_root)
    string(FIND "$CACHE{${entry}}/" "${prefix}/" in_prefix)
    if(NOT type STREQUAL "INTERNAL" AND in_root EQUAL 0 AND NOT in_prefix EQUAL 0)
      message(STATUS "forgetting ${entry}: $CACHE{${entry}}")
      unset(${entry} CACHE)
    endif()
  endforeach()
  # Cross toolchain files search for packages only below CMAKE_FIND_ROOT_PATH.
  list(PREPEND CMAKE_FIND_ROOT_PATH "${prefix}")
  list(PREPEND CMAKE_PREFIX_PATH "${prefix}")
  set(CMAKE_FIND_ROOT_PATH "${CMAKE_FIND_ROOT_PATH}" PARENT_SCOPE)
  set(CMAKE_PREFIX_PATH "${CMAKE_PREFIX_PATH}" PARENT_SCOPE)
endfunction()
