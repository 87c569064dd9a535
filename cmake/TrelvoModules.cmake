# trelvo_module(<target> [DEPS <libs>...])
# Builds every .cpp below the calling folder into a static library <target>.
# A folder without sources yet becomes an interface library, so later work
# only has to add files.
include(GNUInstallDirs)
set(TRELVO_MODULES "" CACHE INTERNAL "")
set(TRELVO_DEBUG_EXTRA_MODULES "" CACHE INTERNAL "")

# Only the public API leaves the shared library: library code is built hidden
# and TRELVO_API marks what is exported. (Programs keep the default, so that
# hooks such as __tsan_default_suppressions in test programs stay visible to
# the sanitizer run-times.)
function(trelvo_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(trelvo_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(pat IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pat}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    trelvo_hidden_visibility(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    set(TRELVO_MODULES ${TRELVO_MODULES} ${name} CACHE INTERNAL "")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
  endif()
endfunction()

# trelvo_debug_module(<target> SOURCES <files>... [DEPS <libs>...])
# Routines that only TrelvoSDKd carries: a static library of their own
# (linked by their tests), left out of TrelvoSDK and built again into the
# debug variant. The folder's trelvo_module excludes the same files.
function(trelvo_debug_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM M_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${name} STATIC ${M_SOURCES})
  trelvo_hidden_visibility(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set(TRELVO_DEBUG_EXTRA_MODULES ${TRELVO_DEBUG_EXTRA_MODULES} ${name} CACHE INTERNAL "")
endfunction()

# trelvo_test(<Folder> <module targets>...)
# One test executable per source folder: every .cpp in tests/<Folder>/.
function(trelvo_test folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" exe "tests_${folder}")
  add_executable(${exe} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/PrivateTempDir.cpp)
  target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE TRELVO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  # Parameterised tests are named by their generators; the parameter bytes stay
  # out of the CTest names.
  # One OpenMP thread per test process (the OCR engine's threads would spin
  # against every other test running in parallel).
  # Instrumented builds run several times slower: their tests get longer.
  set(timeout 120)
  if(TRELVO_SANITIZE)
    set(timeout 900)
  endif()
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "OMP_THREAD_LIMIT=1")
endfunction()
