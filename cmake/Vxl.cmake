# Helpers shared by every subsystem folder.

# The moc steps' dependency files name their output as Ninja does (see
# _vxl_moc_command), which Ninja reads as they stand; CMake's rewriting of
# them (the policy's new behaviour) would add a process to every moc call.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 OLD)
endif()

set(VXL_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of real game files used by the tests (tests skip where it is absent)")

# vxl_library_properties(<target>)
# What every library of the project shares: no export macro (symbols keep
# the default visibility), so that the compile lines, and with them the
# compiler cache, are the same for shared and static builds.
function(vxl_library_properties target)
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  if(VXL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VXL_UNITY_BATCH})
  endif()
  vxl_precompile_headers(${target})
endfunction()

# vxl_precompile_headers(<target>)
# The target compiles cmake/vxl_pch.h once for its C++ files (when VXL_PCH).
# Libraries compiled with the same Qt modules (and so the same defines) share
# one copy: the first library of each kind compiles it, the others reuse it.
# A library that moves to another kind must move here too, or its compiler
# refuses the copy (GCC falls back to the headers, Clang stops).
set(_vxl_pch_from_save services)
set(_vxl_pch_from_nbt services)
set(_vxl_pch_from_chunk services)
set(_vxl_pch_from_lua services)
set(_vxl_pch_from_conversion world)
set(_vxl_pch_from_scripting world)
foreach(_lib render maps extensions app converter editor pruner main)
  set(_vxl_pch_from_${_lib} widgets)
endforeach()

function(vxl_precompile_headers target)
  if(VXL_PCH)
    string(REGEX REPLACE "^vxl_" "" _name "${target}")
    set(_from "${_vxl_pch_from_${_name}}")
    if(_from AND TARGET vxl_${_from})
      target_precompile_headers(${target} REUSE_FROM vxl_${_from})
    else()
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/vxl_pch.h>")
    endif()
  endif()
endfunction()

# Test programs do little work of their own: the time of a test run is spent
# in the libraries, which keep the build type's optimisation. Compiling the
# test files themselves without it takes about half the time, and they are
# most of a clean build (one file and one program for each test).
set(VXL_TEST_COMPILE_OPTIONS "-O0" CACHE STRING
    "Compile options of the test programs, after the build type's (empty: the build type's alone)")

# vxl_test_compile_options(<target>)
# A test program (or the target whose precompiled headers the tests reuse)
# gets VXL_TEST_COMPILE_OPTIONS.
function(vxl_test_compile_options target)
  if(VXL_TEST_COMPILE_OPTIONS)
    separate_arguments(_opts UNIX_COMMAND "${VXL_TEST_COMPILE_OPTIONS}")
    target_compile_options(${target} PRIVATE ${_opts})
  endif()
endfunction()

# vxl_test_headers(<target>)
# A test program uses the precompiled headers of vxl_testpch
# (tests/support/CMakeLists.txt): the tests are mostly one file each, too
# small to pay for a copy of their own. vxl_testpch is an executable linking
# what every test links, so that its compile flags (position-independent
# executable code, Qt's module defines) are the tests' own.
function(vxl_test_headers target)
  vxl_test_compile_options(${target})
  if(VXL_PCH AND TARGET vxl_testpch)
    target_precompile_headers(${target} REUSE_FROM vxl_testpch)
    # The file the moc step adds is empty for most tests (their moc output is
    # included by the test's own file): loading the headers would cost more
    # than compiling it.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# vxl_add_library(<name> [SOURCES files...] [EXCLUDE regex] [DEPENDS libs...] [PRIVATE_DEPENDS libs...])
