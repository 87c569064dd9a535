# The converter tests run the program, read its ZIP packages with minizip,
# compare with what Assimp reads, and load the results through the SDK on a
# pbuffer context.
if(TARGET tests_tools_meshpress)
  find_package(assimp REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MESHPRESS_TEST_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_dependencies(tests_tools_meshpress meshpress)
  target_compile_definitions(tests_tools_meshpress PRIVATE MESHPRESS_EXE="$<TARGET_FILE:meshpress>")
  target_link_libraries(tests_tools_meshpress PRIVATE assimp::assimp PkgConfig::MESHPRESS_TEST_MINIZIP trelvo_facade)
endif()
