# tfbx files are checked against protoc's Python classes as well.
if(TARGET tests_engine)
  find_package(Protobuf REQUIRED)
  target_compile_definitions(tests_engine PRIVATE
    TRELVO_PROTOC="$<TARGET_FILE:protobuf::protoc>"
    TRELVO_TFBX_PROTO="${PROJECT_SOURCE_DIR}/engine/video/skinned/proto/KX_SkinnedMeshSerial.proto"
    TRELVO_TFBX_PY_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/engine/video/skinned/tfbx_check.py")
endif()
