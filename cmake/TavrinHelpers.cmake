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
  tavrin_unity_sources(sources ${target} ${sources})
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
  tavrin_startup_layout(${target})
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
  tavrin_startup_layout(${target}_objects)
  add_library(${target} SHARED)
  target_link_libraries(${target} PUBLIC ${target}_objects)
  foreach(dependency IN LISTS ARG_OWN_DEPS)
    target_link_libraries(${target}_objects PUBLIC ${dependency}_objects)
    target_link_libraries(${target} PUBLIC ${dependency})
  endforeach()
  tavrin_startup_layout(${target})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_MODULE_OWN_LIBS ${target})
endfunction()

# tavrin_test(<name> [GLOB <patterns...>] [EXCLUDE <patterns...>] [SOURCES <files...>] LIBS <targets...> [GUI]
#             [ISOLATED] [TIMEOUT <s>])
# GLOB: the folder's files matching the patterns ("*_test.cpp"), but those matching an EXCLUDE pattern, in
# name order and looked for again at each build, so a new test file of the folder edits no list; SOURCES
# are the other files (a fixture of another folder). A GoogleTest executable, run by CTest as one test: its cases share one process, which saves starting the
# process (and loading the module) once per case. An executable that tests/test_costs.txt lists as long is
# run as several tests instead, each taking every n-th case (GoogleTest's shards), and the list's seconds
# are the tests' COST, so CTest starts the longest first (after a first run it uses its own measurements).
# TIMEOUT is the limit of one process, at least 600 s. GUI tests need the X display the test runner
# provides; they get the "gui" label, the others "unit". ISOLATED: each case runs in a process of its own
# (a CTest test per case, found by listing the cases; TIMEOUT is then per case), for an executable whose
# cases cannot share one. CONCURRENT <k>: one CTest test that runs the cases k at a time, each in a process
# of its own (scripts/run_cases_side_by_side.py), for cases that mostly wait on a real window and clock.
set(TAVRIN_TEST_COSTS "${CMAKE_SOURCE_DIR}/tests/test_costs.txt")
set(TAVRIN_TEST_SHARD_SECONDS 30)
if(EXISTS "${TAVRIN_TEST_COSTS}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVRIN_TEST_COSTS}")
  file(STRINGS "${TAVRIN_TEST_COSTS}" TAVRIN_TEST_COST_LINES REGEX "^[A-Za-z0-9_]+ [0-9]+$")
endif()
function(tavrin_test name)
  cmake_parse_arguments(ARG "GUI;ISOLATED" "TIMEOUT;CONCURRENT" "GLOB;EXCLUDE;SOURCES;LIBS" ${ARGN})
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
  tavrin_unity_sources(sources ${name} ${globbed} ${ARG_SOURCES})
  add_executable(${name} ${sources})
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
  set(cost 0)
  foreach(line IN LISTS TAVRIN_TEST_COST_LINES)
    if(line MATCHES "^${name} ([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  math(EXPR shards "(${cost} + ${TAVRIN_TEST_SHARD_SECONDS} - 1) / ${TAVRIN_TEST_SHARD_SECONDS}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR shard_cost "${cost} / ${shards}")
  # Only failures and the summary: a passing case prints nothing.
  set(environment "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TAVRIN_BIN_DIR=${TAVRIN_BIN_DIR}" "GTEST_BRIEF=1")
  if(ARG_ISOLATED)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
      # One variable per property: a ";" in a property value does not survive the test discovery.
      ENVIRONMENT "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ENVIRONMENT_MODIFICATION "TAVRIN_BIN_DIR=set:${TAVRIN_BIN_DIR}")
    return()
  endif()
  if(ARG_CONCURRENT GREATER 1)
    add_test(NAME ${name}
             COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/run_cases_side_by_side.py" ${ARG_CONCURRENT}
                     $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} COST ${cost}
                         ENVIRONMENT "${environment}")
    return()
  endif()
  if(shards EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} COST ${cost}
                         ENVIRONMENT "${environment}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}.${shard} COMMAND ${name})
    set_tests_properties(${name}.${shard} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} COST ${shard_cost}
                         ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# tavrin_bench(<name> SOURCES <files...> LIBS <targets...>)
