# Where Lua 5.1's headers (and, on Windows, its import library) come from.
# On Linux the module links no Lua library: the host interpreter provides the
# symbols, so the same file loads into lua5.1 and luajit.

add_library(glimwerk_lua_headers INTERFACE)

if(WIN32)
  # A user's own Lua for Windows goes here: a folder (or its include/ and
  # lib/ or bin/) with lua.h, lauxlib.h, luaconf.h and either an import
  # library (liblua51.dll.a, lua51.lib) or lua51.dll itself, which MinGW's
  # linker can link against directly. scripts/build-lua-windows fills
  # build/cache/lua-windows, the windows preset's default.
  set(GLIMWERK_LUA_DIR "" CACHE PATH "Folder with Lua 5.1 for Windows: headers and lua51.dll or its import library")
  if(NOT GLIMWERK_LUA_DIR)
    message(FATAL_ERROR "Set GLIMWERK_LUA_DIR to a folder with Lua 5.1 for Windows (scripts/build-lua-windows makes one)")
  endif()
  # Pointing at another folder means finding everything again.
  if(NOT "${GLIMWERK_LUA_DIR}" STREQUAL "${glimwerk_lua_dir_searched}")
    unset(GLIMWERK_LUA_INCLUDE_DIR CACHE)
    unset(GLIMWERK_LUA_LIBRARY CACHE)
  endif()
  set(glimwerk_lua_dir_searched "${GLIMWERK_LUA_DIR}" CACHE INTERNAL "")
  # The folder lies outside the cross toolchain's sysroot, so it is searched
  # as it is, not re-rooted.
  set(lua_search HINTS ${GLIMWERK_LUA_DIR} PATH_SUFFIXES include lib bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h ${lua_search})
  find_file(GLIMWERK_LUA_LIBRARY NAMES liblua51.dll.a liblua51.a lua51.lib lua51.dll ${lua_search})
  foreach(header lua.h lauxlib.h luaconf.h)
    if(NOT EXISTS "${GLIMWERK_LUA_INCLUDE_DIR}/${header}")
      message(FATAL_ERROR "No ${header} for Lua 5.1 in GLIMWERK_LUA_DIR=${GLIMWERK_LUA_DIR} (scripts/build-lua-windows fills build/cache/lua-windows)")
    endif()
  endforeach()
  if(NOT GLIMWERK_LUA_LIBRARY)
    message(FATAL_ERROR "No lua51.dll or import library in GLIMWERK_LUA_DIR=${GLIMWERK_LUA_DIR}")
  endif()
  add_library(glimwerk_lua_library SHARED IMPORTED)
  set_target_properties(glimwerk_lua_library PROPERTIES IMPORTED_IMPLIB ${GLIMWERK_LUA_LIBRARY})
else()
  find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h PATH_SUFFIXES lua5.1 REQUIRED)
endif()
target_include_directories(glimwerk_lua_headers INTERFACE ${GLIMWERK_LUA_INCLUDE_DIR})
