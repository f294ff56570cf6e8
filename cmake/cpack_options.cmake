# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The
# Debian package takes its Depends from dpkg-shlibdeps, which needs file:
# without them cpack -G DEB stops here, before it builds anything, and says
# what to install, instead of failing late inside dpkg-shlibdeps.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)  # a program is what may be run
  set(missing "")
  foreach(tool file dpkg-shlibdeps)
    find_program(found_${tool} ${tool} NO_CACHE)
    if(NOT found_${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR "cpack -G DEB needs ${missing} for the package's Depends: "
                        "apt-get install dpkg-dev file")
  endif()
  cmake_policy(POP)
endif()
