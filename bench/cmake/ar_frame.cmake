# The whole-AR-frame benchmark renders its marker frames with the test
# renderer and reads the sample's SLAM configuration, map and frames.
if(TARGET bench_ar_frame)
  target_sources(bench_ar_frame PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp)
  target_compile_definitions(bench_ar_frame PRIVATE TRELVO_EXAMPLES_DATA="${PROJECT_SOURCE_DIR}/examples/data")
endif()
