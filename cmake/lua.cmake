# Where Lua's headers (and, on Windows, Lua 5.1's import library) come from.
# On Linux the module links no Lua library: the host interpreter provides the
# symbols, so the 5.1 build loads into lua5.1 and luajit alike.

add_library(glimwerk_lua_headers INTERFACE)

if(WIN32)
  # A user's own Lua for Windows goes here: a folder (or its include/ and
  # lib/ or bin/) with lua.h, lauxlib.h, luaconf.h and either an import
  # library (liblua51.dll.a, lua51.lib) or lua51.dll itself, which MinGW's
  # linker can link against directly. Left empty, it is Lua 5.1 of the
  # target's ABI in build/cache/lua5.1-win32 or -win64, which configure
  # builds with scripts/build-lua-windows when it is not there yet.
  set(GLIMWERK_LUA_DIR "" CACHE PATH "Folder with Lua 5.1 for Windows: headers and lua51.dll or its import library")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(lua_abi win64)
  else()
    set(lua_abi win32)
  endif()
  set(lua_dir "${GLIMWERK_LUA_DIR}")
  if(NOT lua_dir)
    set(lua_dir "${PROJECT_SOURCE_DIR}/build/cache/lua5.1-${lua_abi}")
    set(lua_build_command "${PROJECT_SOURCE_DIR}/scripts/build-lua-windows" --abi ${lua_abi} --lua lua5.1)
    # Quick when the folder is complete; else builds it (a few seconds).
    execute_process(COMMAND ${lua_build_command} RESULT_VARIABLE lua_built OUTPUT_VARIABLE lua_build_output
                    ERROR_VARIABLE lua_build_output)
    if(NOT lua_built EQUAL 0)
      list(JOIN lua_build_command " " shown)
      message(FATAL_ERROR "${lua_build_output}\nCould not build Lua 5.1 for ${lua_abi} into ${lua_dir}. "
                          "Run scripts/install-windows-deps (toolchains and the deb-src entry), then ${shown}, "
                          "or set GLIMWERK_LUA_DIR to your own Lua 5.1 for Windows.")
    endif()
  endif()
  # Pointing at another folder means finding everything again.
  if(NOT "${lua_dir}" STREQUAL "${glimwerk_lua_dir_searched}")
    unset(GLIMWERK_LUA_INCLUDE_DIR CACHE)
    unset(GLIMWERK_LUA_LIBRARY CACHE)
  endif()
  set(glimwerk_lua_dir_searched "${lua_dir}" CACHE INTERNAL "")
  # The folder lies outside the cross toolchain's sysroot, so it is searched
  # as it is, not re-rooted.
  set(lua_search HINTS ${lua_dir} PATH_SUFFIXES include lib bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h ${lua_search})
  find_file(GLIMWERK_LUA_LIBRARY NAMES liblua51.dll.a liblua51.a lua51.lib lua51.dll ${lua_search})
  foreach(header lua.h lauxlib.h luaconf.h)
    if(NOT EXISTS "${GLIMWERK_LUA_INCLUDE_DIR}/${header}")
      message(FATAL_ERROR "No ${header} for Lua 5.1 in ${lua_dir}")
    endif()
  endforeach()
  if(NOT GLIMWERK_LUA_LIBRARY)
    message(FATAL_ERROR "No lua51.dll or import library in ${lua_dir}")
  endif()
  add_library(glimwerk_lua_library SHARED IMPORTED)
  set_target_properties(glimwerk_lua_library PROPERTIES IMPORTED_IMPLIB ${GLIMWERK_LUA_LIBRARY})
