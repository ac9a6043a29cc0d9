# `cmake --install` puts the three libraries, the tool, the headers and a CMake package in a
# prefix, so a host project finds them with find_package(TYPaletteSearch).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TYPS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/TYPaletteSearch)
set(TYPS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TYPaletteSearch)

# The libraries find each other beside themselves; the tool finds them in the prefix's libdir.
set_target_properties(TYPaletteSearch KRSearchClient tyrt PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS TYPaletteSearch KRSearchClient tyrt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET palette-search)
  set_target_properties(palette-search PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS palette-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/dllsource/TYPaletteSearch/include/TYPaletteSearch.h
  ${PROJECT_SOURCE_DIR}/searchclient/KRSearchClient.h
  ${PROJECT_SOURCE_DIR}/searchclient/KRSearchClientExtras.h
  ${PROJECT_SOURCE_DIR}/hostlink/host_functions.h
  ${PROJECT_SOURCE_DIR}/hostruntime/tyrt.h
  DESTINATION ${TYPS_INSTALL_INCLUDEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TYPaletteSearchConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TYPaletteSearchConfig.cmake
  INSTALL_DESTINATION ${TYPS_INSTALL_CMAKEDIR}
  PATH_VARS TYPS_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TYPaletteSearchConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TYPaletteSearchConfig.cmake
  ${PROJECT_BINARY_DIR}/TYPaletteSearchConfigVersion.cmake DESTINATION ${TYPS_INSTALL_CMAKEDIR})
