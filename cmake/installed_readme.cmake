# Writes the README as it is installed: a link to a file that does not come
# with it (CONTRIBUTING.md, scripts/, ...) becomes its plain text; links to
# the web, to the pictures in doc/, and to the files named in KEEP stay.
# Run as
#
#   cmake -DSOURCE=README.md -DOUTPUT=README.md -DKEEP="CHANGELOG.md;LICENSE" -P installed_readme.cmake

cmake_policy(VERSION 3.25)

foreach(variable SOURCE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "installed_readme.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ ${SOURCE} text)
string(REGEX MATCHALL "!?\\[[^][\n]*\\]\\([^)\n]*\\)" links "${text}")
foreach(link IN LISTS links)
  if(link MATCHES "^!")
    continue()
  endif()
  string(REGEX MATCH "^\\[([^]]*)\\]\\(([^)]*)\\)$" _ "${link}")
  set(shown "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "#.*" "" file "${target}")
  if(target MATCHES "^(https?:|mailto:|#)" OR file MATCHES "^doc/" OR file IN_LIST KEEP)
    continue()
  endif()
  string(REPLACE "${link}" "${shown}" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
