# Fails unless the shared object LIB defines exactly the dynamic symbols in EXPECTED.
# Usage: cmake -DNM=<nm> -DLIB=<libtyrt.so> -DEXPECTED=a,b,c -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND defined ${name})
endforeach()
list(SORT defined)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "${LIB} exports\n  ${defined}\nexpected\n  ${expected}")
endif()
