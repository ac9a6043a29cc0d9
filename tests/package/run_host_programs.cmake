# Builds the example hosts from an installed prefix, with CMake (find_package) and with
# pkg-config as the host developer's guide writes the commands, and runs each: a synchronous
# search, then an asynchronous search that it aborts at its first batch. The C host runs over
# the reference run-time and over six host functions of its own. The programs run without
# LD_LIBRARY_PATH: their run paths find the libraries.
include(${CMAKE_CURRENT_LIST_DIR}/package_helpers.cmake)
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
install_prefix(${prefix})
set(run_clean ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)

# expect_search(PROGRAM TITLE ARGS...): both searches ran, the first found TITLE, the second
# was stopped at its first batch.
function(expect_search program title)
  run(${run_clean} ${program} ${ARGN})
  if(NOT last_output MATCHES "<attribute name=\"Title\" value=\"${title}\"/>"
      OR NOT last_output MATCHES "asynchronous search stopped after 1 batch\\(es\\)")
    message(FATAL_ERROR "${program}: unexpected output:\n${last_output}")
  endif()
endfunction()

# expect_failure(CODE STDERR_REGEX COMMAND...): the command ends with CODE and says so.
function(expect_failure code pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL code OR NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "${ARGN}: exit ${status}, expected ${code}:\n${out}\n${err}")
  endif()
endfunction()

# With CMake.
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/hosts -B ${WORK}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DEXAMPLES=${EXAMPLES}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK}/build)
expect_search(${WORK}/build/c_host "[^\"]+")
expect_search(${WORK}/build/c_own_host "Add Array Element" "add")
expect_search(${WORK}/build/cxx_host "[^\"]+")
# A query the library would not search is told apart before any wait: C by its parse (a
# control character), C++ by its parts (no "Palette" domain).
string(ASCII 1 control)
expect_failure(2 "query refused: " ${run_clean} ${WORK}/build/c_host "a${control}")
expect_failure(2 "would not be searched"
  ${run_clean} ${WORK}/build/cxx_host "<query><kind>Control</kind><terms><term>a</term></terms></query>")

# With pkg-config, the guide's commands.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
function(pkg_config out)
  run(pkg-config ${ARGN})
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
pkg_config(libdir --variable=libdir TYPaletteSearch)
pkg_config(runtime_flags --cflags --libs TYPaletteSearch tyrt)
pkg_config(own_flags --cflags --libs TYPaletteSearch)
set(c_flags -std=c11 -Wall -Wextra -Werror -pedantic)
run(${C_COMPILER} ${c_flags} -Wl,--as-needed ${EXAMPLES}/c_host.c -o ${WORK}/pkg_c_host
    ${runtime_flags} -pthread -Wl,-rpath,${libdir})
expect_search(${WORK}/pkg_c_host "[^\"]+")
run(${C_COMPILER} ${c_flags} -rdynamic ${EXAMPLES}/c_host.c ${EXAMPLES}/own_host_functions.c
    -o ${WORK}/pkg_c_own_host ${own_flags} -pthread -Wl,-rpath,${libdir})
expect_search(${WORK}/pkg_c_own_host "Add Array Element" "add")
# Without -rdynamic the executable exports neither its functions nor gTYRTVersion, and no
# run-time is loaded: the first search ends the process with the fatal error.
run(${C_COMPILER} ${c_flags} ${EXAMPLES}/c_host.c ${EXAMPLES}/own_host_functions.c
    -o ${WORK}/pkg_c_unexported_host ${own_flags} -pthread -Wl,-rpath,${libdir})
expect_failure(1 "^Fatal Error: TESSARYV.LIB was not called from a Tessary process.\n$"
  ${run_clean} ${WORK}/pkg_c_unexported_host)

# The example of docs/query-xml.md searches what its text says: "add" among controls and
# functions; with its one kind split in two, only the first kind is searched.
file(READ ${EXAMPLES}/../query-xml.md query_doc)
if(NOT query_doc MATCHES "```xml\n([^`]*)```")
  message(FATAL_ERROR "docs/query-xml.md has no XML example")
endif()
set(example_query "${CMAKE_MATCH_1}")
file(WRITE ${WORK}/example_query.xml "${example_query}")
run(${run_clean} ${prefix}/bin/palette-search --max 0 --query-xml ${WORK}/example_query.xml)
if(NOT last_output MATCHES "\nAdd +Functions/" OR NOT last_output MATCHES " Controls/")
  message(FATAL_ERROR "the example query of docs/query-xml.md:\n${last_output}")
endif()
string(REPLACE "<kind>ControlAndFunction</kind>" "<kind>Control</kind><kind>Function</kind>"
  two_kinds "${example_query}")
file(WRITE ${WORK}/two_kinds.xml "${two_kinds}")
run(${run_clean} ${prefix}/bin/palette-search --max 0 --query-xml ${WORK}/two_kinds.xml)
if(NOT last_output MATCHES " Controls/" OR last_output MATCHES " Functions/")
  message(FATAL_ERROR "two kinds searched more than the first:\n${last_output}")
endif()
