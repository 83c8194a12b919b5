# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain, POSIX
# threads flavour (g++-mingw-w64-x86-64-posix): std::thread and the rest of
# the C++ library work, with winpthread linked in statically.
# Used by the CMake preset "windows" and by tools/build-windows-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORCHARD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORCHARD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORCHARD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORCHARD_MINGW_TRIPLE}-windres)

# Headers, libraries and packages only from the Windows side (the mingw-w64
# runtime and whatever prefixes the caller adds); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORCHARD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