function(tavrin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${TAVRIN_BIN_DIR}/lib")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/bench")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# tavrin_unity_sources(<variable> <name> <sources...>): the sources a target is compiled from when its files
# are compiled a few at a time (TAVRIN_UNITY_BATCH files per unit at most, 0 or 1: one by one). Each unit,
# <build>/unity/<name>/unity_<k>.cpp, includes a few of the given files; scripts/unity_groups.py writes them
# at build time and keeps apart files whose own names (in an anonymous namespace or `static`) or macros
# would meet, or whose using-directives do not nest. Files with a precompiled-header exception are compiled
# alone.
#
# TAVRIN_UNITY_ONE_BY_ONE lists targets whose files are compiled one by one all the same: in the program's
# build, the screens, so that an edit of one screen recompiles that screen alone.
set(TAVRIN_UNITY_BATCH 0 CACHE STRING "At most this many source files are compiled as one unit (0: one by one)")
set(TAVRIN_UNITY_ONE_BY_ONE "" CACHE STRING "Targets whose files are compiled one by one whatever the batch")
# The grouping runs once per target at configure time and again at build time.
set(TAVRIN_UNITY_GROUPS "${TAVRIN_PYTHON}" -S "${CMAKE_SOURCE_DIR}/scripts/unity_groups.py")
function(tavrin_unity_sources variable name)
  set(sources ${ARGN})
  set(alone)
  foreach(source IN LISTS sources)
    get_source_file_property(skip_pch "${source}" SKIP_PRECOMPILE_HEADERS)
    if(skip_pch)
      list(APPEND alone "${source}")
    endif()
  endforeach()
  if(alone)
    list(REMOVE_ITEM sources ${alone})
  endif()
  list(LENGTH sources count)
  if(TAVRIN_UNITY_BATCH LESS 2 OR count LESS 2 OR name IN_LIST TAVRIN_UNITY_ONE_BY_ONE)
    set(${variable} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  list(TRANSFORM sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  set(out_dir "${CMAKE_BINARY_DIR}/unity/${name}")
  execute_process(COMMAND ${TAVRIN_UNITY_GROUPS} --count "${out_dir}" ${TAVRIN_UNITY_BATCH} ${sources}
                  OUTPUT_VARIABLE groups OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not group the sources of ${name} into combined units")
  endif()
  # Room for a few files whose names come to meet after an edit, without running cmake again.
  math(EXPR groups "${groups} + ${groups} / 8 + 1")
  set(units)
  math(EXPR last "${groups} - 1")
  foreach(k RANGE ${last})
    list(APPEND units "${out_dir}/unity_${k}.cpp")
  endforeach()
  add_custom_command(OUTPUT ${units}
    COMMAND ${TAVRIN_UNITY_GROUPS} "${out_dir}" ${groups} ${TAVRIN_UNITY_BATCH} ${sources}
    DEPENDS ${sources} "${CMAKE_SOURCE_DIR}/scripts/unity_groups.py"
    COMMENT "Grouping the sources of ${name}" VERBATIM)
  # The grouping reads the sources alone, so it need not wait for what the target links to be built (as a
  # command of the target's own would): a target of its own, with no dependencies, runs it too, and the
  # rule then waits only for what both targets wait for. The target's units compile as soon as their
  # precompiled header is made, beside the other targets'.
  add_custom_target(${name}_grouping DEPENDS ${units})
  # A file included by a unit is not its main file: the compiler's warning about types of no linkage in
  # the classes of a header does not apply to it.
  set_source_files_properties(${units} PROPERTIES COMPILE_OPTIONS "-Wno-subobject-linkage")
  set(${variable} ${units} ${alone} PARENT_SCOPE)
endfunction()
