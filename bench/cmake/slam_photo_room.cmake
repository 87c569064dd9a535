# SLAM over the ray-cast photo room (tests/support/PhotoRoomScene, photos of
# opencv-doc loaded with OpenCV): ours against a monocular OpenCV pipeline
# (ORB, essential matrix, triangulation, PnP RANSAC), bench only.
if(TARGET bench_slam_photo_room)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs features2d calib3d)
  if(OpenCV_FOUND)
    target_sources(bench_slam_photo_room PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PhotoRoomScene.cpp
                   ${PROJECT_SOURCE_DIR}/tests/support/SlamSceneGenerator.cpp
                   ${PROJECT_SOURCE_DIR}/tests/support/SyntheticTexture.cpp)
    target_link_libraries(bench_slam_photo_room PRIVATE trelvo_rendering ${OpenCV_LIBS})
    target_include_directories(bench_slam_photo_room PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_compile_definitions(bench_slam_photo_room PRIVATE TRELVO_BENCH_WITH_OPENCV=1)
  else()
    set_target_properties(bench_slam_photo_room PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
