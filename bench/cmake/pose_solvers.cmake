# Pose-solver benchmark: the shared synthetic scenes, with OpenCV's PnP and
# homography routines as the optional peer (bench only, never in the library).
if(TARGET bench_pose_solvers)
  target_sources(bench_pose_solvers PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticScene.cpp)
  find_package(OpenCV QUIET COMPONENTS core calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_pose_solvers PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_pose_solvers PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_pose_solvers PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
