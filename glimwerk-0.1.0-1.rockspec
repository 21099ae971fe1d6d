-- LuaRocks: `luarocks make` in this folder builds _Glimwerk.so and
-- glimwerk.so with CMake and installs them into the tree's lib/lua/5.x/, with
-- the LuaLS meta files and the native header kept in the rock's own folder
-- (luarocks show glimwerk).
rockspec_format = "3.0"
package = "glimwerk"
version = "0.1.0-1"
source = {
  -- Built from a checkout with `luarocks make`; there is no download.
  url = "git+file://.",
}
description = {
  summary = "Moves the pointer and presses buttons and keys on an X server, from Lua",
  detailed = [[
require "_Glimwerk" gives a table of 20 functions: absolute and relative
pointer moves, the three mouse buttons, the key of a printable character,
Alt and Control. Each call injects one input event at once through the X
server's XTest extension (or nothing), returns nothing and keeps no state.
require "glimwerk" gives keys by name and hotkeys, UTF-8 text typed exactly
whatever the keyboard layout, the mouse buttons and wheel, the pointer in
pixels, sleep, and releases what a script held when it ends.
]],
}
dependencies = {
  "lua >= 5.1, < 5.5",
}
-- Debian 12: libxcb1-dev libxcb-xtest0-dev libxcb-randr0-dev libxkbcommon-dev x11proto-dev
external_dependencies = {
  XCB = {header = "xcb/xcb.h"},
  XCB_XTEST = {header = "xcb/xtest.h"},
  XCB_RANDR = {header = "xcb/randr.h"},
  XKBCOMMON = {header = "xkbcommon/xkbcommon.h"},
}
build = {
  type = "cmake",
  variables = {
    CMAKE_BUILD_TYPE = "Release",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    BUILD_TESTING = "OFF",
    GLIMWERK_LUA_INCLUDE_DIR = "$(LUA_INCDIR)",
    GLIMWERK_INSTALL_LUADIR = "$(LIBDIR)",
    GLIMWERK_INSTALL_METADIR = "$(PREFIX)/meta",
  },
}
