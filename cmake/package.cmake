# Installation and the Debian package. `cmake --install` puts both modules where
# Debian's Lua looks for C modules (lib/lua/5.1/ under /usr/local, or the
# multiarch lib/x86_64-linux-gnu/lua/5.1/ under /usr, which LuaJIT searches
# too), the native header under include/, and the LuaLS meta files under share/.
# CPack turns the same layout into a .deb (cpack in build/package).
if(WIN32)
  return()  # Windows users copy _Glimwerk.dll and glimwerk.dll next to lua.exe
endif()

include(GNUInstallDirs)
set(GLIMWERK_INSTALL_LUADIR "${CMAKE_INSTALL_LIBDIR}/lua/${GLIMWERK_LUA_ABI}" CACHE STRING
    "Where _Glimwerk.so and glimwerk.so go, relative to the prefix or absolute")
set(GLIMWERK_INSTALL_METADIR "${CMAKE_INSTALL_DATADIR}/lua-glimwerk/meta" CACHE STRING
    "Where the LuaLS meta files go")

install(TARGETS _Glimwerk glimwerk LIBRARY DESTINATION ${GLIMWERK_INSTALL_LUADIR})
install(FILES include/glimwerk.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES meta/_Glimwerk.lua meta/glimwerk.lua DESTINATION ${GLIMWERK_INSTALL_METADIR})

# The package installs what `cmake --install` would, under the same prefix;
# a Debian package belongs under /usr, which the package preset sets.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "The .deb installs under ${CMAKE_INSTALL_PREFIX}; configure with -DCMAKE_INSTALL_PREFIX=/usr (or the package preset) for a Debian package")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lua-glimwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Glimwerk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lua modules that move the pointer and press buttons and keys on an X server")
set(CPACK_PACKAGE_DESCRIPTION "A script that requires _Glimwerk gets a table of 20 functions; each call\n injects one input event into the X server of DISPLAY through XTest, or none.\n A script that requires glimwerk gets keys by name, hotkeys, text typed\n exactly in any layout, the wheel, the pointer in pixels, and nothing left\n held down when it ends.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
# What the module links, stated rather than guessed at packaging time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libxkbcommon0")
if(GLIMWERK_LUA_ABI STREQUAL "5.1")
  set(CPACK_DEBIAN_PACKAGE_ENHANCES "lua5.1, luajit")
else()
  set(CPACK_DEBIAN_PACKAGE_ENHANCES "lua${GLIMWERK_LUA_ABI}")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
