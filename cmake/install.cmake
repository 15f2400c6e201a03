# What `cmake --install` (and `make install`) puts under the prefix for the
# door, as the man page lists it (component door), and the two Debian
# packages `make deb` builds: kestrel, the door, and kestrel-dev, the library
# for other doors (component dev, cmake/library_install.cmake).
include(GNUInstallDirs)

# The Maintainer of both packages and the signature of their changelog.
set(KESTREL_CONTACT "KESTREL maintainers <kestrel-maintainers@example.org>"
    CACHE STRING "The project's contact address")

# The changelog is the release history; its latest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog KESTREL_CHANGELOG_TOP LIMIT_COUNT 1)
string(FIND "${KESTREL_CHANGELOG_TOP}" "kestrel (${PROJECT_VERSION}) " KESTREL_CHANGELOG_AT)
if(NOT KESTREL_CHANGELOG_AT EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: the latest entry is not version ${PROJECT_VERSION}")
endif()

find_program(KESTREL_GZIP gzip REQUIRED)
add_custom_target(kestrel_gzipped_docs ALL)

# Configures source (@VAR@ filled in) into the build tree as name and installs
# it gzipped, without a time stamp, into destination for component.
function(kestrel_install_gzipped source name destination component)
  set(plain ${PROJECT_BINARY_DIR}/packaging/${component}/${name})
  configure_file(${source} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${KESTREL_GZIP} -9nkf ${plain}
                     DEPENDS ${plain} VERBATIM)
  add_custom_target(kestrel_gzip_${component}_${name} DEPENDS ${plain}.gz)
  add_dependencies(kestrel_gzipped_docs kestrel_gzip_${component}_${name})
  install(FILES ${plain}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

# A man page of docs/, readable in the tree with the version it was written
# for ("KESTREL 3.00" on its title line, "kestrel 3.00" for --version),
# installed with the project's version in those places.
function(kestrel_install_man_page name component)
  set(source ${PROJECT_SOURCE_DIR}/docs/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} page)
  string(REGEX REPLACE "\"KESTREL [0-9][0-9.]*\"" "\"KESTREL ${PROJECT_VERSION}\"" page "${page}")
  string(REGEX REPLACE "\"kestrel [0-9][0-9.]*\"" "\"kestrel ${PROJECT_VERSION}\"" page "${page}")
  string(REGEX REPLACE "library [0-9][0-9.]*\"" "library ${PROJECT_VERSION}\"" page "${page}")
  set(versioned ${PROJECT_BINARY_DIR}/packaging/${component}/${name}.in)
  file(CONFIGURE OUTPUT ${versioned} CONTENT "${page}" @ONLY)
  kestrel_install_gzipped(${versioned} ${name} ${CMAKE_INSTALL_MANDIR}/man1 ${component})
endfunction()

# Every package has its copyright and changelog in /usr/share/doc/<package>.
function(kestrel_install_package_docs component package)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright
                 ${PROJECT_BINARY_DIR}/packaging/${component}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${component}/copyright
          DESTINATION ${docdir} COMPONENT ${component})
  kestrel_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog changelog ${docdir}
                          ${component})
endfunction()

install(TARGETS kestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT door)
kestrel_install_man_page(kestrel.1 door)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT door)
# A quotes.txt to start the door's directory with, and the sample node to try
# the door on (a copy of it: the door writes into its directory).
install(FILES ${PROJECT_SOURCE_DIR}/examples/node/quotes.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT door)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/node
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT door)
# The wrappers of the chains too long for WWIV 5's chain editor (78
# characters) as command lines: UTF-8 callers, and a sysop console per node
# (ENiGMA's env takes no placeholders, so its door entries use it too).
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/kestrel-utf8 ${PROJECT_SOURCE_DIR}/examples/node-console
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT door)
# kestrel-serve, the door server, with its man page, its systemd units (in
# the prefix's lib/systemd/system, /usr/lib/systemd/system for the package)
# and an example configuration.
install(TARGETS kestrel-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT door)
kestrel_install_gzipped(${PROJECT_SOURCE_DIR}/docs/kestrel-serve.1 kestrel-serve.1
                        ${CMAKE_INSTALL_MANDIR}/man1 door)
