# Intermarker bundle adjustment benchmark: the seeded marker-corner problems
# of the tests, Ceres Solver as the peer when it is installed (bench only).
if(TARGET bench_intermarker_calibration)
  target_sources(bench_intermarker_calibration PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/MarkerCornerProblem.cpp)
  find_package(Ceres QUIET)
  if(Ceres_FOUND)
    target_link_libraries(bench_intermarker_calibration PRIVATE Ceres::ceres)
    target_compile_definitions(bench_intermarker_calibration PRIVATE TRELVO_BENCH_WITH_CERES=1)
  endif()
endif()
