# Every header that `cmake --install` puts in a prefix compiles on its own, included twice, as
# C11 and as C++17 with every warning an error; and the result codes are case labels in both.
include(${CMAKE_CURRENT_LIST_DIR}/package_helpers.cmake)

set(prefix ${WORK}/prefix)
install_prefix(${prefix})
set(includedir ${prefix}/include/TYPaletteSearch)
file(GLOB headers RELATIVE ${includedir} ${includedir}/*.h)
if(NOT headers)
  message(FATAL_ERROR "no header installed in ${includedir}")
endif()

set(c_flags -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only -I${includedir})
set(cxx_flags -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only -I${includedir})
foreach(header ${headers})
  set(source ${WORK}/${header}.inc)
  file(WRITE ${source} "#include <${header}>\n#include <${header}>\nint main(void) { return 0; }\n")
  run(${C_COMPILER} -x c ${c_flags} ${source})
  run(${CXX_COMPILER} -x c++ ${cxx_flags} ${source})
endforeach()
list(LENGTH headers count)
message(STATUS "${count} installed headers compile as C and as C++")

run(${C_COMPILER} -x c ${c_flags} ${CMAKE_CURRENT_LIST_DIR}/headers/result_codes.c)
run(${CXX_COMPILER} -x c++ ${cxx_flags} ${CMAKE_CURRENT_LIST_DIR}/headers/result_codes.c)
