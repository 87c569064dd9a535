# Box frames drawn by OpenCV from known poses for the edge-snapping tests
# (OpenCV is already a test dependency of tests_Tracking).
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/EdgeBoxScene.cpp)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  target_include_directories(tests_Tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS})
endif()
