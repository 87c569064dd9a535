# Feature extraction tests: the shared synthetic texture generator, and
# OpenCV's FAST as an optional reference (stored corner lists without it).
if(TARGET tests_Tracking)
  target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
  find_package(OpenCV QUIET COMPONENTS core features2d)
  if(OpenCV_FOUND)
    target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(tests_Tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(tests_Tracking PRIVATE TRELVO_TEST_WITH_OPENCV=1)
  endif()
endif()
