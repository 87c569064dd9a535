# The Android layer's tests start a Java VM (the invocation API) with the
# Java-side classes and the framework stand-ins; one more test loads
# libtrelvosdk from Java by its name.
if(TARGET tests_Android)
  # The Unity plug-in's creation runs on the VM too (its natives are registered).
  target_link_libraries(tests_Android PRIVATE trelvo_unity ${JAVA_JVM_LIBRARY})
  get_target_property(_android_stubs_jar trelvo_android_stubs JAR_FILE)
  get_target_property(_android_java_jar trelvo_android_java JAR_FILE)
  add_dependencies(tests_Android trelvo_android_stubs trelvo_android_java)
  # The Java side of the DORV interpreter's scene test.
  include(UseJava)
  add_jar(tests_android_scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Android/java/ScenePageInterpreter.java
          INCLUDE_JARS trelvo_android_stubs trelvo_android_java OUTPUT_NAME android-scene-page)
  get_target_property(_android_scene_jar tests_android_scene JAR_FILE)
  add_dependencies(tests_Android tests_android_scene)
  target_compile_definitions(tests_Android PRIVATE
    TRELVO_ANDROID_CLASSPATH="${_android_stubs_jar}:${_android_java_jar}:${_android_scene_jar}")

  # The Android interface compiles on its own with the JDK's JNI headers.
  add_test(NAME packaging.header_alone.android.ITrelvoSDKAndroid
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}/include
            -I${JAVA_INCLUDE_PATH} -I${JAVA_INCLUDE_PATH2} -x c++
            ${PROJECT_SOURCE_DIR}/include/trelvo/android/ITrelvoSDKAndroid.h)

  # A sanitized library cannot be loaded into a plain java process.
  if(TRELVO_SANITIZE)
    return()
  endif()
  add_jar(tests_android_java SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Android/java/LoadCheck.java
          INCLUDE_JARS trelvo_android_stubs trelvo_android_java OUTPUT_NAME android-load-check)
  get_target_property(_android_check_jar tests_android_java JAR_FILE)
  add_dependencies(tests_Android tests_android_java trelvosdk)
  add_test(NAME Android.JavaLoadsLibtrelvosdk
           COMMAND ${Java_JAVA_EXECUTABLE} -Djava.library.path=$<TARGET_FILE_DIR:trelvosdk>
                   -cp "${_android_check_jar}:${_android_stubs_jar}:${_android_java_jar}" LoadCheck)
  set_tests_properties(Android.JavaLoadsLibtrelvosdk PROPERTIES TIMEOUT 60
                       PASS_REGULAR_EXPRESSION "abi=x86_64 cameras=2 loaded=1")
endif()
