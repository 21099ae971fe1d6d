# Cross-builds the 32-bit Windows DLL (PE32, i386) on Linux with Debian's
# mingw-w64 toolchain (gcc-mingw-w64-i686, g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_prefix i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
