# Writes the linker version script of libTrelvoSDK.so into
# TRELVO_VERSION_SCRIPT. Only default-visibility symbols (TRELVO_API and the
# plain-named entry points) can be exported at all; the script further keeps
# just those of the public namespaces and the plain C names, so template
# instantiations of other namespaces (std::, Eigen, protobuf) stay inside.
# The public boundary lives in the namespace trelvo (nested ones included).
set(TRELVO_PUBLIC_NAMESPACES trelvo)

set(_patterns "")
foreach(ns IN LISTS TRELVO_PUBLIC_NAMESPACES)
  string(LENGTH "${ns}" _len)
  set(n "${_len}${ns}")
  # Functions and data (plain, const, volatile and ref-qualified members),
  # type information, vtables, VTTs, construction vtables, thunks and guards.
  foreach(p _ZN _ZNK _ZNV _ZNVK _ZNR _ZNO _ZNKR _ZNKO _ZTIN _ZTSN _ZTVN _ZTTN _ZTCN _ZGVN)
    string(APPEND _patterns "    ${p}${n}*;\n")
  endforeach()
  foreach(p _ZTh _ZTv _ZTc)
    string(APPEND _patterns "    ${p}*_N${n}*;\n    ${p}*_NK${n}*;\n")
  endforeach()
endforeach()

# Written through configure_file so that an unchanged script relinks nothing.
set(TRELVO_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/TrelvoSDK.map)
file(WRITE ${PROJECT_BINARY_DIR}/TrelvoSDK.map.tmp "{\n  global:\n${_patterns}    [!_]*;\n  local:\n    *;\n};\n")
configure_file(${PROJECT_BINARY_DIR}/TrelvoSDK.map.tmp ${TRELVO_VERSION_SCRIPT} COPYONLY)
