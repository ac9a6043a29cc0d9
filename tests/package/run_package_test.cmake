# Installs the build into a fresh prefix, then builds the consumers against it: the CMake
# consumer project with find_package, and a C program with `pkg-config --cflags --libs`; runs
# them, and checks that the tool's man page and bash completion are installed.
include(${CMAKE_CURRENT_LIST_DIR}/package_helpers.cmake)
file(REMOVE_RECURSE ${WORK})

set(prefix ${WORK}/prefix)
install_prefix(${prefix})
foreach(installed ${LIBDIR}/libTYPaletteSearch.so ${LIBDIR}/pkgconfig/TYPaletteSearch.pc
    ${LIBDIR}/pkgconfig/KRSearchClient.pc ${LIBDIR}/pkgconfig/tyrt.pc
    share/man/man1/palette-search.1 share/bash-completion/completions/palette-search)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/consumer)
expect_output("linked and called the library")
run(${WORK}/build/runtime_consumer)
expect_output("searched the linked run-time")

# pkg-config, as a Makefile would use it.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
    pkg-config --cflags --libs TYPaletteSearch)
string(STRIP "${last_output}" pkg_flags)
# The searches' XML is freed with the search client's KRSearch_Release: a host needs both.
if(NOT pkg_flags MATCHES "-lTYPaletteSearch -lKRSearchClient")
  message(FATAL_ERROR "TYPaletteSearch does not bring the search client: ${pkg_flags}")
endif()
separate_arguments(pkg_flags UNIX_COMMAND "${pkg_flags}")
run(${C_COMPILER} ${CONSUMER}/consumer.c -o ${WORK}/pkg_consumer ${pkg_flags})
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK}/pkg_consumer)
expect_output("linked and called the library")
