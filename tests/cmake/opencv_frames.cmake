# Frames made with OpenCV (warps of Debian's opencv-doc sample photos and of
# marker prints) for the planar and marker detection-limit tests. Without
# OpenCV's imgcodecs, aruco and calib3d those tests skip.
if(TARGET tests_Tracking)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs aruco calib3d)
  if(OpenCV_FOUND)
    target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/OpenCvWarp.cpp
                                          ${PROJECT_SOURCE_DIR}/tests/support/OpenCvPlanarFrames.cpp
                                          ${PROJECT_SOURCE_DIR}/tests/support/OpenCvMarkerFrames.cpp
                                          ${PROJECT_SOURCE_DIR}/tests/support/OpenCvMarkerSheet.cpp)
    target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(tests_Tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(tests_Tracking PRIVATE TRELVO_TEST_WITH_OPENCV_FRAMES=1)
  endif()
endif()
