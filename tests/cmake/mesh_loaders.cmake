# The mesh loaders read models that a Python script writes at test time.
if(TARGET tests_engine)
  target_compile_definitions(tests_engine PRIVATE
    TRELVO_MESH_MODELS_PY="${CMAKE_CURRENT_SOURCE_DIR}/engine/scene/loaders/mesh_models.py")
endif()
