# Cross-builds the 32-bit Windows DLL on Linux with Debian's mingw-w64
# toolchain (gcc-mingw-w64-i686, g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(mingw_prefix i686-w64-mingw32)
find_program(CMAKE_C_COMPILER ${mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER ${mingw_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Headers and libraries come from the mingw-w64 sysroot, never from the host;
# programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
