# Planar-target tracking tests: the synthetic planar sequence generator.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PlanarSequence.cpp)
endif()
# Classification data written on the test side.
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/ClassificationData.cpp)
endif()
# The facade tracks the synthetic planar sequence too.
if(TARGET tests_TrelvoSDK)
  target_sources(tests_TrelvoSDK PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PlanarSequence.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
endif()
