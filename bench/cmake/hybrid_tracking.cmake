# Hybrid edge-and-feature sensor benchmark: box-on-floor frames drawn by OpenCV.
if(TARGET bench_hybrid_tracking)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  target_sources(bench_hybrid_tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/EdgeBoxScene.cpp)
  target_include_directories(bench_hybrid_tracking PRIVATE ${OpenCV_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_hybrid_tracking PRIVATE ${OpenCV_LIBS})
endif()
