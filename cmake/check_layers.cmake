# Holds every include of a project header against the layer graph (GRAPH: one
# line "folder=used,used" per layer), in both forms, #include "folder/x.h"
# and #include <folder/x.h>. Run as cmake -DSOURCE_DIR=... -DGRAPH=...
# -DSTAMP=... -P check_layers.cmake; fails with one line per include that
# runs against the graph, and touches STAMP when there is none.
#
# A layer's file may include its own folder and the folders its layer uses
# directly. The test code sits above every layer and never below one:
#   testing/  (doubles and shared texts) may include every layer and testing/;
#   tests/    may include every layer, testing/ and tests/;
#   fuzz/     may include every layer, testing/ and fuzz/;
# a layer's *_test.cpp may include testing/ as well. No other file of a layer
# includes testing/, tests/ or fuzz/.

file(STRINGS ${GRAPH} lines)
set(folders "")
foreach(line ${lines})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${line}")
  set(folder ${CMAKE_MATCH_1})
  string(REPLACE "," ";" uses "${CMAKE_MATCH_2}")
  list(APPEND folders ${folder})
  set(uses_${folder} ${uses})
endforeach()

# The first folder names of the project's own headers; an include in <...>
# that starts with none of them is the system's or a library's.
set(tops testing tests fuzz)
foreach(folder ${folders})
  string(REGEX REPLACE "/.*$" "" top "${folder}")
  list(APPEND tops ${top})
endforeach()
list(REMOVE_DUPLICATES tops)
list(JOIN tops "|" tops_pattern)

# The group an included header belongs to: testing, tests or fuzz for the
# test code (tests/ with its subfolders), else the folder it stands in.
function(group_of path out)
  if(path MATCHES "^(testing|tests|fuzz)(/|$)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/[^/]*$" "" folder "${path}")
    if(folder STREQUAL path)
      set(folder "")
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")

# Checks the includes of `file`, which may include the groups in `allowed`.
function(check_file file allowed)
  set(found_faults ${faults})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include ${includes})
    string(REGEX MATCH "#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]" _ "${include}")
    set(bracket ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    if(bracket STREQUAL "<" AND NOT path MATCHES "^(${tops_pattern})/")
      continue()
    endif()
    group_of("${path}" included)
    list(FIND allowed "${included}" found)
    if(found EQUAL -1)
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
      string(REPLACE ";" " " allowed_shown "${allowed}")
      list(APPEND found_faults "${shown}: ${include} (may include: ${allowed_shown})")
    endif()
  endforeach()
  set(faults ${found_faults} PARENT_SCOPE)
endfunction()

foreach(folder ${folders})
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    set(allowed ${folder} ${uses_${folder}})
    if(file MATCHES "_test\\.cpp$")
      list(APPEND allowed testing)
    endif()
    check_file(${file} "${allowed}")
  endforeach()
endforeach()

foreach(group testing tests fuzz)
  set(allowed ${folders} testing)
  if(NOT group STREQUAL "testing")
    list(APPEND allowed ${group})
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${group}/*.h ${SOURCE_DIR}/${group}/*.cpp)
  foreach(file ${files})
    check_file(${file} "${allowed}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "Includes against the layer graph:\n  ${shown}")
endif()
file(TOUCH ${STAMP})
