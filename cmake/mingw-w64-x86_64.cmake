# Cross-builds the 64-bit Windows DLL (PE32+, x86-64) on Linux with Debian's
# mingw-w64 toolchain (gcc-mingw-w64-x86-64, g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_prefix x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
