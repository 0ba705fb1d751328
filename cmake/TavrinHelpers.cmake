# Helpers that keep the per-folder CMake files short.

# Adds every sub-folder of the current source folder that has a CMakeLists.txt, in name order.
function(tavrin_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# tavrin_soname(<variable> <library file>): the name the loader knows a library by (its SONAME), for code
# that opens the library when it first needs it instead of linking it.
function(tavrin_soname variable library)
  file(REAL_PATH "${library}" file)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers ERROR_QUIET)
  if(headers MATCHES "SONAME +([^ \n]+)")
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    get_filename_component(name "${file}" NAME)
    set(${variable} "${name}" PARENT_SCOPE)
  endif()
endfunction()

# tavrin_platform_library(NAME <name> DEPS <targets...> [PRIVATE_DEPS <targets...>] [EXCLUDE <files...>]
#                         [MODULE_OWN])
# A platform library named tavrin_<name> built from every .cpp of its folder (but the EXCLUDE files, given
# relative to the folder), as a shared library in bin/lib: the engine and the application module both use
# the runtime (the current loop, registries), and one shared copy keeps one state for both. DEPS are public
# (their headers appear in ours).
#
# MODULE_OWN: a library that, in the program, only the application module uses. Its code is compiled once,
# into tavrin_<name>_objects; the shared library (for the tests, benchmarks and the module's full library)
# is made of those objects, and the program's module links them in itself (see tavrin_module_own_objects),
# so the program loads one library fewer and the module binds to that code directly.
function(tavrin_platform_library)
  cmake_parse_arguments(ARG "MODULE_OWN" "NAME" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  set(target "tavrin_${ARG_NAME}")
  if(ARG_MODULE_OWN)
    tavrin_module_own_objects(${target} SOURCES ${sources})
    target_include_directories(${target}_objects PUBLIC "${CMAKE_SOURCE_DIR}/platform")
    target_link_libraries(${target}_objects PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${target} SHARED ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/platform")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_PLATFORM_LIBS ${target})
endfunction()

# tavrin_module_own_objects(<target> SOURCES <files...> [OWN_DEPS <targets...>])
# The objects of a library only the program's module uses (<target>_objects, compiled as the shared
# libraries are), and the shared library <target> made of them. The caller gives <target>_objects its
# include folders and its other dependencies, which the shared library takes over. OWN_DEPS are module-own
# libraries this one uses: the objects take their usage requirements, the shared library links their
# shared libraries.
function(tavrin_module_own_objects target)
  cmake_parse_arguments(ARG "" "" "SOURCES;OWN_DEPS" ${ARGN})
  add_library(${target}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${target}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target}_objects PRIVATE -fvisibility-inlines-hidden)
  add_library(${target} SHARED)
  target_link_libraries(${target} PUBLIC ${target}_objects)
  # The program neither loads nor installs it: what links it (a test, a benchmark) builds it.
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  foreach(dependency IN LISTS ARG_OWN_DEPS)
    target_link_libraries(${target}_objects PUBLIC ${dependency}_objects)
    target_link_libraries(${target} PUBLIC ${dependency})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TAVRIN_MODULE_OWN_LIBS ${target})
endfunction()

# tavrin_test(<name> [GLOB <patterns...>] [EXCLUDE <patterns...>] [SOURCES <files...>] LIBS <targets...> [GUI]
#             [ISOLATED] [TIMEOUT <s>])
# GLOB: the folder's files matching the patterns ("*_test.cpp"), but those matching an EXCLUDE pattern, in
# name order and looked for again at each build, so a new test file of the folder edits no list; SOURCES
# are the other files (a fixture of another folder). A GoogleTest executable, run by CTest as one test: its
# cases share one process, which saves starting the process (and loading the module) once per case; after a
# first run CTest starts the longest tests first, from the times it measured. TIMEOUT is the limit of one
# process, at least 600 s. GUI tests need the X display the test runner provides; they get the "gui" label,
# the others "unit". ISOLATED: each case runs in a process of its own (a CTest test per case, found by
# listing the cases; TIMEOUT is then per case), for an executable whose cases cannot share one or mostly wait
# on a real window and clock: CTest runs them side by side with the rest of the suite.
function(tavrin_test name)
  cmake_parse_arguments(ARG "GUI;ISOLATED" "TIMEOUT" "GLOB;EXCLUDE;SOURCES;LIBS" ${ARGN})
  set(globbed)
  if(ARG_GLOB)
    list(TRANSFORM ARG_GLOB PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE patterns)
    file(GLOB globbed CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" ${patterns})
    if(ARG_EXCLUDE)
      list(TRANSFORM ARG_EXCLUDE PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE patterns)
      file(GLOB excluded RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" ${patterns})
      if(excluded)
        list(REMOVE_ITEM globbed ${excluded})
      endif()
    endif()
    list(SORT globbed)
    if(NOT globbed)
      message(FATAL_ERROR "${name}: no file of ${CMAKE_CURRENT_SOURCE_DIR} matches ${ARG_GLOB}")
    endif()
  endif()
  add_executable(${name} ${globbed} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${TAVRIN_BIN_DIR}/lib")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  if(TARGET tavrin_test_pch)
    target_precompile_headers(${name} REUSE_FROM tavrin_test_pch)
    target_compile_options(${name} PRIVATE -pthread)  # as the shared header was made
  endif()
  if(NOT ARG_TIMEOUT OR (NOT ARG_ISOLATED AND ARG_TIMEOUT LESS 600))
    set(ARG_TIMEOUT 600)
  endif()
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  endif()
  # Only failures and the summary: a passing case prints nothing.
  set(environment "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TAVRIN_BIN_DIR=${TAVRIN_BIN_DIR}" "GTEST_BRIEF=1")
  if(ARG_ISOLATED)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
      # One variable per property: a ";" in a property value does not survive the test discovery.
      ENVIRONMENT "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ENVIRONMENT_MODIFICATION "TAVRIN_BIN_DIR=set:${TAVRIN_BIN_DIR}")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

# tavrin_bench(<name> SOURCES <files...> LIBS <targets...>)
function(tavrin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/bench/harness/quiet_desktop.cpp")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${TAVRIN_BIN_DIR}/lib")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/bench")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
