# The mesh loaders read models that a Python script writes at test time.
if(TARGET tests_engine)
  target_compile_definitions(tests_engine PRIVATE
    TRELVO_MESH_MODELS_PY="${CMAKE_CURRENT_SOURCE_DIR}/engine/mesh_models.py")
endif()
