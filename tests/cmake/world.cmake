# The content-client tests talk to servers of their own on 127.0.0.1 made
# with Debian's cpp-httplib (HTTPS through OpenSSL, with a certificate the
# openssl program makes at test time).
if(TARGET tests_World)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TRELVO_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  target_sources(tests_World PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LoopbackHttpServer.cpp)
  target_link_libraries(tests_World PRIVATE PkgConfig::TRELVO_TEST_HTTPLIB OpenSSL::SSL OpenSSL::Crypto CURL::libcurl)
endif()
# The DORV engine's tests drive the desktop SDK (and its engine renderer on an
# EGL pbuffer) through scene calls.
if(TARGET tests_World AND TARGET trelvo_facade)
  target_link_libraries(tests_World PRIVATE trelvo_facade)
endif()
