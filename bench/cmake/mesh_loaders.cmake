# Assimp's importer is an optional peer of the mesh loader benchmark.
if(TARGET bench_mesh_loaders)
  find_package(assimp QUIET)
  if(TARGET assimp::assimp)
    target_link_libraries(bench_mesh_loaders PRIVATE assimp::assimp)
    target_compile_definitions(bench_mesh_loaders PRIVATE TRELVO_HAVE_ASSIMP=1)
  endif()
endif()
