# The door library as door authors outside this tree use it, installed as
# the `dev` component (packaging splits it off): the headers under
# include/kestrel with door.h on top (the public headers of the tree's
# kestrel/ folder), the static libraries as libkestrel_<layer>.a, kestrel.pc
# for pkg-config and the CMake package Kestrel (target Kestrel::door).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library: every layer below the statistics door, each before the ones
# it calls (cmake/layers.cmake reads them from the links).
kestrel_layers_below(statsdoor KESTREL_LIBRARY_LAYERS)

# Kestrel::door, what a door links: the library's layers and C++20.
add_library(door INTERFACE)
target_link_libraries(door INTERFACE doormdm)
target_compile_features(door INTERFACE cxx_std_20)

# Each layer with its public headers (its HEADERS file set); the internal
# ones stay in the tree.
set(KESTREL_LINK_LIBRARIES "")
foreach(layer IN LISTS KESTREL_LIBRARY_LAYERS)
  set_target_properties(${layer} PROPERTIES OUTPUT_NAME kestrel_${layer}
                                            EXPORT_NAME layer_${layer})
  install(TARGETS ${layer} EXPORT KestrelTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  string(APPEND KESTREL_LINK_LIBRARIES " -lkestrel_${layer}")
endforeach()
install(TARGETS door EXPORT KestrelTargets COMPONENT dev)

# pkg-config's file finds the prefix from where it lies, so the tree can move
# (the CMake package does so by itself).
set(KESTREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KESTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)
file(RELATIVE_PATH KESTREL_PREFIX_FROM_PKGCONFIG /prefix/${KESTREL_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" KESTREL_PREFIX_FROM_PKGCONFIG ${KESTREL_PREFIX_FROM_PKGCONFIG})

configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrel.pc.in ${PROJECT_BINARY_DIR}/kestrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrel.pc DESTINATION ${KESTREL_PKGCONFIG_DIR} COMPONENT dev)

install(EXPORT KestrelTargets NAMESPACE Kestrel:: DESTINATION ${KESTREL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KestrelConfig.cmake
                              INSTALL_DESTINATION ${KESTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrelConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrelConfig.cmake
              ${PROJECT_BINARY_DIR}/KestrelConfigVersion.cmake
        DESTINATION ${KESTREL_CMAKE_DIR} COMPONENT dev)

# The door author's guide, the example doors and the sample node to try them
# on. make install puts them in share/doc/kestrel beside the door's own;
# make deb in the kestrel-dev package's share/doc/kestrel-dev, since two
# packages may not ship one file.
set(KESTREL_DEV_DOCDIR ${CMAKE_INSTALL_DOCDIR}
    CACHE STRING "Where the door author's guide and the example doors are installed")
install(FILES ${PROJECT_SOURCE_DIR}/docs/door-authors.md DESTINATION ${KESTREL_DEV_DOCDIR}
        COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/hello_door.cpp
              ${PROJECT_SOURCE_DIR}/examples/oneliners.cpp
              ${PROJECT_SOURCE_DIR}/examples/bulletins.cpp
              ${PROJECT_SOURCE_DIR}/examples/bulletins.ans
              ${PROJECT_SOURCE_DIR}/examples/bulletins.asc
              ${PROJECT_SOURCE_DIR}/examples/welcome.ans
        DESTINATION ${KESTREL_DEV_DOCDIR}/examples COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/node
        DESTINATION ${KESTREL_DEV_DOCDIR}/examples COMPONENT dev)
# The examples' kestrel-run suite, for door authors to copy.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/suite
        DESTINATION ${KESTREL_DEV_DOCDIR}/examples COMPONENT dev)
