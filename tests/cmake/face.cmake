# The forest head-pose tests estimate on depth frames the engine renders
# (tests/support/HeadDepthRenderer.cpp).
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HeadDepthRenderer.cpp)
  target_link_libraries(tests_Tracking PRIVATE vela)
endif()
