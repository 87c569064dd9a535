# The scene-archive tests write their archives with minizip.
if(TARGET tests_World)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_TEST_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  target_link_libraries(tests_World PRIVATE PkgConfig::TRELVO_TEST_MINIZIP)
endif()
