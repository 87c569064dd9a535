# Marker tests draw synthetic frames with the shared renderer in tests/support.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerSampleSequence.cpp)
  target_compile_definitions(tests_Tracking PRIVATE TRELVO_EXAMPLES_DATA_DIR="${PROJECT_SOURCE_DIR}/examples/data")
endif()
