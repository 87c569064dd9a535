# The Unity host loads libtrelvosdk with dlopen and finds every export by its
# plain name (a process of its own: the test executables link the modules
# statically, whose message descriptors would be registered twice).
if(TARGET tests_Unity AND TARGET trelvosdk AND NOT TRELVO_SANITIZE)
  add_executable(unity_plugin_host ${CMAKE_CURRENT_SOURCE_DIR}/support/UnityPluginHost.cpp)
  target_link_libraries(unity_plugin_host PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(tests_Unity unity_plugin_host trelvosdk)
  add_test(NAME Unity.HostFindsEveryExportOfLibtrelvosdk
           COMMAND unity_plugin_host $<TARGET_FILE:trelvosdk>)
  set_tests_properties(Unity.HostFindsEveryExportOfLibtrelvosdk PROPERTIES TIMEOUT 60
    PASS_REGULAR_EXPRESSION "exports=78 missing=0 version=trelvo SDK v6.0.1 event=0 internals-hidden=1")
endif()
