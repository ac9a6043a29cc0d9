# Fails when a built program or library searches the current directory for the libraries it
# loads: an empty entry in its RUNPATH (as a leading, trailing or doubled colon) means ".", so
# a file of the right name in whatever folder the tool runs in would be loaded instead.
# Usage: cmake -DREADELF=<readelf> -DFILES=a;b -P check_runpath.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${file}")
  endif()
  string(REGEX MATCHALL "Library (runpath|rpath): \\[[^]\n]*\\]" paths "${dynamic}")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^Library (runpath|rpath): \\[(.*)\\]$" "\\2" value "${path}")
    if(value STREQUAL "" OR value MATCHES "^:" OR value MATCHES ":$" OR value MATCHES "::")
      message(FATAL_ERROR "${file} has the search path [${value}], with an empty entry")
    endif()
  endforeach()
endforeach()
