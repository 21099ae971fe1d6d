# Sanitizer builds (the asan and tsan presets). GLIMWERK_SANITIZE is the
# -fsanitize= list; every target of the build is instrumented, and the tests
# learn here how to run an uninstrumented interpreter with the module.

set(GLIMWERK_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")

if(GLIMWERK_SANITIZE)
  add_compile_options(-fsanitize=${GLIMWERK_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${GLIMWERK_SANITIZE})

  # lua5.1 and luajit are not instrumented, so the runtime the module needs
  # must be loaded before anything else: the compiler says which file it is.
  if(GLIMWERK_SANITIZE MATCHES "thread")
    set(runtime_name tsan)
  else()
    set(runtime_name asan)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(runtime_file libclang_rt.${runtime_name}-${CMAKE_SYSTEM_PROCESSOR}.so)
    add_link_options(-shared-libsan)
  else()
    set(runtime_file lib${runtime_name}.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_file}
                  OUTPUT_VARIABLE GLIMWERK_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${GLIMWERK_SANITIZER_RUNTIME}" OR NOT EXISTS "${GLIMWERK_SANITIZER_RUNTIME}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${runtime_file} to preload")
  endif()
endif()

# Sets <variable> to a program that runs the interpreter <variable> names with
# the sanitizer runtime preloaded; leaves it alone in a build without one.
function(glimwerk_sanitized_interpreter variable)
  if(NOT GLIMWERK_SANITIZE)
    return()
  endif()
  get_filename_component(name "${${variable}}" NAME)
  set(program "${${variable}}")
  set(runtime "${GLIMWERK_SANITIZER_RUNTIME}")
  set(suppressions "${PROJECT_SOURCE_DIR}/cmake/sanitized-interpreter.supp")
  # The interpreter's own dynamic loader, as its program header names it.
  execute_process(COMMAND ${CMAKE_READELF} --program-headers --wide "${program}"
                  OUTPUT_VARIABLE headers ERROR_QUIET)
  if(NOT headers MATCHES "Requesting program interpreter: ([^]]+)]")
    message(FATAL_ERROR "${program} names no dynamic loader")
  endif()
  set(loader "${CMAKE_MATCH_1}")
  set(wrapper "${CMAKE_BINARY_DIR}/interpreters/${name}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/sanitized-interpreter.in" "${wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(${variable} "${wrapper}" PARENT_SCOPE)
endfunction()
