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

# tavrin_platform_library(NAME <name> DEPS <targets...> [PRIVATE_DEPS <targets...>] [EXCLUDE <files...>])
# A platform library named tavrin_<name> built from every .cpp of its folder (but the EXCLUDE files, given
# relative to the folder), as a shared library in
# bin/lib: the engine and the application module both use the runtime (the current loop, registries), and
# one shared copy keeps one state for both. DEPS are public (their headers appear in ours).
function(tavrin_platform_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  set(target "tavrin_${ARG_NAME}")
  add_library(${target} SHARED ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/platform")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_PLATFORM_LIBS ${target})
  tavrin_startup_layout(${target})
endfunction()

# tavrin_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [TIMEOUT <s>])
# A GoogleTest executable whose cases each become a CTest test. GUI tests need the X display the test
# runner provides; they get the "gui" label.
function(tavrin_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${TAVRIN_BIN_DIR}/lib")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
    # One variable per property: a ";" in a property value does not survive the test discovery.
    ENVIRONMENT "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ENVIRONMENT_MODIFICATION "TAVRIN_BIN_DIR=set:${TAVRIN_BIN_DIR}")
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
