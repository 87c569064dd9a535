# Bundle adjustment benchmark: the seeded problems of the tests, Ceres Solver
# as the peer when it is installed (bench only; never linked into the library).
if(TARGET bench_bundle_adjustment)
  target_sources(bench_bundle_adjustment PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/BundleProblem.cpp)
  find_package(Ceres QUIET)
  if(Ceres_FOUND)
    target_link_libraries(bench_bundle_adjustment PRIVATE Ceres::ceres)
    target_compile_definitions(bench_bundle_adjustment PRIVATE TRELVO_BENCH_WITH_CERES=1)
  endif()
endif()
