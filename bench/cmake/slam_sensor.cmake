# SLAM sensor benchmark: frames the engine renders of the SLAM scene
# (tests/support), and OpenCV's pyramidal Lucas-Kanade with solvePnPRansac
# and iterative solvePnP as the peer (bench only; never linked into the library).
if(TARGET bench_slam_sensor)
  target_sources(bench_slam_sensor PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  target_link_libraries(bench_slam_sensor PRIVATE trelvo_rendering)
  find_package(OpenCV QUIET COMPONENTS core imgproc video calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_slam_sensor PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_slam_sensor PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_slam_sensor PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
