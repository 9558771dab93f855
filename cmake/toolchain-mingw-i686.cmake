# Cross build for 32-bit Windows with MinGW-w64 (the POSIX-threads flavour, so
# that std::thread and std::mutex work).
#
#   cmake --preset mingw32        or
#   cmake -S . -B build/mingw32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
#
# Executables of the build (the unit tests, test discovery) run under Wine
# through tools/windows/wine_run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VORNIMP_MINGW_TRIPLE i686-w64-mingw32 CACHE STRING "MinGW-w64 target triple")
set(VORNIMP_MINGW_FLAVOUR -posix CACHE STRING "Compiler name suffix of the MinGW-w64 flavour")

set(CMAKE_C_COMPILER ${VORNIMP_MINGW_TRIPLE}-gcc${VORNIMP_MINGW_FLAVOUR})
set(CMAKE_CXX_COMPILER ${VORNIMP_MINGW_TRIPLE}-g++${VORNIMP_MINGW_FLAVOUR})
set(CMAKE_RC_COMPILER ${VORNIMP_MINGW_TRIPLE}-windres)

# Target libraries and headers only from the MinGW sysroot (plus whatever the
# caller adds, e.g. a cross-built GoogleTest); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VORNIMP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: every DLL and executable of the
# build needs nothing beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine_run.sh --prefix=${CMAKE_BINARY_DIR}/wine-prefix)
