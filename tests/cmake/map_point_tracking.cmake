# The map point tracking tests build their maps from the rendered SLAM scene.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/MapPointScene.cpp)
endif()
