# glimwerk: the second module (require "glimwerk"), its own library file
# next to _Glimwerk, on the same platform layer and key tables. It links the
# backend _Glimwerk links, plus the screen queries and the readiness check
# that only it calls; _Glimwerk's own code paths are not part of it.

set(glimwerk_module_sources
  src/glimwerk/module.cpp
  src/glimwerk/keyboard.cpp
  src/glimwerk/text.cpp
  src/glimwerk/pointer.cpp
  src/glimwerk/held.cpp
  src/glimwerk/control.cpp)

add_library(glimwerk_module_core OBJECT ${glimwerk_module_sources})
target_include_directories(glimwerk_module_core PUBLIC src ${platform_include})
target_link_libraries(glimwerk_module_core PUBLIC glimwerk_lua_headers PRIVATE glimwerk_warnings)

add_library(glimwerk MODULE)
set_target_properties(glimwerk PROPERTIES PREFIX "" OUTPUT_NAME glimwerk)
target_link_libraries(glimwerk PRIVATE glimwerk_module_core glimwerk_warnings)

# The backend's sources, include folders and libraries, as _Glimwerk has them.
foreach(property IN ITEMS SOURCES INCLUDE_DIRECTORIES LINK_LIBRARIES)
  get_target_property(glimwerk_backend_${property} _Glimwerk ${property})
  if(NOT glimwerk_backend_${property})
    set(glimwerk_backend_${property})
  endif()
endforeach()
list(REMOVE_ITEM glimwerk_backend_LINK_LIBRARIES glimwerk_core glimwerk_warnings)
target_sources(glimwerk PRIVATE ${glimwerk_backend_SOURCES})
target_include_directories(glimwerk PRIVATE ${glimwerk_backend_INCLUDE_DIRECTORIES})
target_link_libraries(glimwerk PRIVATE ${glimwerk_backend_LINK_LIBRARIES})
# Its calls bind a missing key when they need it, so the backend binds
# nothing ahead for it (see src/platform/x11/session.cpp).
target_compile_definitions(glimwerk PRIVATE GLIMWERK_BIND_SCRIPT_KEYS=0)

if(GLIMWERK_BACKEND STREQUAL "win32")
  target_sources(glimwerk PRIVATE src/platform/win32/input_status.cpp)
  target_link_options(glimwerk PRIVATE -static-libgcc -static-libstdc++ -static $<$<CONFIG:Release,MinSizeRel>:-s>)
else()
  # Lua's symbols come from the host interpreter; the one export is the entry.
  target_link_options(glimwerk PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/src/glimwerk/exports.map)
endif()
