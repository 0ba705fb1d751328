# The checkout under injected faults: a till process of its own (checkout_child) against the loopback
# server, driven by a harness that the soak program in bench/sales shares. Included by the tests and, in a
# build without them, by the benchmarks.
add_executable(checkout_child "${CMAKE_CURRENT_LIST_DIR}/checkout_child.cpp")
set_target_properties(checkout_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
                                                INSTALL_RPATH "${TAVRIN_BIN_DIR}/lib")
target_include_directories(checkout_child PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(checkout_child PRIVATE tavrin_app GTest::gtest)

add_library(sales_fault_harness STATIC "${CMAKE_CURRENT_LIST_DIR}/checkout_faults.cpp")
target_include_directories(sales_fault_harness PUBLIC "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(sales_fault_harness PUBLIC tavrin_test_support_http nlohmann_json::nlohmann_json fmt::fmt)
add_dependencies(sales_fault_harness checkout_child)
