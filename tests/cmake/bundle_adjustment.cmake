# The bundle-adjustment tests share their seeded multi-view problems with the
# benchmarks.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/BundleProblem.cpp)
endif()
