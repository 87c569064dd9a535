# The converter benchmark pairs the converter with Assimp's own import.
if(TARGET bench_meshpress)
  find_package(assimp REQUIRED)
  target_link_libraries(bench_meshpress PRIVATE meshpress_core assimp::assimp)
endif()
