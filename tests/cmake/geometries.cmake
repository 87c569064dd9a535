# Geometry tests pack their model files into ZIP packages with minizip.
if(TARGET tests_Rendering)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GEOM_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  find_package(ZLIB REQUIRED)
  find_package(Protobuf REQUIRED)
  target_link_libraries(tests_Rendering PRIVATE PkgConfig::GEOM_MINIZIP ZLIB::ZLIB protobuf::libprotobuf)
endif()
