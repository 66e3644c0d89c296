# Cross-compiles quelvane.dll for 32-bit x86 Windows with Debian's mingw-w64
# (package g++-mingw-w64-i686-win32). Programs built for the tests run under
# Wine, which ctest starts for them.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUELVANE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELVANE_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUELVANE_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${QUELVANE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
