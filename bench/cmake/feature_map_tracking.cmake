# 3D feature-map sensor benchmark: frames the engine renders of the SLAM scene
# (tests/support), and OpenCV's ORB + brute-force matching + solvePnPRansac
# as the peer (bench only; never linked into the library).
if(TARGET bench_feature_map_tracking)
  target_sources(bench_feature_map_tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  target_link_libraries(bench_feature_map_tracking PRIVATE trelvo_rendering)
  find_package(OpenCV QUIET COMPONENTS core features2d calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_feature_map_tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_feature_map_tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_feature_map_tracking PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
