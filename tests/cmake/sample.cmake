# The sample program built in the tree, and a test that runs it and reads back
# the screenshots of its drawing section.
add_executable(trelvo_sample_intree ${PROJECT_SOURCE_DIR}/examples/sample.cpp)
target_link_libraries(trelvo_sample_intree PRIVATE TrelvoSDK)
set_target_properties(trelvo_sample_intree PROPERTIES OUTPUT_NAME trelvo_sample)

add_executable(tests_sample
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/SampleDrawingTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PrivateTempDir.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/MarkerSampleSequence.cpp)
target_link_libraries(tests_sample PRIVATE trelvo_tracking GTest::gtest GTest::gtest_main)
target_compile_definitions(tests_sample PRIVATE
  TRELVO_SAMPLE_EXE="$<TARGET_FILE:trelvo_sample_intree>"
  TRELVO_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tests_sample trelvo_sample_intree)
gtest_discover_tests(tests_sample DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
