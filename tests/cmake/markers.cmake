# Marker tests draw synthetic frames with the shared renderer in tests/support.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp)
endif()
