# `cmake --install` puts the three libraries, the tool (with its man page and bash completion),
# the headers, a CMake package and a pkg-config file in a prefix, so a host project finds them
# with find_package(TYPaletteSearch) or `pkg-config TYPaletteSearch`. The libraries go to the
# libdir GNUInstallDirs gives: lib/x86_64-linux-gnu on Debian when the prefix is /usr at
# configure time, lib otherwise.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TYPS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/TYPaletteSearch)
set(TYPS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TYPaletteSearch)

# The libraries find each other beside themselves; the tool finds them in the prefix's libdir.
# Both RUNPATHs hold in the build tree as well (the libraries in lib/, the tool in bin/), so the
# built files carry them from the start: a build RUNPATH that installing rewrites in place is
# padded with empty entries, and an empty entry makes the loader search the current directory.
set_target_properties(TYPaletteSearch KRSearchClient tyrt PROPERTIES
  INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS TYPaletteSearch KRSearchClient tyrt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET palette-search)
  set(TYPS_TOOL_RPATH "$ORIGIN/../lib")
  if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    string(APPEND TYPS_TOOL_RPATH ":$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  set_target_properties(palette-search PROPERTIES
    INSTALL_RPATH "${TYPS_TOOL_RPATH}" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS palette-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/palette-search.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion looks for a command's completion, below any prefix in XDG_DATA_DIRS.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/palette-search/completion/palette-search.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME palette-search)
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/dllsource/TYPaletteSearch/include/TYPaletteSearch.h
  ${PROJECT_SOURCE_DIR}/searchclient/include/KRSearchClient.h
  ${PROJECT_SOURCE_DIR}/searchclient/include/KRSearchClientExtras.h
  ${PROJECT_SOURCE_DIR}/hostlink/include/host_functions.h
  ${PROJECT_SOURCE_DIR}/hostruntime/include/tyrt.h
  DESTINATION ${TYPS_INSTALL_INCLUDEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TYPaletteSearchConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TYPaletteSearchConfig.cmake
  INSTALL_DESTINATION ${TYPS_INSTALL_CMAKEDIR}
  PATH_VARS TYPS_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TYPaletteSearchConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TYPaletteSearchConfig.cmake
  ${PROJECT_BINARY_DIR}/TYPaletteSearchConfigVersion.cmake DESTINATION ${TYPS_INSTALL_CMAKEDIR})

# pkg-config, a file for each library: the prefix relative to the file's own folder, since
# `cmake --install --prefix` may put the tree elsewhere than the configured prefix. Requires names
# what a host that uses the library calls too (the search client's KRSearch_Release frees the
# searches' XML); Requires.private what the library alone is linked with.
file(RELATIVE_PATH TYPS_PC_PREFIX_FROM_PCFILEDIR
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" TYPS_PC_PREFIX_FROM_PCFILEDIR "${TYPS_PC_PREFIX_FROM_PCFILEDIR}")
function(typs_install_pkg_config name description requires requires_private libs)
  set(TYPS_PC_NAME ${name})
  set(TYPS_PC_DESCRIPTION "${description}")
  set(TYPS_PC_REQUIRES "${requires}")
  set(TYPS_PC_REQUIRES_PRIVATE "${requires_private}")
  set(TYPS_PC_LIBS "${libs}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
typs_install_pkg_config(TYPaletteSearch
  "Palette-search library that a host application loads into its own process"
  "KRSearchClient" "Qt6Core" "-lTYPaletteSearch")
typs_install_pkg_config(KRSearchClient
  "Search client of the palette-search library: query XML in, hit-list XML out"
  "" "pugixml" "-lKRSearchClient")
# The library finds the run-time among the loaded modules, never through a call of the host's:
# the run-time stays needed under --as-needed though the host calls none of it.
typs_install_pkg_config(tyrt
  "Reference host run-time of the palette-search library, over a palette catalog"
  "" "Qt6Core" "-Wl,--push-state,--no-as-needed -ltyrt -Wl,--pop-state")
