# Cross-compiling the Windows program on Debian with mingw-w64:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix-threads variant of the compiler, so that the standard library's
# threads and mutexes (which GoogleTest may use) are there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BIGSUB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BIGSUB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BIGSUB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BIGSUB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BIGSUB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: the program runs on a bare Windows with no DLL of ours
# or of the compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

