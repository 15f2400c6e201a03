# What `cmake --install` (and `make install`) puts under the prefix, as the
# man page lists it, and the Debian package of the same files (cpack -G DEB).
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/node/quotes.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "KESTREL")
set(CPACK_PACKAGE_CONTACT "KESTREL maintainers <maintainers@users.noreply.c-seed-e6374036.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "caller statistics door for WWIV bulletin boards")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The C++ runtime the door links against, as dpkg-shlibdeps finds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
