# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The
# Debian package takes its Depends from dpkg-shlibdeps, which needs file:
# without them cpack -G DEB stops here, before it builds anything, and says
# what to install, instead of failing late inside dpkg-shlibdeps.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)  # a program is what may be run
  include(${CMAKE_CURRENT_LIST_DIR}/deb_tools.cmake)
  kelda_missing_deb_tools(missing)
  if(missing)
    message(FATAL_ERROR "cpack -G DEB needs ${missing} for the package's Depends: "
                        "${KELDA_DEB_TOOLS_HINT}")
  endif()
  cmake_policy(POP)
endif()
