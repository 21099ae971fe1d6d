# Where Lua 5.1's headers (and, on Windows, its import library) come from.
# On Linux the module links no Lua library: the host interpreter provides the
# symbols, so the same file loads into lua5.1 and luajit.

add_library(glimwerk_lua_headers INTERFACE)

if(WIN32)
  set(GLIMWERK_LUA_DIR "" CACHE PATH "Folder with Lua 5.1 for Windows: lua.h, lauxlib.h, luaconf.h and lua51.dll")
  find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h HINTS ${GLIMWERK_LUA_DIR} ${GLIMWERK_LUA_DIR}/include NO_DEFAULT_PATH REQUIRED)
  find_file(GLIMWERK_LUA51_DLL lua51.dll HINTS ${GLIMWERK_LUA_DIR} ${GLIMWERK_LUA_DIR}/bin NO_DEFAULT_PATH REQUIRED)
  add_library(glimwerk_lua_library SHARED IMPORTED)
  # MinGW's linker links straight against a DLL; no import library needed.
  set_target_properties(glimwerk_lua_library PROPERTIES IMPORTED_IMPLIB ${GLIMWERK_LUA51_DLL})
else()
  find_path(GLIMWERK_LUA_INCLUDE_DIR lua.h PATH_SUFFIXES lua5.1 REQUIRED)
endif()
target_include_directories(glimwerk_lua_headers INTERFACE ${GLIMWERK_LUA_INCLUDE_DIR})
