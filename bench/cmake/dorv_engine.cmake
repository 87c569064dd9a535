# The DORV call-parameter benchmark decodes through libcurl as its baseline.
if(TARGET bench_dorv_engine)
  find_package(CURL REQUIRED)
  target_link_libraries(bench_dorv_engine PRIVATE CURL::libcurl)
endif()
