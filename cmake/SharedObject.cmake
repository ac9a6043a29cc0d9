# typs_shared_object(TARGET EXPORT_MAP FILE [NODELETE]): how each of our shared objects is linked.
#
# - It exports exactly the names of its version script FILE (not even the unique symbols of
#   inline templates), and relinks when the script changes.
# - Every symbol resolves when it is linked (--no-undefined). Not in a sanitizer build: clang
#   links a sanitizer's run-time into executables only, so a sanitized shared object has
#   undefined references by design.
# - NODELETE keeps it mapped after dlclose (-z nodelete); the caller says why.
# Position-independent code and hidden visibility are set for every target in CMakeLists.txt.
function(typs_shared_object target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NODELETE" "EXPORT_MAP" "")
  if(NOT ARG_EXPORT_MAP OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: typs_shared_object(TARGET EXPORT_MAP FILE [NODELETE])")
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORT_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORT_MAP})
  if(TYPS_SANITIZER STREQUAL "")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_NODELETE)
    target_link_options(${target} PRIVATE -Wl,-z,nodelete)
  endif()
endfunction()
