# Where the start-up code of the program's own large libraries lies, in optimised builds.
#
# The kernel maps a library's pages in runs of 64 KiB, so the code that runs before the sign-in page is
# drawn, spread over a large library, keeps most of the library resident. Each function is compiled into a
# section of its own, and the link puts the functions that run at start next to each other at the head of
# the code, in the order cmake/startup_functions.order lists them (scripts/startup_order.py writes that list
# from a run of the program), with the static initialisers, which all run at start, in a run of their own.
# A listed name that no longer exists matches nothing; a start-up function missing from the list is only
# linked further away, so a stale list costs memory, never correctness, and the build says so when the list
# has gone stale (tavrin_startup_list_check).
#
# The order is the LLVM linker's own option (a list of symbols); with another linker the layout is left out.
#
# tavrin_startup_layout(<target> [PROGRAM]): an object library gets the compile option, a shared library
# the compile option and the link; PROGRAM (the program's module, which exports only its entry) also drops
# the functions nothing reaches from its exports and initialisers.
set(TAVRIN_STARTUP_ORDER "${CMAKE_SOURCE_DIR}/cmake/startup_functions.order")
set(TAVRIN_STARTUP_LAYOUT OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  if(TAVRIN_LLD_DIR)
    set(TAVRIN_STARTUP_LAYOUT ON)
  else()
    message(STATUS "The linker has no option to put the start-up functions first; they stay where they fall")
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
  # Each library is given the whole list, so most of its names are another library's: not worth a warning.
  # The initialisers' sections and the compiler's cold parts of functions stay in runs of their own.
  target_link_options(${target} PRIVATE "LINKER:--symbol-ordering-file=${TAVRIN_STARTUP_ORDER}"
                      "LINKER:--no-warn-symbol-ordering" "LINKER:-z,keep-text-section-prefix")
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  if(NOT excluded)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_STARTUP_LAYOUT_LIBRARIES ${target})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${TAVRIN_STARTUP_ORDER}")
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
    COMMAND "${TAVRIN_PYTHON}" -S "${CMAKE_SOURCE_DIR}/scripts/startup_order.py" --check "${CMAKE_NM}" ${files}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${libraries} "${TAVRIN_STARTUP_ORDER}" "${CMAKE_SOURCE_DIR}/scripts/startup_order.py"
    COMMENT "Checking the start-up function list against the libraries")
  add_custom_target(tavrin_startup_list_check ALL DEPENDS "${stamp}")
endfunction()
