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
set(_consumer_kinds cmake pkg-config)
if(TARGET TrelvoSDKd)
  list(APPEND _consumer_kinds cmake-debug pkg-config-debug)
endif()
foreach(kind IN LISTS _consumer_kinds)
  add_test(NAME packaging.consumer.${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/consumer.sh ${kind}
            ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/packaging/${kind} "${_consumer_flags}")
  set_tests_properties(packaging.consumer.${kind} PROPERTIES TIMEOUT 300)
endforeach()

# Every public header compiles on its own, without warnings, as an application
# includes it; and the SDK's interface alone lets an application use every
# object it hands out.
file(GLOB _public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/trelvo/*.h)
foreach(header IN LISTS _public_headers)
  get_filename_component(_name ${header} NAME_WE)
  add_test(NAME packaging.header_alone.${_name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
            -I${PROJECT_SOURCE_DIR}/include -x c++ ${header})
endforeach()
add_test(NAME packaging.header_alone.UsesITrelvoSDKAlone
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
          -I${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/packaging/UsesITrelvoSDKAlone.cpp)
# Every operation of the public headers carries a Doxygen comment, and every
# header makes complete the interfaces it names.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME packaging.header_complete
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_header_completeness.py
            ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR}/include)
  add_test(NAME packaging.header_docs
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_header_docs.py
            ${PROJECT_SOURCE_DIR}/include/trelvo)
  # The user documentation names every sensor type, keyword, scene call and
  # error code the sources know, and none of the statements they disprove.
  add_test(NAME packaging.docs_names
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_docs.py ${PROJECT_SOURCE_DIR})
endif()
# The examples of the installed docs/slam.md, location.md and scenes.md, built
# against the installed, moved SDK and run on the installed sample data.
add_test(NAME packaging.docs_examples
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/doc_snippets.sh
          ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/packaging/docs "${_consumer_flags}")
set_tests_properties(packaging.docs_examples PROPERTIES TIMEOUT 300)
# The reference pages of the public headers (cd docs && doxygen) come without
# a warning.
find_program(TRELVO_DOXYGEN doxygen)
if(TRELVO_DOXYGEN)
  add_test(NAME packaging.doxygen
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/doxygen_clean.sh ${TRELVO_DOXYGEN}
            ${PROJECT_SOURCE_DIR}/docs ${PROJECT_BINARY_DIR}/packaging/doxygen)
endif()
# Every public operation of the installed headers, called once from a program
# generated from them (clang, a test package, reads the headers).
add_test(NAME packaging.api-consumer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/api_consumer.sh
          ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/packaging/api "${_consumer_flags}")
set_tests_properties(packaging.api-consumer PROPERTIES TIMEOUT 300)
