# Edge snapping benchmark: box frames drawn by OpenCV, OpenCV's Sobel as the
# edge-search peer and Embree's occlusion queries as the ray-query peer
# (bench only; never linked into the library).
if(TARGET bench_edge_snapping)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  find_package(embree 3 REQUIRED)
  target_sources(bench_edge_snapping PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/EdgeBoxScene.cpp)
  target_include_directories(bench_edge_snapping PRIVATE ${OpenCV_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_edge_snapping PRIVATE ${OpenCV_LIBS} embree)
endif()
