# Helpers shared by every folder's CMakeLists.

set(TQ_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Compiler cache, linker and debug info for every target of the build.
function(tq_setup_toolchain)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    # ccache hashes the paths below the source root relative to the build folder, and the build
    # folder's own path is mapped out of the debug info below, so a clone at another path hits
    # what a clone elsewhere compiled. The sloppiness lets it cache files built with a
    # precompiled header.
    set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_SLOPPINESS=pch_defines,time_macros)
    # With clang's precompiled headers (tq_add_pch) the cache reads the compiler's dependency list
    # instead of preprocessing: clang cannot preprocess a file that uses a header precompiled from
    # standard input. The precompiled file itself is hashed all the same.
    tq_pch_enabled(pch)
    if(pch)
      list(APPEND launcher CCACHE_DEPEND=1)
    endif()
    list(APPEND launcher ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  endif()
  # Debug info names the sources relative to the build folder, and the build folder by its path
  # from the source root: a debugger started at the source root or in the build folder finds the
  # sources of the clone it runs in, whichever clone filled the cache.
  file(RELATIVE_PATH build_folder ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(build_folder STREQUAL "")
    set(build_folder .)
  endif()
  add_compile_options(-fdebug-prefix-map=${PROJECT_BINARY_DIR}=${build_folder})
  # Debug info stays in .dwo files beside the objects: the linker no longer copies it.
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
  # lld links the large sanitizer programs several times faster than the default linker.
  find_program(TQ_LLD ld.lld)
  if(TQ_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endfunction()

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
  set(TQ_SANITIZE_FLAGS ${flags} PARENT_SCOPE)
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
  tq_use_pch(${name} standard)
  # Clang checks the lock annotations of engine/core/thread_annotations.h; a broken rule fails
  # the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -Wthread-safety -Werror=thread-safety)
  endif()
  # Resource classes register themselves from static initialisers and are often named only by
  # data files; every program takes all of the library's objects so that none is left out.
  target_link_options(${name} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${name}>,--no-whole-archive")
endfunction()

# Clang's debug builds parse the headers most files include once, into a precompiled header per
# set of flags: the standard headers and GoogleTest took half of the compile time of the sanitizer
# build, parsed again in every file. CMake's own precompiled headers name the build folder inside the file,
# which the compiler cache hashes into every object, so a clone at another path would miss it;
# make_pch.sh makes a file without paths. Other compilers and builds parse the headers as before.
set(TQ_PCH_DIR ${PROJECT_BINARY_DIR}/pch)
function(tq_pch_enabled out)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT TQ_FUZZ)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# tq_add_pch(<name> HEADERS <files...> FLAGS <flags...>): the precompiled header <name> of the
# headers of cmake/pch, for files compiled with the build's flags plus FLAGS; a flag that changes
# a predefined macro (such as -O0) must be given, or clang refuses the file.
function(tq_add_pch name)
  tq_pch_enabled(enabled)
  if(NOT enabled)
    return()
  endif()
  cmake_parse_arguments(A "" "" "HEADERS;FLAGS" ${ARGN})
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_DEBUG}")
  # A time trace would be written into the root folder, where the header is compiled.
  list(FILTER flags EXCLUDE REGEX "^-ftime-trace")
  set(out ${TQ_PCH_DIR}/${name}.pch)
  list(TRANSFORM A_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/cmake/pch/)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TQ_PCH_DIR}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/pch/make_pch.sh ${out} ${A_HEADERS} --
      ${CMAKE_CXX_COMPILER} ${flags} ${TQ_SANITIZE_FLAGS} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} ${A_FLAGS}
    DEPENDS ${A_HEADERS} ${PROJECT_SOURCE_DIR}/cmake/pch/make_pch.sh
    COMMENT "Precompiling the ${name} headers" VERBATIM)
  add_custom_target(tq_pch_${name} DEPENDS ${out})
endfunction()

# Compiles the target's sources with the precompiled header <name>, where tq_add_pch made one.
function(tq_use_pch target name)
  if(NOT TARGET tq_pch_${name})
    return()
  endif()
  set(pch ${TQ_PCH_DIR}/${name}.pch)
  target_compile_options(${target} PRIVATE "SHELL:-include-pch ${pch}")
  add_dependencies(${target} tq_pch_${name})
  # The compiler's dependency list names the headers, not the precompiled file itself.
  get_target_property(srcs ${target} SOURCES)
  set_property(SOURCE ${srcs} APPEND PROPERTY OBJECT_DEPENDS ${pch})
endfunction()
