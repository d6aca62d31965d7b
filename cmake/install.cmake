# Install rules: the library (with its SONAME link), the logger library, both
# headers, the tool with the sample it demonstrates on and the example
# programs, a pkg-config file and a CMake package with the imported target
# zyrkaltarvex::zyrkaltarvex.
# Included from the top-level CMakeLists.txt after the targets are defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TVX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zyrkaltarvex)

install(TARGETS zyrkaltarvex EXPORT zyrkaltarvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zyrkaltarvex.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The logger beside the library, and a razerer.ini there that tells the log
# dispatch to load it from that directory.
install(TARGETS zyrkalLogger LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/razerer.ini.in ${PROJECT_BINARY_DIR}/install/razerer.ini COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/razerer.ini DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(TARGETS tarvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sample image with the example programs that read it (C and C++ sources,
# built against the installed headers with pkg-config or find_package).
install(FILES ${PROJECT_SOURCE_DIR}/examples/request.img ${PROJECT_SOURCE_DIR}/examples/request.xml
  ${PROJECT_SOURCE_DIR}/examples/flat_api.c ${PROJECT_SOURCE_DIR}/examples/traverser_api.c
  ${PROJECT_SOURCE_DIR}/examples/extension_api.c
  ${PROJECT_SOURCE_DIR}/examples/utf16_text.h ${PROJECT_SOURCE_DIR}/examples/cxx_api.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zyrkaltarvex/examples)

# pkg-config: the prefix is found from the .pc file's own directory.
file(RELATIVE_PATH TVX_PC_PREFIX_FROM_PCDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TVX_PC_PREFIX_FROM_PCDIR "${TVX_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zyrkaltarvex.pc.in ${PROJECT_BINARY_DIR}/install/zyrkaltarvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/zyrkaltarvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package.
install(EXPORT zyrkaltarvexTargets NAMESPACE zyrkaltarvex:: DESTINATION ${TVX_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zyrkaltarvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/zyrkaltarvexConfig.cmake
  INSTALL_DESTINATION ${TVX_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/zyrkaltarvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/zyrkaltarvexConfig.cmake
  ${PROJECT_BINARY_DIR}/install/zyrkaltarvexConfigVersion.cmake
  DESTINATION ${TVX_CMAKE_PACKAGE_DIR})

# The tool's manual page and its bash completion (found by bash-completion
# under share/bash-completion/completions).
install(FILES ${PROJECT_SOURCE_DIR}/cli/share/tarvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cli/share/tarvex.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvex)
