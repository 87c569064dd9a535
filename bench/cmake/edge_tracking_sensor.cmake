# Edge-based tracking sensor benchmark: box frames drawn by OpenCV and ViSP's
# model-based edge tracker as the peer (bench only; never linked into the
# library).
if(TARGET bench_edge_tracking_sensor)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  find_path(VISP_INCLUDE_DIR visp3/mbt/vpMbEdgeTracker.h PATH_SUFFIXES x86_64-linux-gnu REQUIRED)
  find_library(VISP_MBT_LIBRARY visp_mbt REQUIRED)
  find_library(VISP_CORE_LIBRARY visp_core REQUIRED)
  find_library(VISP_ME_LIBRARY visp_me REQUIRED)
  target_sources(bench_edge_tracking_sensor PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/EdgeBoxScene.cpp)
  target_include_directories(bench_edge_tracking_sensor PRIVATE ${OpenCV_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR}
                             ${VISP_INCLUDE_DIR})
  target_link_libraries(bench_edge_tracking_sensor PRIVATE ${OpenCV_LIBS} ${VISP_MBT_LIBRARY} ${VISP_ME_LIBRARY}
                        ${VISP_CORE_LIBRARY})
endif()
