# The code benchmark makes its symbols with the test generators, calls
# zxing-cpp directly as one peer and ZBar as the other when it is installed
# (optional, bench only; never linked into the library).
if(TARGET bench_codes)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_BENCH_ZXING REQUIRED IMPORTED_TARGET zxing)
  target_sources(bench_codes PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/BarcodeSymbols.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/MarkerFrameRenderer.cpp)
  target_link_libraries(bench_codes PRIVATE PkgConfig::TRELVO_BENCH_ZXING)
  pkg_check_modules(TRELVO_BENCH_ZBAR QUIET IMPORTED_TARGET zbar)
  if(TRELVO_BENCH_ZBAR_FOUND)
    target_link_libraries(bench_codes PRIVATE PkgConfig::TRELVO_BENCH_ZBAR)
    target_compile_definitions(bench_codes PRIVATE TRELVO_BENCH_WITH_ZBAR=1)
  endif()
endif()
