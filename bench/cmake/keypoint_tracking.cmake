# Keypoint tracking benchmark (4-level pyramids): the shared synthetic pictures, and OpenCV's
# pyramidal Lucas-Kanade as an optional peer (never linked into the library).
if(TARGET bench_keypoint_tracking)
  target_sources(bench_keypoint_tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  find_package(OpenCV QUIET COMPONENTS core imgproc video)
  if(OpenCV_FOUND)
    target_link_libraries(bench_keypoint_tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_keypoint_tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_keypoint_tracking PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
