# Where the start-up code of the program's own large libraries lies, in optimised builds.
#
# The kernel maps a library's pages in runs of 64 KiB, so the code that runs before the sign-in page is
# drawn, spread over a large library, keeps most of the library resident. Each function is compiled into a
# section of its own, and the link puts the functions that run at start next to each other at the head of
# the code, in the order cmake/startup_functions.order lists them (scripts/startup_order.py writes
# that list from a run of the program). A listed name that no longer exists matches nothing; a start-up
# function missing from the list is only linked further away, so a stale list costs memory, never
# correctness, and the build says so when the list has gone stale (tavrin_startup_list_check).
#
# The order goes into the linker's own script because the system's linker has no ordering option of its
# own, and the linkers that have one cannot pack relative relocations, which start-up memory needs more.
#
# tavrin_startup_layout(<target> [PROGRAM]): an object library gets the compile option, a shared library
# the compile option and the link; PROGRAM (the program's module, which exports only its entry) also drops
# the functions nothing reaches from its exports and initialisers.
set(TAVRIN_STARTUP_ORDER "${CMAKE_SOURCE_DIR}/cmake/startup_functions.order")
set(TAVRIN_STARTUP_LAYOUT OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  # The function list goes at the head of the code section of the linker's own script for shared libraries
  # (as the compiler driver runs it with the options every library links with), after the static
  # initialisers, which all run at start. The script is remade when the list changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVRIN_STARTUP_ORDER}")
  file(STRINGS "${TAVRIN_STARTUP_ORDER}" startup_functions REGEX "^[A-Za-z0-9_.$]+$")
  list(TRANSFORM startup_functions REPLACE "^(.+)$" "    *(.text.\\1)")
  list(JOIN startup_functions "\n" startup_sections)
  set(probe_flags -shared -x c++ /dev/null -o "${CMAKE_BINARY_DIR}/startup_layout_probe.so" -Wl,--verbose)
  if(TAVRIN_LINKER_PACKS_RELOCATIONS)
    list(APPEND probe_flags -Wl,-z,pack-relative-relocs)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${probe_flags} OUTPUT_VARIABLE linker_says RESULT_VARIABLE probe_failed
                  ERROR_QUIET)
  set(rule "==================================================")
  string(FIND "${linker_says}" "${rule}\n" script_start)
  string(FIND "${linker_says}" "\n${rule}" script_end REVERSE)
  file(REMOVE "${CMAKE_BINARY_DIR}/startup_layout_probe.so")
  set(code_head "  .text           :\n  {\n")
  if(NOT probe_failed AND script_start GREATER_EQUAL 0 AND script_end GREATER script_start)
    string(LENGTH "${rule}\n" rule_length)
    math(EXPR script_start "${script_start} + ${rule_length}")
    math(EXPR script_length "${script_end} - ${script_start}")
    string(SUBSTRING "${linker_says}" ${script_start} ${script_length} linker_script)
    string(FIND "${linker_script}" "${code_head}" code_at)
    if(code_at GREATER_EQUAL 0)
      string(REPLACE "${code_head}" "${code_head}    *(.text.startup .text.startup.*)\n${startup_sections}\n"
             linker_script "${linker_script}")
      set(TAVRIN_STARTUP_SCRIPT "${CMAKE_BINARY_DIR}/startup_layout.ld")
      file(WRITE "${TAVRIN_STARTUP_SCRIPT}.new" "${linker_script}")
      configure_file("${TAVRIN_STARTUP_SCRIPT}.new" "${TAVRIN_STARTUP_SCRIPT}" COPYONLY)
      set(TAVRIN_STARTUP_LAYOUT ON)
    endif()
  endif()
  if(NOT TAVRIN_STARTUP_LAYOUT)
    message(STATUS "The linker's script has no code section to put the start-up functions first in; "
                   "they stay where they fall")
  endif()
endif()

function(tavrin_startup_layout target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM" "" "")
  if(NOT TAVRIN_STARTUP_LAYOUT)
    return()
  endif()
  target_compile_options(${target} PRIVATE -ffunction-sections)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:-T,${TAVRIN_STARTUP_SCRIPT}")
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  if(NOT excluded)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_STARTUP_LAYOUT_LIBRARIES ${target})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${TAVRIN_STARTUP_SCRIPT}")
  if(arg_PROGRAM)
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
endfunction()

# After the libraries the function list lays out are linked, reports how much of the list still names their
# functions, with a warning when it has gone stale (scripts/startup_order.py --check). Called once, at the end
# of the top-level CMakeLists.txt.
function(tavrin_startup_list_check)
  get_property(libraries GLOBAL PROPERTY TAVRIN_STARTUP_LAYOUT_LIBRARIES)
  if(NOT TAVRIN_STARTUP_LAYOUT OR NOT libraries)
    return()
  endif()
  set(files)
  foreach(library IN LISTS libraries)
    list(APPEND files $<TARGET_FILE:${library}>)
  endforeach()
  set(stamp "${CMAKE_BINARY_DIR}/startup_list_check.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/startup_order.py" --check "${CMAKE_NM}" ${files}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${libraries} "${TAVRIN_STARTUP_ORDER}" "${CMAKE_SOURCE_DIR}/scripts/startup_order.py"
    COMMENT "Checking the start-up function list against the libraries")
  add_custom_target(tavrin_startup_list_check ALL DEPENDS "${stamp}")
endfunction()
