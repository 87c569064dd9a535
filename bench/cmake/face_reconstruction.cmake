# The head reconstruction on the CPU back-end against OpenCV's bilateral
# filter and ICP odometry (rgbd module of libopencv-contrib-dev, bench only), on depth
# frames the engine renders (tests/support).
if(TARGET bench_face_reconstruction)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc rgbd)
  target_sources(bench_face_reconstruction PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HeadDepthRenderer.cpp)
  target_include_directories(bench_face_reconstruction PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_face_reconstruction PRIVATE ${OpenCV_LIBS})
endif()
