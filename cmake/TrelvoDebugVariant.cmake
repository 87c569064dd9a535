# TrelvoSDKd: every module built again as <module>_d with the standard
# library's debug mode (checked iterators and containers) and its assertions,
# plus the debug-only vision routines; the shared library TrelvoSDKd is made of
# those objects. Debug-mode containers have another layout, so everything that
# links a _d module is built with the same definitions (they are PUBLIC).
set(TRELVO_DEBUG_DEFINITIONS _GLIBCXX_DEBUG _GLIBCXX_ASSERTIONS TRELVO_DEBUG_ROUTINES=1)

# Sources that hand standard containers to C++ libraries built without debug
# mode (zxing-cpp, tesseract's Init, protobuf's reflection, OpenCV's cascade
# detector) keep the release
# containers there; their own interfaces carry none.
set(TRELVO_DEBUG_RELEASE_CONTAINERS
  ${PROJECT_SOURCE_DIR}/Tracking/Codes/BarcodeDecoder.cpp
  ${PROJECT_SOURCE_DIR}/Tracking/Codes/TesseractInit.cpp
  ${PROJECT_SOURCE_DIR}/Common/Messages/VisualSearchMessages.cpp
  ${PROJECT_SOURCE_DIR}/platform/facekit/CascadeDetector.cpp)

# The imported targets the modules link, visible here too.
find_package(OpenGL REQUIRED COMPONENTS EGL OpenGL)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(OpenSSL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(Protobuf REQUIRED)
find_package(X11 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRELVO_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TRELVO_ZXING REQUIRED IMPORTED_TARGET zxing)
pkg_check_modules(TRELVO_TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(TRELVO_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(OPENNI2 REQUIRED IMPORTED_TARGET libopenni2)
pkg_check_modules(ALSA QUIET IMPORTED_TARGET alsa)
find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia WebKit WebKitWidgets)

# Further link items to replace in twins: "from=to" entries (to empty: dropped).
set(TRELVO_DEBUG_LINK_MAP "")

function(trelvo_debug_map_items out)
  set(result "")
  foreach(item IN LISTS ARGN)
    set(drop FALSE)
    foreach(pair IN LISTS TRELVO_DEBUG_LINK_MAP)
      string(FIND "${pair}" "=" eq)
      string(SUBSTRING "${pair}" 0 ${eq} from)
      math(EXPR rest "${eq} + 1")
      string(SUBSTRING "${pair}" ${rest} -1 to)
      if(item STREQUAL from OR item STREQUAL "$<LINK_ONLY:${from}>")
        if(to STREQUAL "")
          set(drop TRUE)
        else()
          string(REPLACE "${from}" "${to}" item "${item}")
        endif()
      endif()
    endforeach()
    if(drop)
      continue()
    endif()
    foreach(m IN LISTS TRELVO_MODULES TRELVO_DEBUG_EXTRA_MODULES)
      if(item STREQUAL m)
        set(item ${m}_d)
      elseif(item STREQUAL "$<LINK_ONLY:${m}>")
        set(item "$<LINK_ONLY:${m}_d>")
      endif()
    endforeach()
    list(APPEND result "${item}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# <target>_d: the same sources, properties and links (modules mapped to
# their _d twins), with the debug definitions.
function(trelvo_debug_twin m)
  get_target_property(srcs ${m} SOURCES)
  get_target_property(dir ${m} SOURCE_DIR)
  get_target_property(type ${m} TYPE)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${m}_d ${srcs})
  else()
    add_library(${m}_d STATIC ${srcs})
    trelvo_hidden_visibility(${m}_d)
  endif()
  foreach(s IN LISTS srcs)
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS GENERATED)
      get_source_file_property(v ${s} DIRECTORY ${dir} ${p})
      if(v)
        set_source_files_properties(${s} TARGET_DIRECTORY ${m}_d PROPERTIES ${p} "${v}")
      endif()
    endforeach()
  endforeach()
  foreach(p INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
            INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(v ${m} ${p})
    if(v)
      set_property(TARGET ${m}_d PROPERTY ${p} "${v}")
    endif()
  endforeach()
  foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(v ${m} ${p})
    if(v)
      trelvo_debug_map_items(mapped ${v})
      set_property(TARGET ${m}_d PROPERTY ${p} "${mapped}")
    endif()
  endforeach()
  get_target_property(defs ${m}_d COMPILE_DEFINITIONS)
  if(defs AND TRELVO_DEBUG_DROP_DEFINITIONS)
    list(REMOVE_ITEM defs ${TRELVO_DEBUG_DROP_DEFINITIONS})
    set_property(TARGET ${m}_d PROPERTY COMPILE_DEFINITIONS "${defs}")
  endif()
  target_compile_definitions(${m}_d PUBLIC ${TRELVO_DEBUG_DEFINITIONS})
  foreach(s IN LISTS TRELVO_DEBUG_RELEASE_CONTAINERS)
    if(s IN_LIST srcs)
      set_source_files_properties(${s} TARGET_DIRECTORY ${m}_d PROPERTIES COMPILE_OPTIONS "-U_GLIBCXX_DEBUG")
    endif()
  endforeach()
  # Generated sources come from the release target's rules.
  add_dependencies(${m}_d ${m})
endfunction()

set(TRELVO_DEBUG_MODULES "")
foreach(m IN LISTS TRELVO_MODULES TRELVO_DEBUG_EXTRA_MODULES)
  trelvo_debug_twin(${m})
  list(APPEND TRELVO_DEBUG_MODULES ${m}_d)
endforeach()

trelvo_sdk_library(TrelvoSDKd ${TRELVO_DEBUG_MODULES})
