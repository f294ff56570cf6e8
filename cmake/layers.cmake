# One static library per folder of product code, in a one-way graph.
#
#   kelda_layer(<name> <folder> [USES <layer>...])
#
# builds the folder's sources (not its *_test.cpp) into kelda_<name>, links it
# to the layers it USES, and records the folder and its uses, so that
# kelda_check_layers() can hold every #include against the graph: a source
# file may include headers of its own folder and of the folders its layer
# uses directly, and nothing else of the project. The test code (testing/,
# tests/, fuzz/) sits above every layer; cmake/check_layers.cmake tells what
# each part may include.

set_property(GLOBAL PROPERTY KELDA_LAYERS "")

function(kelda_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "USES")
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz)\\.cpp$|/tool/main\\.cpp$")
  # Platform backends are named after their platform and built only there.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/posix_[^/]*\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "/win32_[^/]*\\.cpp$")
  endif()
  if(sources)
    add_library(kelda_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(kelda_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(kelda_${name} ${scope} ${PROJECT_SOURCE_DIR})
  foreach(used ${layer_USES})
    target_link_libraries(kelda_${name} ${scope} kelda_${used})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KELDA_LAYERS ${name})
  set_property(GLOBAL PROPERTY KELDA_LAYER_${name}_FOLDER ${folder})
  set_property(GLOBAL PROPERTY KELDA_LAYER_${name}_USES "${layer_USES}")
endfunction()

# Writes the graph for the checker and adds a target that every layer
# depends on, so a build with an include against the graph fails.
function(kelda_check_layers)
  get_property(layers GLOBAL PROPERTY KELDA_LAYERS)
  set(graph "")
  set(watched "")
  foreach(name ${layers})
    get_property(folder GLOBAL PROPERTY KELDA_LAYER_${name}_FOLDER)
    get_property(uses GLOBAL PROPERTY KELDA_LAYER_${name}_USES)
    set(used_folders "")
    foreach(used ${uses})
      get_property(used_folder GLOBAL PROPERTY KELDA_LAYER_${used}_FOLDER)
      list(APPEND used_folders ${used_folder})
    endforeach()
    string(REPLACE ";" "," used_folders "${used_folders}")
    string(APPEND graph "${folder}=${used_folders}\n")
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h
         ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND watched ${files})
  endforeach()
  file(GLOB_RECURSE test_code CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/testing/*.h ${PROJECT_SOURCE_DIR}/testing/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
       ${PROJECT_SOURCE_DIR}/fuzz/*.h ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  list(APPEND watched ${test_code})
  set(graph_file ${PROJECT_BINARY_DIR}/layers.txt)
  file(WRITE ${graph_file} "${graph}")
  set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGRAPH=${graph_file}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${watched} ${graph_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes against the layer graph"
    VERBATIM)
  add_custom_target(kelda_layer_check DEPENDS ${stamp})
  foreach(name ${layers})
    add_dependencies(kelda_${name} kelda_layer_check)
  endforeach()
endfunction()
