# Cross-builds for 64-bit Windows with MinGW-w64 on a Linux host.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model of the compiler is used, so that std::thread and
# its relatives work; the executables are linked statically, so that no
# runtime library of the compiler has to travel beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELDA_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KELDA_MINGW_PREFIX}-gcc-posix ${KELDA_MINGW_PREFIX}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KELDA_MINGW_PREFIX}-g++-posix ${KELDA_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELDA_MINGW_PREFIX}-windres)
find_program(CMAKE_AR NAMES ${KELDA_MINGW_PREFIX}-gcc-ar-posix ${KELDA_MINGW_PREFIX}-gcc-ar)
find_program(CMAKE_RANLIB NAMES ${KELDA_MINGW_PREFIX}-gcc-ranlib-posix
             ${KELDA_MINGW_PREFIX}-gcc-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${KELDA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++, libgcc or winpthread DLL beside the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and helper programs of the build run under Wine.
find_program(KELDA_WINE NAMES wine wine64)
if(KELDA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDA_WINE})
endif()
