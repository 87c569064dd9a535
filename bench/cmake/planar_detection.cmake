# Planar detection benchmark: frames made by OpenCV (warps of the sample
# photos of Debian's opencv-doc), OpenCV's ORB pipeline as the peer (bench
# only; never linked into the library).
if(TARGET bench_planar_detection)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs features2d calib3d)
  if(OpenCV_FOUND)
    target_sources(bench_planar_detection PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/OpenCvPlanarFrames.cpp
                                                  ${PROJECT_SOURCE_DIR}/tests/support/OpenCvWarp.cpp)
    target_link_libraries(bench_planar_detection PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_planar_detection PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_planar_detection PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
