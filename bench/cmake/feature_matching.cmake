# Matching and robust homography benchmark: OpenCV's brute-force matcher and
# findHomography as optional peers (never linked into the library).
if(TARGET bench_feature_matching)
  find_package(OpenCV QUIET COMPONENTS core features2d calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_feature_matching PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_feature_matching PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_feature_matching PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
