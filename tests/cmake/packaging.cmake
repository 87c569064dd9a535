# Packaging: the exported symbols of libTrelvoSDK.so, and programs built
# against an installed (and moved) copy of the SDK through its CMake package
# and through pkg-config.
add_executable(tests_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging/ExportedSymbolsTest.cpp)
target_link_libraries(tests_packaging PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(tests_packaging PRIVATE
  TRELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TRELVO_SDK_LIBRARY="$<TARGET_FILE:TrelvoSDK>")
add_dependencies(tests_packaging TrelvoSDK)
gtest_discover_tests(tests_packaging DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)

set(_consumer_flags "")
if(TRELVO_SANITIZE)
  set(_consumer_flags "-fsanitize=${TRELVO_SANITIZE}")
endif()
foreach(kind cmake pkg-config)
  add_test(NAME packaging.consumer.${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/consumer.sh ${kind}
            ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/packaging/${kind} "${_consumer_flags}")
  set_tests_properties(packaging.consumer.${kind} PROPERTIES TIMEOUT 300)
endforeach()

# Every public operation of the installed headers, called once from a program
# generated from them (clang, a test package, reads the headers).
add_test(NAME packaging.api-consumer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/api_consumer.sh
          ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/packaging/api "${_consumer_flags}")
set_tests_properties(packaging.api-consumer PROPERTIES TIMEOUT 300)
