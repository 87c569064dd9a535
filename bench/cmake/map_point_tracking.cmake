# Map point tracking benchmark: frames the engine renders of the SLAM scene
# (tests/support), and OpenCV's pyramidal Lucas-Kanade with solvePnPRansac and
# iterative solvePnP as the peer (bench only; never linked into the library).
if(TARGET bench_map_point_tracking)
  target_sources(bench_map_point_tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/MapPointScene.cpp ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  target_link_libraries(bench_map_point_tracking PRIVATE trelvo_rendering)
  find_package(OpenCV QUIET COMPONENTS core imgproc video calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_map_point_tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_map_point_tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_map_point_tracking PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
