# SLAM tests track frames of a small scene that the engine renderer draws on
# an EGL pbuffer (tests/support/SlamSceneGenerator).
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp)
  target_link_libraries(tests_Tracking PRIVATE trelvo_rendering)
endif()
if(TARGET tests_TrelvoSDK)
  target_sources(tests_TrelvoSDK PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp)
endif()
