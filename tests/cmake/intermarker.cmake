# The intermarker calibration tests and benches share seeded marker-corner
# bundle problems.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/MarkerCornerProblem.cpp)
endif()
