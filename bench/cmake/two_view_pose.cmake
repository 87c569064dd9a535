# Two-view relative pose benchmark: OpenCV's findEssentialMat and recoverPose
# as an optional peer (never linked into the library).
if(TARGET bench_two_view_pose)
  find_package(OpenCV QUIET COMPONENTS core calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_two_view_pose PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_two_view_pose PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_two_view_pose PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
