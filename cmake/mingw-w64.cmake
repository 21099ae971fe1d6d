# What both mingw-w64 toolchain files share: Debian's cross compilers for the
# target named by mingw_prefix (set by the including file), and a sysroot
# that headers and libraries come from, never the host.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER ${mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER ${mingw_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Programs (the build's own tools) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
