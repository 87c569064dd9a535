# Code detection under degradation: frames made with zint and OpenCV, ZBar
# as the peer in the same run (bench only; never linked into the library).
if(TARGET bench_code_detection)
  find_package(PkgConfig REQUIRED)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs calib3d)
  pkg_check_modules(TRELVO_BENCH_ZBAR_DET REQUIRED IMPORTED_TARGET zbar)
  find_library(TRELVO_ZINT_LIBRARY zint REQUIRED)
  target_sources(bench_code_detection PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/CodeSceneFrames.cpp)
  target_include_directories(bench_code_detection PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_code_detection PRIVATE ${OpenCV_LIBS} PkgConfig::TRELVO_BENCH_ZBAR_DET
                        ${TRELVO_ZINT_LIBRARY})
endif()
