# The content-client benchmark runs its own loopback server (cpp-httplib),
# which is also the peer client; signatures of the peer go through OpenSSL.
if(TARGET bench_content_client)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  target_sources(bench_content_client PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LoopbackHttpServer.cpp)
  target_link_libraries(bench_content_client PRIVATE PkgConfig::TRELVO_BENCH_HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()
