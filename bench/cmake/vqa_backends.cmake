# Accelerator model benchmark: the shared synthetic picture.
if(TARGET bench_vqa_backends)
  target_sources(bench_vqa_backends PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
endif()
