# The models' enumerations (members, wire values, labels) are data: each area that has coded fields lists
# them in <area>/vocabularies.def, and generate_vocabularies.py writes <build>/generated/data/models/<area>/
# vocabularies.hpp from it at build time, which the area's model headers include. The headers are made
# before anything that sees the local database's include root (every layer above core and the tests).
set(vocabularies_generator "${CMAKE_CURRENT_LIST_DIR}/generate_vocabularies.py")
set(vocabularies_out "${CMAKE_BINARY_DIR}/generated/data/models")
file(GLOB vocabularies_defs CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*/vocabularies.def")
list(SORT vocabularies_defs)
set(vocabularies_generated)
foreach(def IN LISTS vocabularies_defs)
  get_filename_component(area_dir "${def}" DIRECTORY)
  get_filename_component(area "${area_dir}" NAME)
  list(APPEND vocabularies_generated "${vocabularies_out}/${area}/vocabularies.hpp")
endforeach()

add_custom_command(
  OUTPUT ${vocabularies_generated}
  COMMAND Python3::Interpreter "${vocabularies_generator}" "${vocabularies_out}" ${vocabularies_defs}
  DEPENDS ${vocabularies_defs} "${vocabularies_generator}" "${CMAKE_CURRENT_LIST_DIR}/../database/generate_tables.py"
  COMMENT "Generating the models' enumeration headers"
  VERBATIM)
add_custom_target(tavrin_model_vocabularies DEPENDS ${vocabularies_generated})
add_dependencies(tavrin_local_database_objects tavrin_model_vocabularies)
