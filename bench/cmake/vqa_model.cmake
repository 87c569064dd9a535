# Accelerator model benchmark: the shared synthetic picture.
if(TARGET bench_vqa_model)
  target_sources(bench_vqa_model PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
endif()
