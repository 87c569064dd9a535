# The seeded synthetic scene generator of the pose-solver tests.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticScene.cpp)
endif()
