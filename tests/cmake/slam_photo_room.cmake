# SLAM accuracy tests on a room corner ray cast in the test (photo textures
# from opencv-doc, loaded with OpenCV's imgcodecs). Without OpenCV they skip.
if(TARGET tests_Tracking)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
  if(OpenCV_FOUND)
    target_sources(tests_Tracking PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PhotoRoomScene.cpp)
    target_link_libraries(tests_Tracking PRIVATE ${OpenCV_LIBS})
    target_include_directories(tests_Tracking PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(tests_Tracking PRIVATE TRELVO_TEST_WITH_PHOTO_ROOM=1)
  endif()
endif()
