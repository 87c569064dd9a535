# Photo-textured box frames (exact homographies of OpenCV's sample photos) for
# the edge and hybrid tracking tests.
if(TARGET tests_Tracking)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PhotoBoxScene.cpp)
  target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS})
endif()
