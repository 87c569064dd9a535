# Camera calibration benchmark: OpenCV's calibrateCamera as the optional peer
# (bench only, never in the library).
if(TARGET bench_camera_calibration)
  find_package(OpenCV QUIET COMPONENTS core calib3d)
  if(OpenCV_FOUND)
    target_link_libraries(bench_camera_calibration PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_camera_calibration PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_camera_calibration PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