else()
  # Which Lua's headers: Debian's liblua5.X-dev or libluajit-5.1-dev, found
  # through pkg-config (the headers only). A 5.1 build also loads into LuaJIT.
  # GLIMWERK_LUA_INCLUDE_DIR, when given (LuaRocks passes its own), wins.
  set(GLIMWERK_LUA 5.1 CACHE STRING "Lua to build for: 5.1, luajit, 5.2, 5.3 or 5.4")
  set_property(CACHE GLIMWERK_LUA PROPERTY STRINGS 5.1 luajit 5.2 5.3 5.4)
  # One row per choice: pkg-config name, header folder, LUA_VERSION_NUM.
  set(lua_5.1 lua5.1 lua5.1 501)
  set(lua_luajit luajit luajit-2.1 501)
  set(lua_5.2 lua5.2 lua5.2 502)
  set(lua_5.3 lua5.3 lua5.3 503)
  set(lua_5.4 lua5.4 lua5.4 504)
  if(NOT DEFINED lua_${GLIMWERK_LUA})
    message(FATAL_ERROR "GLIMWERK_LUA='${GLIMWERK_LUA}': choose 5.1, luajit, 5.2, 5.3 or 5.4")
  endif()
  list(GET lua_${GLIMWERK_LUA} 0 GLIMWERK_LUA_PKG)
  list(GET lua_${GLIMWERK_LUA} 1 lua_suffix)
  list(GET lua_${GLIMWERK_LUA} 2 lua_version_wanted)
  # A folder given by hand is taken as it is; one found here is found again
  # when the choice changes.
  if(GLIMWERK_LUA_INCLUDE_DIR AND NOT GLIMWERK_LUA_INCLUDE_DIR STREQUAL "${glimwerk_lua_found}")
    set(lua_given TRUE)
  else()
    set(lua_given FALSE)
    if(NOT "${GLIMWERK_LUA}" STREQUAL "${glimwerk_lua_searched}")
      unset(GLIMWERK_LUA_INCLUDE_DIR CACHE)
    endif()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(glimwerk_lua_pc QUIET ${GLIMWERK_LUA_PKG})
    endif()
    find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h HINTS ${glimwerk_lua_pc_INCLUDE_DIRS} PATH_SUFFIXES ${lua_suffix} REQUIRED)
    set(glimwerk_lua_found "${GLIMWERK_LUA_INCLUDE_DIR}" CACHE INTERNAL "")
    set(glimwerk_lua_searched "${GLIMWERK_LUA}" CACHE INTERNAL "")
  endif()
  file(STRINGS "${GLIMWERK_LUA_INCLUDE_DIR}/lua.h" lua_version_line REGEX "^#define[ \t]+LUA_VERSION_NUM[ \t]")
  string(REGEX MATCH "[0-9]+" GLIMWERK_LUA_VERSION_NUM "${lua_version_line}")
  if(NOT lua_given AND NOT GLIMWERK_LUA_VERSION_NUM STREQUAL lua_version_wanted)
    message(FATAL_ERROR "${GLIMWERK_LUA_INCLUDE_DIR}/lua.h is Lua ${GLIMWERK_LUA_VERSION_NUM}, not GLIMWERK_LUA=${GLIMWERK_LUA}")
  endif()
  # 501 -> 5.1: the folder name Lua's package.cpath uses (lib/lua/5.1/).
  math(EXPR lua_major "${GLIMWERK_LUA_VERSION_NUM} / 100")
  math(EXPR lua_minor "${GLIMWERK_LUA_VERSION_NUM} % 100")
  set(GLIMWERK_LUA_ABI ${lua_major}.${lua_minor})
  # The interpreters of that ABI, which the tests load the module into, and
  # the pkg-config name of the library a test program embeds (GLIMWERK_LUA_PKG).
  if(GLIMWERK_LUA_ABI STREQUAL "5.1")
    set(GLIMWERK_LUA_INTERPRETERS lua5.1 luajit)
  else()
    set(GLIMWERK_LUA_INTERPRETERS lua${GLIMWERK_LUA_ABI})
    set(GLIMWERK_LUA_PKG lua${GLIMWERK_LUA_ABI})
  endif()
  # The compiler checks that these are the headers it really includes.
  target_compile_definitions(glimwerk_lua_headers INTERFACE GLIMWERK_LUA_VERSION_NUM=${GLIMWERK_LUA_VERSION_NUM})
endif()
target_include_directories(glimwerk_lua_headers INTERFACE ${GLIMWERK_LUA_INCLUDE_DIR})