# Builds the library vxl_<name> (shared or static: VXL_LIBRARY_TYPE) from every .cpp/.h/.qrc in the calling
# folder (plus SOURCES). Headers are included as "<folder>/<file>.h" from src/.
function(vxl_add_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(A_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(vxl_${name} ${VXL_LIBRARY_TYPE} ${_src} ${A_SOURCES})
  vxl_library_properties(vxl_${name})
  target_include_directories(vxl_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(vxl_${name} PUBLIC ${A_DEPENDS} PRIVATE ${A_PRIVATE_DEPENDS})
endfunction()

# The compiler's predefined macros, as CMake's automatic moc step gives them
# to moc. Every moc call of the tests depends on this file: it is replaced
# only when its text changes, so that a re-run of CMake runs no moc again.
set(VXL_MOC_PREDEFS "${CMAKE_BINARY_DIR}/vxl_moc_predefs.h")
if(CMAKE_CXX_COMPILER_PREDEFINES_COMMAND)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_PREDEFINES_COMMAND}
                  OUTPUT_FILE "${VXL_MOC_PREDEFS}.new" RESULT_VARIABLE _vxl_predefs_failed ERROR_QUIET)
  if(_vxl_predefs_failed)
    file(REMOVE "${VXL_MOC_PREDEFS}")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${VXL_MOC_PREDEFS}.new" "${VXL_MOC_PREDEFS}")
  endif()
  file(REMOVE "${VXL_MOC_PREDEFS}.new")
endif()

# _vxl_moc_command(<target> <input> <output name>)
# Runs moc on <input> for <target> into <target>_moc/<output name> of the
# current build folder and adds the result to the target's sources.
function(_vxl_moc_command target input name)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/${name}")
  # The dependency file's rule names the output relative to the build
  # folder, as Ninja's own build statement does: under another name Ninja
  # takes the output for out of date at every build, and with it the test.
  file(RELATIVE_PATH _rule "${CMAKE_BINARY_DIR}" "${_out}")
  # Without the folder of the moc files: a source that includes its own
  # moc file would otherwise list that file among its moc file's inputs.
  set(_incs "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,_moc$>")
  set(_defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  add_custom_command(OUTPUT "${_out}"
    COMMAND Qt5::moc --output-dep-file --dep-file-path "${_out}.d" --dep-file-rule-name "${_rule}"
            "$<$<BOOL:${_defs}>:-D$<JOIN:${_defs},;-D>>" "$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},;-I>>"
            --include "${VXL_MOC_PREDEFS}" "${input}" -o "${_out}"
    DEPENDS "${input}" Qt5::moc
    DEPFILE "${_out}.d"
    COMMENT "moc ${name}"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
endfunction()

# _vxl_test_moc(<target> sources...)
# The moc files of a test program's sources, each from one moc call of its
# own instead of CMake's automatic moc step: the same moc, include paths,
# definitions and predefined macros, so the same output, without the step's
# start-up and scan and the extra (empty) file it compiles for every test
# program. A test keeps its QObject classes in its own .cpp file, which
# includes "<file>.moc" (made here for every .cpp file); a header gets
# "moc_<file>.cpp", compiled into the program. moc is called whatever a file
# holds (it writes an empty file for one without QObject classes), so nothing
# is read at configure time and a class added later is picked up by the next
# build, without a new configure step.
function(_vxl_test_moc target)
  if(NOT EXISTS "${VXL_MOC_PREDEFS}")
    return()
  endif()
  foreach(_src ${ARGN})
    get_filename_component(_abs "${_src}" ABSOLUTE)
    get_filename_component(_base "${_abs}" NAME_WE)
    if(_abs MATCHES "\\.cpp$")
      _vxl_moc_command(${target} "${_abs}" "${_base}.moc")
    elseif(_abs MATCHES "\\.h$")
      _vxl_moc_command(${target} "${_abs}" "moc_${_base}.cpp")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
endfunction()

# _vxl_test_cost(<name>)
# A test named in VXL_LONG_TESTS gets a cost by its place there.
function(_vxl_test_cost name)
  list(FIND VXL_LONG_TESTS ${name} _at)
  if(_at GREATER -1)
    math(EXPR _cost "1000 - 10 * ${_at}")
    set_tests_properties(${name} PROPERTIES COST ${_cost})
  endif()
endfunction()

# _vxl_register_test(<name> <program> <file> [SANITIZE] [TIMEOUT t]
#                    [LABELS l...] [RESOURCE_LOCK r...] [ENV k=v...])
# Registers the CTest test <name>, which runs <program> (with the argument
# <file> when given: the file's base name in a runner program). Every test
# gets a private settings store and working directory through the
# test-support library. GUI tests run on the offscreen platform unless ENV
# overrides it; tests that need OpenGL pass ENV QT_QPA_PLATFORM=xcb (ctest
# itself runs under xvfb-run). SANITIZE puts the test in the
# AddressSanitizer run of scripts/test.sh (and disables it in a plain folder
# configured with VXL_SANITIZED_TESTS_ONLY_THERE).
function(_vxl_register_test name program file)
  cmake_parse_arguments(A "SANITIZE" "TIMEOUT" "LABELS;RESOURCE_LOCK;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${program} ${file})
  set_property(GLOBAL PROPERTY VXL_TEST_PROGRAM_${name} ${program})
  set_property(GLOBAL PROPERTY VXL_TEST_FILE_${name} "${file}")
  _vxl_test_cost(${name})
  # Qt's offscreen plugin never frees its screen objects, which the leak
  # checker of the sanitizer build reports; the minimal plugin frees all it
  # takes, so sanitizer runs use it. Tests that set their own platform still
  # get the suppression file (it needs full stacks to name the plugin).
  if(VXL_SANITIZE)
    set(_platform "QT_QPA_PLATFORM=minimal")
  else()
    set(_platform "QT_QPA_PLATFORM=offscreen")
  endif()
  # intercept_tls_get_addr=0: the sanitizer runtime of this compiler takes a
  # dynamic TLS block that happens to start 16 bytes into a page for one with
  # an old glibc header and reads two words before it as a range; the leak
  # checker then faults at exit ("Tracer caught signal 11") in a test that
  # passed, by chance of where malloc put the block. The blocks are still
  # scanned as the dynamic linker's allocations.
  set(_env "VXL_TESTDATA=${VXL_TESTDATA_DIR}" "${_platform}" "LC_ALL=en_US.UTF-8"
      "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      "QTEST_FUNCTION_TIMEOUT=1800000"
      ${A_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  set(_labels ${A_LABELS})
  if(A_SANITIZE)
    list(APPEND _labels sanitize)
    add_dependencies(vxl_sanitize_tests ${program})
    if(VXL_SANITIZED_TESTS_ONLY_THERE AND NOT VXL_SANITIZE)
      set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
  endif()
  if(_labels)
    set_tests_properties(${name} PROPERTIES LABELS "${_labels}")
  endif()
  if(A_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${A_RESOURCE_LOCK}")
  endif()
  if(A_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
endfunction()

# vxl_add_test(<name> SOURCES files... [LIBS libs...] [LABELS l...]
#              [RESOURCE_LOCK r...] [ENV k=v...] [SANITIZE] [TIMEOUT t])
# One Qt Test executable of its own, registered with CTest as <name> (see
# _vxl_register_test for the options).
function(vxl_add_test name)
  cmake_parse_arguments(A "SANITIZE" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vxl_testsupport Qt5::Test ${A_LIBS})
  _vxl_test_moc(${name} ${A_SOURCES})
  vxl_test_headers(${name})
  set(_extra)
  if(A_SANITIZE)
    set(_extra SANITIZE)
    if(VXL_SANITIZED_TESTS_ONLY_THERE AND NOT VXL_SANITIZE)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  if(A_TIMEOUT)
    list(APPEND _extra TIMEOUT ${A_TIMEOUT})
  endif()
  _vxl_register_test(${name} ${name} "" ${_extra} LABELS ${A_LABELS} RESOURCE_LOCK ${A_RESOURCE_LOCK} ENV ${A_ENV})
endfunction()

# Test files compiled together in one unit of a runner program (see
# _vxl_runner_add); 1 compiles each on its own.
set(VXL_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unit of a test runner program")

# _vxl_runner_add(<runner> <file> [LIBS libs...] [SANITIZE_ONLY])
# Adds the test file <file> to the runner program <runner>, made at its
# first file. A runner holds many test files, compiled in unity batches
# (VXL_TEST_UNITY_BATCH): each file's main macro registers its test class
# under the file's base name instead of defining main() (tests/support/
# testmain.h), and "<runner> <file base name> [Qt Test arguments]" runs it.
# So the headers the files of a folder share are compiled once per batch,
# and a folder's files are linked once, not once each. SANITIZE_ONLY: the
# runner holds only tests of the sanitizer pass, left out of a plain folder
# configured with VXL_SANITIZED_TESTS_ONLY_THERE.
function(_vxl_runner_add runner file)
  cmake_parse_arguments(A "SANITIZE_ONLY" "" "LIBS" ${ARGN})
  if(NOT TARGET ${runner})
    add_executable(${runner})
    target_link_libraries(${runner} PRIVATE vxl_testrunner vxl_testsupport Qt5::Test)
    target_compile_definitions(${runner} PRIVATE VXL_TEST_RUNNER)
    # GCC warns of a class that has a member of a type from an anonymous
    # namespace when the class is not in the main file: in a unity batch
    # every test file's test class is, with nothing to share it with.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${runner} PRIVATE -Wno-subobject-linkage)
    endif()
    if(VXL_UNITY)
      set_target_properties(${runner} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VXL_TEST_UNITY_BATCH})
    endif()
    vxl_test_headers(${runner})
    if(A_SANITIZE_ONLY AND VXL_SANITIZED_TESTS_ONLY_THERE AND NOT VXL_SANITIZE)
      set_target_properties(${runner} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  target_link_libraries(${runner} PRIVATE ${A_LIBS})
  target_sources(${runner} PRIVATE "${file}")
  _vxl_test_moc(${runner} "${file}")
endfunction()

# vxl_test_program(<test> <program-var> <file-var>)
# The program target that runs <test> and the argument that picks it there
# (empty for a program of its own).
function(vxl_test_program test program_var file_var)
  get_property(_program GLOBAL PROPERTY VXL_TEST_PROGRAM_${test})
  if(NOT _program)
    message(FATAL_ERROR "vxl_test_program: no test ${test}")
  endif()
  get_property(_file GLOBAL PROPERTY VXL_TEST_FILE_${test})
  set(${program_var} ${_program} PARENT_SCOPE)
  set(${file_var} "${_file}" PARENT_SCOPE)
endfunction()

# vxl_test_link_libraries(<test> libs...)
# Links libraries into the program of <test> (its runner: the other tests
# there get them too, which changes nothing for them).
function(vxl_test_link_libraries test)
  vxl_test_program(${test} _program _file)
  target_link_libraries(${_program} PRIVATE ${ARGN})
endfunction()

# vxl_test_compile_definitions(<test> definitions...)
# Definitions for the test's own file: in a runner, that file is then
# compiled on its own, out of the unity batches.
function(vxl_test_compile_definitions test)
  vxl_test_program(${test} _program _file)
  if(_file)
    get_property(_source GLOBAL PROPERTY VXL_TEST_SOURCE_${test})
    set_property(SOURCE "${_source}" APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
  else()
    target_compile_definitions(${_program} PRIVATE ${ARGN})
  endif()
endfunction()

# vxl_test_sources(<test> files... [INCLUDE_DIRECTORIES dirs...])
# Adds files to the program of <test>: fixture headers with QObject classes
# (with their moc files, once per program), or sources of the project's
# tools (compiled on their own, out of the unity batches), with the folders
# their headers are in.
function(vxl_test_sources test)
  cmake_parse_arguments(A "" "" "INCLUDE_DIRECTORIES" ${ARGN})
  vxl_test_program(${test} _program _file)
  get_target_property(_have ${_program} VXL_TEST_EXTRA_SOURCES)
  foreach(_src ${A_UNPARSED_ARGUMENTS})
    get_filename_component(_abs "${_src}" ABSOLUTE)
    if(_have AND "${_abs}" IN_LIST _have)
      continue()
    endif()
    set_property(TARGET ${_program} APPEND PROPERTY VXL_TEST_EXTRA_SOURCES "${_abs}")
    target_sources(${_program} PRIVATE "${_abs}")
    if(_abs MATCHES "\\.h$")
      get_target_property(_automoc ${_program} AUTOMOC)
      if(NOT _automoc)
        _vxl_test_moc(${_program} "${_abs}")
      endif()
    else()
      set_source_files_properties("${_abs}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(A_INCLUDE_DIRECTORIES)
    target_include_directories(${_program} PRIVATE ${A_INCLUDE_DIRECTORIES})
  endif()
endfunction()

# vxl_add_test_run(<name> <test> [args...])
# One more CTest run of a test of this folder, with other arguments (its
# environment is set by the caller). The run belongs to the plain pass: a
# program left out of a plain folder for the sanitizer pass
# (VXL_SANITIZED_TESTS_ONLY_THERE) is built there again for it.
function(vxl_add_test_run name test)
  vxl_test_program(${test} _program _file)
  add_test(NAME ${name} COMMAND ${_program} ${_file} ${ARGN})
  set_target_properties(${_program} PROPERTIES EXCLUDE_FROM_ALL OFF)
endfunction()

# vxl_sample_under_sanitizers(tests...)
# Tests of a folder's plain pass (named in vxl_add_tests' PLAIN) that
# read whole real worlds there run in the sanitizer pass too, as
# <test>_sample, where they read a bounded sample of each world
# (realworldsample.h): in a sanitizer folder, one more run of each with the
# test's environment, timeout and cost, labelled for that pass and built
# with its tests.
function(vxl_sample_under_sanitizers)
  if(NOT VXL_SANITIZE)
    return()
  endif()
  foreach(_test ${ARGN})
    vxl_add_test_run(${_test}_sample ${_test})
    foreach(_p ENVIRONMENT TIMEOUT COST)
      get_test_property(${_test} ${_p} _v)
      if(_v)
        set_tests_properties(${_test}_sample PROPERTIES ${_p} "${_v}")
      endif()
    endforeach()
    set_tests_properties(${_test}_sample PROPERTIES LABELS sanitize)
    vxl_test_program(${_test} _program _file)
    add_dependencies(vxl_sanitize_tests ${_program})
  endforeach()
endfunction()

# vxl_add_tests(LIBS libs... [ENV k=v...] [SANITIZE [PLAIN tests...]] [RUNNER])
# Registers every tst_*.cpp of the calling folder as its own test (named
# <folder>_<file>), linked with LIBS. SANITIZE, the switch of the folders
# whose libraries read and write world data: their tests run in the
# sanitizer pass, except those named in PLAIN (too slow under the
# sanitizers), which run in the plain pass instead.
#
# Without RUNNER each file is a program of its own, named as its test. With
# RUNNER the files go into up to two runner programs (see _vxl_runner_add;
# a test runs "<runner> tst_<file>"): <folder>_tests for the plain pass and
# <folder>_tests_sanitize for the sanitizer pass (built in the plain folder
# too unless VXL_SANITIZED_TESTS_ONLY_THERE).
function(vxl_add_tests)
  cmake_parse_arguments(A "SANITIZE;RUNNER" "" "LIBS;ENV;PLAIN" ${ARGN})
  get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(_t ${_tests})
    get_filename_component(_file "${_t}" NAME_WE)
    string(REGEX REPLACE "^tst_" "" _base "${_file}")
    set(_name ${_folder}_${_base})
    set(_extra)
    set(_runner ${_folder}_tests)
    set(_only)
    if(A_SANITIZE AND NOT _name IN_LIST A_PLAIN)
      set(_extra SANITIZE)
      set(_runner ${_folder}_tests_sanitize)
      set(_only SANITIZE_ONLY)
    endif()
    set_property(GLOBAL PROPERTY VXL_TEST_SOURCE_${_name} "${_t}")
    if(A_RUNNER)
      _vxl_runner_add(${_runner} "${_t}" LIBS ${A_LIBS} ${_only})
      _vxl_register_test(${_name} ${_runner} ${_file} ENV ${A_ENV} ${_extra})
    else()
      add_executable(${_name} "${_t}")
      target_link_libraries(${_name} PRIVATE vxl_testsupport Qt5::Test ${A_LIBS})
      _vxl_test_moc(${_name} "${_t}")
      vxl_test_headers(${_name})
      if(_only AND VXL_SANITIZED_TESTS_ONLY_THERE AND NOT VXL_SANITIZE)
        set_target_properties(${_name} PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
      _vxl_register_test(${_name} ${_name} "" ENV ${A_ENV} ${_extra})
    endif()
  endforeach()
endfunction()

# vxl_add_screenshot_tests(LIBS libs... [ENV k=v...] [RUNNER])
# Registers every scr_*.cpp of the calling folder (named <folder>_scr_<file>):
# a real window on an X server of its own at 96 dpi, its pictures saved into
# screenshots/ of the build folder. One server start at a time: xvfb-run -a
# picks its display number racily. Without RUNNER each file is a program of
# its own, named as its test; with RUNNER the folder's files make one runner
# program, <folder>_screenshots (see _vxl_runner_add), and a test runs
# "<folder>_screenshots scr_<file>" on its server.
function(vxl_add_screenshot_tests)
  cmake_parse_arguments(A "RUNNER" "" "LIBS;ENV" ${ARGN})
  get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/scr_*.cpp")
  foreach(_t ${_tests})
    get_filename_component(_base "${_t}" NAME_WE)
    set(_name ${_folder}_${_base})
    set_property(GLOBAL PROPERTY VXL_TEST_SOURCE_${_name} "${_t}")
    if(A_RUNNER)
      set(_program ${_folder}_screenshots)
      set(_file ${_base})
      _vxl_runner_add(${_program} "${_t}" LIBS ${A_LIBS})
    else()
      set(_program ${_name})
      set(_file "")
      add_executable(${_name} "${_t}")
      target_link_libraries(${_name} PRIVATE vxl_testsupport Qt5::Test ${A_LIBS})
      _vxl_test_moc(${_name} "${_t}")
      vxl_test_headers(${_name})
    endif()
    add_test(NAME ${_name}
             COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" $<TARGET_FILE:${_program}> ${_file})
    set_property(GLOBAL PROPERTY VXL_TEST_PROGRAM_${_name} ${_program})
    set_property(GLOBAL PROPERTY VXL_TEST_FILE_${_name} "${_file}")
    _vxl_test_cost(${_name})
    set_tests_properties(${_name} PROPERTIES RESOURCE_LOCK vxl_private_xvfb ENVIRONMENT
      "VXL_TESTDATA=${VXL_TESTDATA_DIR};QT_QPA_PLATFORM=xcb;LC_ALL=en_US.UTF-8;TZ=UTC;QT_FONT_DPI=96;VXL_SCREENSHOT_DIR=${CMAKE_CURRENT_BINARY_DIR}/screenshots")
    if(A_ENV)
      set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT ${A_ENV})
    endif()
  endforeach()
endfunction()
