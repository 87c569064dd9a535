# Square-marker detection benchmark: frames made by OpenCV (warps of marker
# prints onto a sample photo of Debian's opencv-doc), OpenCV's ArUco detector
# as the peer (bench only; never linked into the library).
if(TARGET bench_marker_detection)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs calib3d aruco)
  if(OpenCV_FOUND)
    target_sources(bench_marker_detection PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/OpenCvMarkerFrames.cpp
                                                  ${PROJECT_SOURCE_DIR}/tests/support/OpenCvPlanarFrames.cpp
                                                  ${PROJECT_SOURCE_DIR}/tests/support/OpenCvWarp.cpp
                                                  ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp)
    target_link_libraries(bench_marker_detection PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_marker_detection PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_marker_detection PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
