# The window benchmark's plain-EGL baseline opens its own X connection.
if(TARGET bench_window_present)
  find_package(X11 REQUIRED)
  target_link_libraries(bench_window_present PRIVATE X11::X11)
endif()
