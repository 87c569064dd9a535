# Planar target tracking benchmark: the synthetic planar sequence, and
# OpenCV's ORB + brute-force matching + RANSAC homography as an optional peer.
if(TARGET bench_planar_tracking)
  target_sources(bench_planar_tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PlanarSequence.cpp
                                               ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  find_package(OpenCV QUIET COMPONENTS core features2d calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_planar_tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_planar_tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_planar_tracking PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
