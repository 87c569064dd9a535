# The desktop DORV host's tests run Qt WebKit pages on the offscreen platform
# (set by the tests themselves); the desktop opener is replaced by a URL
# recorder (a QObject with a slot, hence moc).
if(TARGET tests_TrelvoSDK AND TARGET trelvo_dorv_qt)
  find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets WebKit WebKitWidgets Multimedia)
  qt5_wrap_cpp(_dorv_qt_test_moc ${PROJECT_SOURCE_DIR}/tests/support/QtUrlRecorder.h)
  target_sources(tests_TrelvoSDK PRIVATE ${_dorv_qt_test_moc})
  target_link_libraries(tests_TrelvoSDK PRIVATE trelvo_dorv_qt Qt5::Widgets Qt5::WebKitWidgets Qt5::Multimedia)
endif()
