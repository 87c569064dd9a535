include(CMakePackageConfigHelpers)

# TrelvoSDKd, the debug variant, installs beside TrelvoSDK (target
# TrelvoSDK::TrelvoSDKd, pkg-config name trelvod).
set(_trelvo_installed TrelvoSDK)
if(TARGET TrelvoSDKd)
  list(APPEND _trelvo_installed TrelvoSDKd)
endif()
install(TARGETS ${_trelvo_installed} EXPORT TrelvoSDKTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Android interface (include/trelvo/android) belongs to libtrelvosdk.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/trelvo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        PATTERN android EXCLUDE)
install(EXPORT TrelvoSDKTargets NAMESPACE TrelvoSDK::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TrelvoSDK)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TrelvoSDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TrelvoSDKConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TrelvoSDK)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TrelvoSDKConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TrelvoSDKConfig.cmake ${PROJECT_BINARY_DIR}/TrelvoSDKConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TrelvoSDK)
# trelvo.pc is relocatable: its prefix is found from its own folder.
file(RELATIVE_PATH TRELVO_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" TRELVO_PC_PREFIX "${TRELVO_PC_PREFIX}")
foreach(d LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${d}}")
    set(TRELVO_PC_${d} "${CMAKE_INSTALL_${d}}")
  else()
    set(TRELVO_PC_${d} "\${prefix}/${CMAKE_INSTALL_${d}}")
  endif()
endforeach()
set(TRELVO_PC_NAME trelvo)
set(TRELVO_PC_LIBRARY TrelvoSDK)
set(TRELVO_PC_DESCRIPTION "Trelvo augmented-reality SDK")
configure_file(${PROJECT_SOURCE_DIR}/cmake/trelvo.pc.in ${PROJECT_BINARY_DIR}/trelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET TrelvoSDKd)
  set(TRELVO_PC_NAME trelvod)
  set(TRELVO_PC_LIBRARY TrelvoSDKd)
  set(TRELVO_PC_DESCRIPTION "Trelvo augmented-reality SDK, debug variant (standard-library checks, debug vision routines)")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/trelvo.pc.in ${PROJECT_BINARY_DIR}/trelvod.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/trelvod.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
# What a user of the installed SDK reads and builds first, under
# share/doc/TrelvoSDK/: the README with docs/ beside it (their links stay
# valid), and the sample program's sources with its data in examples/.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        PATTERN doxygen EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/sample.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/data DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
