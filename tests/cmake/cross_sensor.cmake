# The cross-sensor tests make their frames with OpenCV's warpPerspective (a
# test-only dependency); without it they report a skip.
if(TARGET tests_TrelvoSDK)
  target_sources(tests_TrelvoSDK PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/MarkerCodes.cpp)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
  if(OpenCV_FOUND)
    target_link_libraries(tests_TrelvoSDK PRIVATE ${OpenCV_LIBS})
    target_include_directories(tests_TrelvoSDK SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(tests_TrelvoSDK PRIVATE TRELVO_TESTS_WITH_OPENCV=1)
  endif()
endif()
