# Helpers shared by every folder's CMakeLists.

set(TQ_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

function(tq_setup_sanitizers)
  if(TQ_SANITIZE STREQUAL "address")
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  elseif(TQ_SANITIZE STREQUAL "thread")
    set(flags -fsanitize=thread -fno-omit-frame-pointer)
  elseif(NOT TQ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TQ_SANITIZE must be empty, 'address' or 'thread'")
  endif()
  if(flags)
    add_compile_options(${flags})
    add_link_options(${flags})
  endif()
  # Coverage for the fuzzer's guidance in every library, not only in the fuzz target itself.
  if(TQ_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endfunction()

# The library of a source folder: every .cpp file of the folder, named after the folder
# (engine/core -> engine_core). DEPS are linked publicly.
function(tq_library)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_compile_options(${name} PRIVATE ${TQ_WARNINGS})
  # Resource classes register themselves from static initialisers and are often named only by
  # data files; every program takes all of the library's objects so that none is left out.
  target_link_options(${name} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${name}>,--no-whole-archive")
endfunction()
