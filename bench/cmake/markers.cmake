# The marker benchmark renders its frames with the test renderer and compares
# against OpenCV's ArUco detector and AprilTag 3 when they are installed
# (optional, bench only; never linked into the library).
if(TARGET bench_markers)
  target_sources(bench_markers PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp)
  find_package(OpenCV QUIET COMPONENTS core imgproc aruco)
  if(OpenCV_FOUND)
    target_link_libraries(bench_markers PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_markers PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_markers PRIVATE TRELVO_BENCH_WITH_ARUCO=1)
  endif()
  find_library(APRILTAG_LIBRARY apriltag)
  find_library(APRILTAG_UTILS_LIBRARY apriltag-utils)
  find_path(APRILTAG_INCLUDE_DIR apriltag/apriltag.h)
  if(APRILTAG_LIBRARY AND APRILTAG_UTILS_LIBRARY AND APRILTAG_INCLUDE_DIR)
    target_link_libraries(bench_markers PRIVATE ${APRILTAG_LIBRARY} ${APRILTAG_UTILS_LIBRARY})
    target_include_directories(bench_markers PRIVATE ${APRILTAG_INCLUDE_DIR}/apriltag)
    target_compile_definitions(bench_markers PRIVATE TRELVO_BENCH_WITH_APRILTAG=1)
  endif()
endif()