install(FILES ${PROJECT_SOURCE_DIR}/examples/serve.toml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT door)
foreach(unit kestrel-serve.service kestrel-serve.socket)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${unit} ${PROJECT_BINARY_DIR}/packaging/${unit}
                 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${unit} DESTINATION lib/systemd/system
          COMPONENT door)
endforeach()
kestrel_install_package_docs(door kestrel)
kestrel_install_package_docs(dev kestrel-dev)
# kestrel-run, to try and test a door without a board, goes with the library
# (it is built only where libvterm is).
if(TARGET kestrel-run)
  install(TARGETS kestrel-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
  kestrel_install_man_page(kestrel-run.1 dev)
endif()

# What `make install` builds before it installs: the installed files alone,
# not the tests a build folder configured for them also holds.
add_custom_target(kestrel_installed)
add_dependencies(kestrel_installed kestrel kestrel_gzipped_docs ${KESTREL_LIBRARY_LAYERS})
if(TARGET kestrel-run)
  add_dependencies(kestrel_installed kestrel-run)
endif()

# An install that strips (cpack, cmake --install --strip) strips as Debian
# does: the door also of its .comment and .note sections, the static
# libraries of their debug information only.
function(kestrel_strip_installed component options)
  list(JOIN options " " options)
  foreach(file IN LISTS ARGN)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND ${CMAKE_STRIP} ${options}
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
  endforeach()
endfunction()
kestrel_strip_installed(door "--remove-section=.comment;--remove-section=.note"
                        ${CMAKE_INSTALL_BINDIR}/kestrel ${CMAKE_INSTALL_BINDIR}/kestrel-serve)
if(TARGET kestrel-run)
  kestrel_strip_installed(dev "--remove-section=.comment;--remove-section=.note"
                          ${CMAKE_INSTALL_BINDIR}/kestrel-run)
endif()
list(TRANSFORM KESTREL_LIBRARY_LAYERS REPLACE "(.+)" "${CMAKE_INSTALL_LIBDIR}/libkestrel_\\1.a"
     OUTPUT_VARIABLE KESTREL_INSTALLED_LIBRARIES)
kestrel_strip_installed(dev "--strip-debug;--remove-section=.comment;--remove-section=.note;--enable-deterministic-archives"
                        ${KESTREL_INSTALLED_LIBRARIES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "KESTREL")
set(CPACK_PACKAGE_CONTACT ${KESTREL_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C runtime and the C++ runtime the door links against, as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_DOOR_PACKAGE_NAME kestrel)
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DOOR_DESCRIPTION "caller statistics door for WWIV bulletin boards
KESTREL is a door: a WWIV board starts it for one caller. It reads the
caller's record from the drop file (CHAIN.TXT, DOOR.SYS or DORINFO1.DEF),
shows one page of the caller's statistics, the board's mail networks and a
random quote on the caller's terminal and the sysop's screen at once, waits
for a key and returns to the board.

The caller may be on a serial line, a pseudo-terminal, standard input and
output or an inherited socket (telnet or raw), as WWIV 5 and other Linux
boards hand callers over. A sample node to try the door on is in
/usr/share/doc/kestrel/examples.

The package also holds kestrel-serve, a door server: boards send it callers
over rlogin or telnet (Synchronet's rlogin gateway, Mystic's and ENiGMA's
rlogin door modules, WWIV 5 through an rlogin client), and it runs each
caller's door on a node of its own with the drop file and line the door
wants, as an unprivileged user, with a systemd unit and socket.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME kestrel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# door_printf is {fmt}, used header-only.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfmt-dev (>= 9)")
set(CPACK_DEBIAN_DEV_DESCRIPTION "door library for BBS doors in C++20 (development files)
The library under the KESTREL statistics door, for writing other doors: one
entry that reads the drop file (CHAIN.TXT, DOOR.SYS, DORINFO1.DEF or
DOOR32.SYS), opens the caller's line and ends the door cleanly; colour and
ANSI output mirrored on the sysop's screen, keys from both sides, line
editors, carrier watch and the error log.

This package holds the headers (kestrel/door.h), the static libraries,
kestrel.pc for pkg-config and the CMake package Kestrel (Kestrel::door),
and kestrel-run, which runs any door as a board would (its drop file, the
caller's line on a pty, socket, telnet, stdio or a loopback port) with the
user or a script as the caller, recording the caller's screen.")
include(CPack)
