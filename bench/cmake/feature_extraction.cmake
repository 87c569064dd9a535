# Feature extraction benchmark: the shared synthetic pictures, and OpenCV's
# FAST and ORB as optional peers (never linked into the library).
if(TARGET bench_feature_extraction)
  target_sources(bench_feature_extraction PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  find_package(OpenCV QUIET COMPONENTS core features2d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_feature_extraction PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_feature_extraction PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_feature_extraction PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
