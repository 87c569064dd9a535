# Face detection through the face-kit layer against OpenCV's cascade
# detector called directly, and the forest estimator per depth frame (bench
# only links OpenCV here as the peer).
if(TARGET bench_face_tracking)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs objdetect)
  target_include_directories(bench_face_tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_face_tracking PRIVATE ${OpenCV_LIBS})
endif()
