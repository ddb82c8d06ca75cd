# Helpers that turn a folder of sources into a library, its tests and its fuzz targets.
#
#   tw_library(<target> INCLUDE_ROOT <dir> [NO_TESTS] [NO_FUZZ] [DEPS ...] [TEST_DEPS ...])
#
# Sources are the folder's *.cpp files (not recursive) except *_test.cpp and
# *_fuzz.cpp. Tests (*_test.cpp) become <target>_test, run by ctest; each
# *_fuzz.cpp becomes fuzz_<name> when TW_FUZZ is on and is registered as a
# short ctest run. A folder without sources becomes an INTERFACE library.
# NO_TESTS and NO_FUZZ leave the folder's tests or fuzz targets to the caller
# (several folders' tests in one program, a fuzz target taking only some
# sources).

set(TW_FUZZ_SECONDS 4 CACHE STRING "Seconds each fuzz target runs under ctest")

function(tw_library target)
  cmake_parse_arguments(A "NO_TESTS;NO_FUZZ" "INCLUDE_ROOT" "DEPS;TEST_DEPS;SOURCES" ${ARGN})
  if(NOT A_INCLUDE_ROOT)
    message(FATAL_ERROR "tw_library(${target}): INCLUDE_ROOT is required")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz|seeds)\\.cpp$")
  list(APPEND srcs ${A_SOURCES})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${A_INCLUDE_ROOT})
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${A_INCLUDE_ROOT})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests AND TW_TESTS AND NOT TW_FUZZ AND NOT A_NO_TESTS)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${A_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  if(fuzzers AND TW_FUZZ AND NOT A_NO_FUZZ)
    foreach(f ${fuzzers})
      tw_fuzz_target(${f} ${target} ${A_TEST_DEPS})
    endforeach()
    tw_fuzz_unreached_plain("${srcs}" "${fuzzers}")
  endif()
endfunction()

# tw_fuzz_unreached_plain(<sources> <fuzz sources>): in the fuzz build, the
# library's sources that none of its fuzz targets reaches are compiled
# without optimisation or debug information: the linker takes from the
# library only what the targets call, and optimising the rest with the
# sanitizers on cost minutes. The fuzz sources are reached; a reached file
# reaches the headers of the folder it includes; a source is reached with
# the header of its own name or, when it has none, with any header of the
# folder it includes (a header implemented by several sources). A source
# missed here still links and works, only unoptimised. The sources are marked
# (TW_FUZZ_PLAIN) and tw_fuzz_plain_batches gives them their flags once every
# folder has set its own source properties.
function(tw_fuzz_unreached_plain sources fuzzers)
  # Each source's folder headers, read once (a source generated at build
  # time is not there yet and includes none).
  foreach(src ${sources})
    if(NOT EXISTS ${src})
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(base ${src} NAME_WE)
    if(NOT EXISTS ${dir}/${base}.hpp AND NOT EXISTS ${dir}/${base}.h)
      _tw_folder_headers(${src} headers)
      set(implements_${base} ${headers})
    endif()
  endforeach()
  set(queue ${fuzzers})
  set(seen)
  set(reached)
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    _tw_folder_headers(${file} headers)
    foreach(header ${headers})
      list(APPEND queue ${header})
      get_filename_component(dir ${header} DIRECTORY)
      get_filename_component(base ${header} NAME_WE)
      if(${dir}/${base}.cpp IN_LIST sources)
        list(APPEND queue ${dir}/${base}.cpp)
        list(APPEND reached ${dir}/${base}.cpp)
      endif()
      foreach(src ${sources})
        get_filename_component(src_base ${src} NAME_WE)
        if(header IN_LIST implements_${src_base})
          list(APPEND queue ${src})
          list(APPEND reached ${src})
        endif()
      endforeach()
    endforeach()
  endwhile()
  foreach(src ${sources})
    if(NOT src IN_LIST reached)
      set_property(SOURCE ${src} PROPERTY TW_FUZZ_PLAIN ON)
    endif()
  endforeach()
endfunction()

# tw_fuzz_plain_batches(<dir>): in the fuzz build, the marked sources of
# every library under <dir> compile without the sanitizers' checks or
# coverage (the fuzz targets never call them; a wrongly marked one still
# links and runs, only unchecked: code built without the checks may call and
# be called by checked code), in unity batches of their own: a source with a
# compile option of its own leaves the unity batches, and alone each one read
# all its headers again (twelve of them took 29 s alone and 11.5 s in one
# batch). Without the checks they compiled in 70 % of the time. A source with
# other properties of its own (options, definitions, include folders) keeps
# them and compiles alone. Every other batch of the libraries starts from the
# fuzz targets' precompiled header (tw_fuzz_headers), which took a quarter off
# their compile; a source with compile options of its own (the emulator's
# span fillers: other instruction sets, other checks) goes without, as the
# compiler would refuse the header there. The emulator's libraries read
# none of the header's own files and go without. The plain batches start
# from the same headers precompiled with their own flags
# (tw_fuzz_plain_headers, which the seeds program shares).
function(tw_fuzz_plain_batches dir)
  tw_targets_under(targets ${dir})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(target_dir ${t} SOURCE_DIR)
    set(batchable)
    foreach(src ${sources})
      get_source_file_property(plain ${src} TARGET_DIRECTORY ${t} TW_FUZZ_PLAIN)
      if(NOT plain)
        continue()
      endif()
      set(own)
      foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION GENERATED)
        get_source_file_property(v ${src} TARGET_DIRECTORY ${t} ${p})
        if(v)
          set(own ON)
        endif()
      endforeach()
      if(own OR NOT TW_UNITY)
        set_property(SOURCE ${src} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS ${TW_FUZZ_PLAIN_OPTIONS})
      else()
        if(NOT IS_ABSOLUTE ${src})
          set(src ${target_dir}/${src})
        endif()
        list(APPEND batchable ${src})
      endif()
    endforeach()
    set(batch_number 0)
    while(batchable)
      set(text "// Generated by cmake/TwTargets.cmake: sources no fuzz target reaches.\n")
      set(count 0)
      while(batchable AND count LESS TW_UNITY_BATCH)
        list(POP_FRONT batchable src)
        string(APPEND text "#include \"${src}\"\n")
        set_property(SOURCE ${src} TARGET_DIRECTORY ${t} PROPERTY HEADER_FILE_ONLY ON)
        math(EXPR count "${count} + 1")
      endwhile()
      get_target_property(binary_dir ${t} BINARY_DIR)
      set(batch ${binary_dir}/CMakeFiles/${t}.dir/plain_${batch_number}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
      target_sources(${t} PRIVATE ${batch})
      set_property(SOURCE ${batch} TARGET_DIRECTORY ${t} PROPERTY COMPILE_OPTIONS ${TW_FUZZ_PLAIN_OPTIONS})
      set_property(SOURCE ${batch} TARGET_DIRECTORY ${t} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      _tw_fuzz_plain_headers(pch)
      set_property(SOURCE ${batch} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS
        -Winvalid-pch -include-pch ${pch}.pch)
      set_property(SOURCE ${batch} TARGET_DIRECTORY ${t} PROPERTY OBJECT_DEPENDS ${pch}.pch)
      add_dependencies(${t} tw_fuzz_plain_headers)
      _tw_cache_with_precompiled_headers(${t})
      math(EXPR batch_number "${batch_number} + 1")
    endwhile()
    string(FIND "${target_dir}/" "${PROJECT_SOURCE_DIR}/emulator/" in_emulator)
    if(NOT in_emulator EQUAL 0)
      _tw_fuzz_shared_headers(${t})
    endif()
    _tw_own_options_skip_headers(${t})
  endforeach()
endfunction()
set(TW_FUZZ_PLAIN_OPTIONS -O0 -g0 -fno-sanitize=all)

# _tw_fuzz_plain_headers(<var>): <var> is the precompiled header of the
# fuzz targets' shared headers made with TW_FUZZ_PLAIN_OPTIONS (the path
# without .pch, as the compiler's -include takes it).
function(_tw_fuzz_plain_headers var)
  if(NOT TARGET tw_fuzz_plain_headers)
    _tw_shared_header_target(tw_fuzz_plain_headers "the unchecked fuzz-build sources" ${TW_FUZZ_PLAIN_OPTIONS})
    set_property(GLOBAL PROPERTY TW_FUZZ_PLAIN_HEADERS_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_property(dir GLOBAL PROPERTY TW_FUZZ_PLAIN_HEADERS_DIR)
  set(${var} ${dir}/CMakeFiles/tw_fuzz_plain_headers.dir/cmake_pch.hxx PARENT_SCOPE)
endfunction()

# tw_targets_under(<var> <dir>): the targets defined in <dir> and the folders
# below it.
function(tw_targets_under var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tw_targets_under(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# The headers of `file`'s own folder that it includes (by base name, so a
# path from the include root matches too).
function(_tw_folder_headers file out)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(found)
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    get_filename_component(base ${header} NAME_WE)
    get_filename_component(ext ${header} EXT)
    if(EXISTS ${dir}/${base}${ext} AND NOT ext STREQUAL ".cpp")
      list(APPEND found ${dir}/${base}${ext})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tw_fuzz_target(<source> <libs>...): fuzz_<name> from <name>_fuzz.cpp, built by
# `fuzz_all` and run for TW_FUZZ_SECONDS under ctest (label "fuzz") on the
# corpus folder corpus_<name>. When <name>_seeds.cpp sits beside the source
# (it files its writer with TW_FUZZ_SEEDS(<name>), tools/fuzz-seeds), it is
# compiled into the one program fuzz_seeds, linked with the libraries of
# every target that has seeds and the shared test builders, and
# `fuzz_seeds <name> <folder>` fills that folder first, as the run's
# fixture; otherwise the folder starts empty. One program compiles in unity
# batches and links once, where a program per target compiled and linked
# the heavy builder headers a hundred times.
function(tw_fuzz_target source)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  _tw_fuzz_shared_headers(fuzz_${name})
  add_dependencies(fuzz_all fuzz_${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1
            $<TARGET_FILE:fuzz_${name}> -max_total_time=${TW_FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=0 ${corpus})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED corpus_${name})
  set(seeds ${dir}/${name}_seeds.cpp)
  if(EXISTS ${seeds})
    file(STRINGS ${seeds} files_seeds REGEX "^TW_FUZZ_SEEDS(_SAME_AS)?\\(${name}[,)]")
    if(NOT files_seeds)
      message(FATAL_ERROR "${seeds} must file its seeds as TW_FUZZ_SEEDS(${name}) or TW_FUZZ_SEEDS_SAME_AS(${name}, <other>)")
    endif()
    if(NOT TARGET fuzz_seeds)
      add_executable(fuzz_seeds ${PROJECT_SOURCE_DIR}/tools/fuzz-seeds/fuzz_seeds_main.cpp)
      target_include_directories(fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tools/fuzz-seeds)
      target_link_libraries(fuzz_seeds PRIVATE tw_core_testing)
      set_target_properties(fuzz_seeds PROPERTIES UNITY_BUILD ${TW_UNITY}
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
      add_dependencies(fuzz_all fuzz_seeds)
      # The program only writes seed files: its own code needs neither the
      # checks nor coverage nor optimisation, which were most of its compile
      # time. It takes the libraries as the fuzz targets do. Its flags differ
      # from the targets', and are those of the library sources no target
      # reaches, so it starts from their precompiled header.
      target_compile_options(fuzz_seeds PRIVATE ${TW_FUZZ_PLAIN_OPTIONS})
      _tw_fuzz_plain_headers(pch)
      target_precompile_headers(fuzz_seeds REUSE_FROM tw_fuzz_plain_headers)
      _tw_cache_with_precompiled_headers(fuzz_seeds)
    endif()
    target_sources(fuzz_seeds PRIVATE ${seeds})
    target_link_libraries(fuzz_seeds PRIVATE ${ARGN})
    add_test(NAME fuzz_${name}_corpus COMMAND $<TARGET_FILE:fuzz_seeds> ${name} ${corpus})
  else()
    add_test(NAME fuzz_${name}_corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus})
  endif()
  set_tests_properties(fuzz_${name}_corpus PROPERTIES FIXTURES_SETUP corpus_${name})
endfunction()

# The headers most library sources and fuzz targets' own files include
# (directly or through the library headers they include): parsing them was
# most of each fuzz target's compile. They are precompiled once per flag set
# (tw_fuzz_headers, tw_library_headers) and the files start from that
# header; their own includes of them then cost nothing.
set(TW_SHARED_HEADERS
  <algorithm> <array> <bit> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <expected> <filesystem>
  <functional> <iterator> <limits> <locale> <map> <memory> <optional> <set> <span> <sstream> <string>
  <string_view> <system_error> <tuple> <unordered_map> <utility> <variant> <vector> <fmt/format.h>
  ${PROJECT_SOURCE_DIR}/app/tw-core/bytes/bytes.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/error/core_error.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/error/edit_error.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/json/fields.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/json/reader.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/json/record.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/json/value.hpp
  ${PROJECT_SOURCE_DIR}/app/tw-core/json/writer.hpp)

# _tw_shared_header_target(<name> <users> <options>...): the object library
# <name> that precompiles TW_SHARED_HEADERS with <options>. It takes
# the libraries' include root and {fmt}, not the libraries themselves: they
# start from these headers too.
function(_tw_shared_header_target name users)
  set(src ${PROJECT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Builds the precompiled header ${users} share.\n")
  add_library(${name} OBJECT ${src})
  find_package(fmt REQUIRED)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${name} PRIVATE fmt::fmt)
  target_precompile_headers(${name} PRIVATE ${TW_SHARED_HEADERS})
  target_compile_options(${name} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # No time stamps in the header, so the compiler cache can keep it and
    # the files compiled with it.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  _tw_cache_with_precompiled_headers(${name})
endfunction()

function(_tw_fuzz_shared_headers target)
  if(NOT TARGET tw_fuzz_headers)
    _tw_shared_header_target(tw_fuzz_headers "the fuzz targets")
  endif()
  target_precompile_headers(${target} REUSE_FROM tw_fuzz_headers)
  _tw_cache_with_precompiled_headers(${target})
endfunction()

# tw_library_headers(<dir>): outside the fuzz build, every static library
# under <dir> starts its batches from the shared headers precompiled once
# with the preset's flags (tw_library_headers): each batch read them again,
# a second or two of every batch: with the command files' own header below,
# a sixth of the libraries' compile.
# The emulator's libraries read none of the header's own files and go
# without; a source with compile options of its own goes without, as the
# compiler would refuse the header there.
function(tw_library_headers dir)
  tw_targets_under(targets ${dir})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(target_dir ${t} SOURCE_DIR)
    string(FIND "${target_dir}/" "${PROJECT_SOURCE_DIR}/emulator/" in_emulator)
    # The benchmarks read the same headers as the libraries they drive and
    # compile with the same flags, so they start from the same header too.
    string(FIND "${target_dir}/" "${PROJECT_SOURCE_DIR}/bench/" in_bench)
    if(NOT (type STREQUAL "STATIC_LIBRARY" OR (type STREQUAL "EXECUTABLE" AND in_bench EQUAL 0)) OR in_emulator EQUAL 0)
      continue()
    endif()
    # {fmt} defines a macro of its own for the files that use it: a library
    # without it would refuse the header.
    _tw_reaches(${t} fmt::fmt uses_fmt)
    if(NOT uses_fmt)
      continue()
    endif()
    # A library whose files share long headers of their own names them in
    # TW_OWN_SHARED_HEADERS and precompiles them with the shared ones; a
    # library that reads the same headers names that library in
    # TW_SHARED_HEADERS_OF and starts from its precompiled header.
    get_target_property(own ${t} TW_OWN_SHARED_HEADERS)
    get_target_property(of ${t} TW_SHARED_HEADERS_OF)
    if(of)
      target_precompile_headers(${t} REUSE_FROM ${of})
    elseif(own)
      target_precompile_headers(${t} PRIVATE ${TW_SHARED_HEADERS} ${own})
    else()
      if(NOT TARGET tw_library_headers)
        _tw_shared_header_target(tw_library_headers "the libraries")
      endif()
      target_precompile_headers(${t} REUSE_FROM tw_library_headers)
    endif()
    _tw_cache_with_precompiled_headers(${t})
    _tw_own_options_skip_headers(${t})
  endforeach()
endfunction()

# A source of <target> with compile options of its own compiles without the
# precompiled header, which the compiler would refuse there.
function(_tw_own_options_skip_headers t)
  get_target_property(sources ${t} SOURCES)
  foreach(src ${sources})
    get_source_file_property(options ${src} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
    get_source_file_property(flags ${src} TARGET_DIRECTORY ${t} COMPILE_FLAGS)
    if(options OR flags)
      set_property(SOURCE ${src} TARGET_DIRECTORY ${t} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# _tw_reaches(<target> <library> <var>): whether <target> links <library>,
# directly or through the libraries it links.
function(_tw_reaches target library var)
  set(queue ${target})
  set(seen)
  while(TRUE)
    list(LENGTH queue left)
    if(left EQUAL 0)
      break()
    endif()
    list(POP_FRONT queue t)
    # An imported library is seen only below the folder that found it: it
    # is known by name.
    if(t STREQUAL library)
      set(${var} ON PARENT_SCOPE)
      return()
    endif()
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    set(links)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links} ${interface})
      if(NOT link)
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${var} OFF PARENT_SCOPE)
endfunction()

# The compiler cache keeps results made with a precompiled header only when
# told that its macros and time stamps do not matter.
function(_tw_cache_with_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(tw_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tw_find_tool(<var> <name>): find_program(<var> <name>). A tool that is
# missing leaves <var> false and the caller goes on without what needs it,
# except under CI=true, where it stops the configuration: a CI run must not
# pass by skipping the tests that need the tool.
function(tw_find_tool var name)
  find_program(${var} ${name})
  if(NOT ${var} AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${name} is missing and CI=true: install it (tools/deps.sh) or run without CI=true")
  endif()
endfunction()
