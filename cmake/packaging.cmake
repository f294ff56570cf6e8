# Installation (cmake --install) and packages (cpack): the program, its manual
# page, and its documentation with the example, in the usual places.
#
#   cmake --install build --prefix ~/.local
#   cd build && cpack -G DEB     # kelda_<version>_<arch>.deb
#   cd build && cpack -G TGZ     # kelda-<version>-<system>.tar.gz
#
# On POSIX systems as distributions lay a program out (the Debian package
# passes lintian): the manual page and a change log in Debian's form
# compressed, the licence as a machine-readable copyright file, the README
# with its pictures and the example under share/doc/kelda/.
#
# On Windows (scripts/build-windows) a ZIP that is unpacked and used where
# it lies: kelda.exe, the README, the licence and the change log at its top,
# the pictures in doc\, the example in example\.
#
#   cd build-windows && cpack    # kelda-<version>-win64.zip

include(GNUInstallDirs)

set(KELDA_PACKAGE_MAINTAINER "The kelda developers <maintainers@kelda.invalid>"
    CACHE STRING "The maintainer named in the packages: a name and an address")

# The manual page and the change log name the version that project() sets.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/kelda.1 KELDA_MAN_TITLE REGEX "^\\.TH ")
if(NOT KELDA_MAN_TITLE MATCHES "\"kelda ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/kelda.1 names another version than ${PROJECT_VERSION}: ${KELDA_MAN_TITLE}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md KELDA_CHANGELOG_ENTRY
     REGEX "^## \\[${PROJECT_VERSION}\\] - ")
if(NOT KELDA_CHANGELOG_ENTRY)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - date\"")
endif()

if(WIN32)
  set(KELDA_INSTALL_BINDIR .)
  set(KELDA_INSTALL_DOCDIR .)
else()
  set(KELDA_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KELDA_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(TARGETS kelda RUNTIME DESTINATION ${KELDA_INSTALL_BINDIR})
# The README as installed links only to what is installed beside it.
if(WIN32)
  set(KELDA_README_KEEPS CHANGELOG.md LICENSE)
else()
  set(KELDA_README_KEEPS "")
endif()
set(KELDA_INSTALLED_README ${PROJECT_BINARY_DIR}/installed/README.md)
add_custom_command(OUTPUT ${KELDA_INSTALLED_README}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
                           -DOUTPUT=${KELDA_INSTALLED_README} "-DKEEP=${KELDA_README_KEEPS}"
                           -P ${PROJECT_SOURCE_DIR}/cmake/installed_readme.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/README.md
                           ${PROJECT_SOURCE_DIR}/cmake/installed_readme.cmake VERBATIM)
add_custom_target(kelda_installed_readme ALL DEPENDS ${KELDA_INSTALLED_README})
install(FILES example/SCENERY.NEW DESTINATION ${KELDA_INSTALL_DOCDIR}/example)
if(WIN32)
  # The ZIP is read where it is unpacked: the README's pictures where its
  # links find them.
  install(FILES ${KELDA_INSTALLED_README} LICENSE CHANGELOG.md DESTINATION ${KELDA_INSTALL_DOCDIR})
else()
  # As distributions lay out a program's documents: the manual page and the
  # change log compressed (gzip -9n: no name, no time, so that builds
  # agree) and the licence in a machine-readable copyright file.
  find_program(KELDA_GZIP gzip REQUIRED)
  set(KELDA_COPYRIGHT ${PROJECT_BINARY_DIR}/copyright)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE KELDA_LICENSE_TEXT)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${KELDA_LICENSE_TEXT}")
  set(KELDA_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
  # The licence's text below its first three lines (its name, the blank
  # line, the copyright line), indented, an empty line as " .".
  string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" KELDA_LICENSE_BODY "${KELDA_LICENSE_TEXT}")
  string(REGEX REPLACE "\n+$" "" KELDA_LICENSE_BODY "${KELDA_LICENSE_BODY}")
  string(REGEX REPLACE "\n\n" "\n.\n" KELDA_LICENSE_BODY "${KELDA_LICENSE_BODY}")
  string(REGEX REPLACE "\n" "\n " KELDA_LICENSE_BODY "${KELDA_LICENSE_BODY}")
  file(WRITE ${KELDA_COPYRIGHT}
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: kelda\n"
       "\n"
       "Files: *\n"
       "Copyright: ${KELDA_COPYRIGHT_HOLDER}\n"
       "License: Expat\n"
       " ${KELDA_LICENSE_BODY}\n")
  # The change log in Debian's form, which Debian's tools read.
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog
                     COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                             -DOUTPUT=${PROJECT_BINARY_DIR}/changelog
                             "-DMAINTAINER=${KELDA_PACKAGE_MAINTAINER}"
                             -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                             ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake VERBATIM)
  foreach(source ${PROJECT_SOURCE_DIR}/doc/kelda.1 ${PROJECT_BINARY_DIR}/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
                       COMMAND ${KELDA_GZIP} -9n -c ${source} > ${PROJECT_BINARY_DIR}/${name}.gz
                       DEPENDS ${source} VERBATIM)
  endforeach()
  add_custom_target(kelda_compressed_documents ALL
                    DEPENDS ${PROJECT_BINARY_DIR}/kelda.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/kelda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KELDA_INSTALLED_README} ${PROJECT_BINARY_DIR}/changelog.gz ${KELDA_COPYRIGHT}
          DESTINATION ${KELDA_INSTALL_DOCDIR})
endif()
# The README's pictures where its links find them.
install(FILES doc/start-screen.svg doc/end-screen.svg DESTINATION ${KELDA_INSTALL_DOCDIR}/doc)


set(CPACK_PACKAGE_NAME kelda)
set(CPACK_PACKAGE_VENDOR "The kelda developers")
set(CPACK_PACKAGE_CONTACT "${KELDA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renumbers the area sections of a scenery library")
# Wrapped, as the Debian control file wants its long description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "kelda copies a flight simulator's scenery library list, SCENERY.NEW,\n"
       "into a new SCENERY.CFG: the [Area.NNN] section headers are numbered\n"
       "001, 002, ... in file order and every Layer= line gets the number of\n"
       "its area; all other lines are copied unchanged. It never overwrites an\n"
       "existing SCENERY.CFG. It runs in a terminal with a short German\n"
       "dialogue and a full line editor, and it can be driven from a script.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelda-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELDA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links (dpkg-shlibdeps, of dpkg-dev,
# which needs file). Where either is missing, a configure on a Debian system
# warns, and cpack -G DEB stops at its start with what to install
# (cmake/cpack_options.cmake); the other packages do not need them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/deb_tools.cmake)
  kelda_missing_deb_tools(KELDA_DEB_TOOLS_MISSING)
  find_program(KELDA_FOUND_dpkg dpkg NO_CACHE)
  if(KELDA_DEB_TOOLS_MISSING AND KELDA_FOUND_dpkg)
    message(WARNING "cpack -G DEB needs ${KELDA_DEB_TOOLS_MISSING} for the package's Depends, "
                    "not found here: ${KELDA_DEB_TOOLS_HINT}")
  endif()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/out/")

include(CPack)
