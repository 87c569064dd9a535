# The skinning benchmark compares against a plain Eigen matrix-palette loop.
if(TARGET bench_skinning)
  find_package(Eigen3 REQUIRED NO_MODULE)
  target_link_libraries(bench_skinning PRIVATE Eigen3::Eigen)
endif()
