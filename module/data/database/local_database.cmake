# The local database as a library of its own: the hand-written classes of this folder and the table
# classes that generate_tables.py writes from tables.def at build time (one header and source per table,
# under <build>/generated/data/database/tables/). Python is used rather than templates because each table
# needs named members (`name`, `sku`, ...), which only generated code can give without macros.
set(tables_def "${CMAKE_CURRENT_LIST_DIR}/tables.def")
set(tables_generator "${CMAKE_CURRENT_LIST_DIR}/generate_tables.py")
set(tables_out "${CMAKE_BINARY_DIR}/generated/data/database/tables")

# The table names, read at configure time so the generated file list is known (re-read when tables.def
# changes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tables_def}")
file(STRINGS "${tables_def}" table_lines REGEX "^table ")
set(tables_generated "${tables_out}/all_tables.hpp" "${tables_out}/all_tables.cpp")
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "^table ([a-z_]+) .*" "\\1" table_name "${line}")
  list(APPEND tables_generated "${tables_out}/${table_name}_table.hpp" "${tables_out}/${table_name}_table.cpp")
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${tables_generated}
  COMMAND Python3::Interpreter "${tables_generator}" "${tables_def}" "${tables_out}"
  DEPENDS "${tables_def}" "${tables_generator}"
  COMMENT "Generating the local database's table classes"
  VERBATIM)

file(GLOB_RECURSE local_database_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(FILTER tables_generated INCLUDE REGEX "\\.cpp$")
# Only the application module uses it in the program, which links its objects in itself.
tavrin_module_own_objects(tavrin_local_database SOURCES ${local_database_sources} ${tables_generated} OWN_DEPS tavrin_sql)
# It sees the data layer and the layer below, as the rest of the layer does (see ../../CMakeLists.txt).
target_include_directories(tavrin_local_database_objects PRIVATE "${CMAKE_BINARY_DIR}/layers/data"
                           PUBLIC "${CMAKE_BINARY_DIR}/generated")
# What links the library (the tests) includes from the module's root.
target_include_directories(tavrin_local_database INTERFACE "${CMAKE_SOURCE_DIR}/module")
target_link_libraries(tavrin_local_database_objects PUBLIC tavrin_async nlohmann_json::nlohmann_json fmt::fmt
                                                    PRIVATE PkgConfig::GLIB)
target_compile_definitions(tavrin_local_database_objects PRIVATE TAVRIN_APPLICATION_ID="${TAVRIN_APPLICATION_ID}")
