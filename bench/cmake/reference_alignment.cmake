# Reference-point alignment of the robust planar sensor: frames made by
# OpenCV (warps of the sample photos of Debian's opencv-doc), OpenCV's
# warpAffine + matchTemplate as the peer (bench only; never linked into the
# library).
if(TARGET bench_reference_alignment)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
  if(OpenCV_FOUND)
    target_sources(bench_reference_alignment PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/OpenCvPlanarFrames.cpp
                                                     ${PROJECT_SOURCE_DIR}/tests/support/OpenCvWarp.cpp)
    target_link_libraries(bench_reference_alignment PRIVATE ${OpenCV_LIBS})
    target_include_directories(bench_reference_alignment PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_reference_alignment PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  endif()
endif()
