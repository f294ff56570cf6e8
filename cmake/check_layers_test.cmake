# The include check over small trees of its own: a tree that keeps to the
# graph passes, and each include against it fails the check with a line that
# names its file. Run as cmake -DCHECKER=.../check_layers.cmake
# -DWORK_DIR=<scratch folder> -P check_layers_test.cmake.

# The graph of the trees: tool over runtime/high over runtime/low.
set(graph "runtime/low=\nruntime/high=runtime/low\ntool=runtime/high\n")

# A tree that keeps to the graph, in both include forms.
set(clean_files
    "runtime/low/b.h|#include <vector>\n"
    "runtime/low/b.cpp|#include \"runtime/low/b.h\"\n#include <cstdio>\n"
    "runtime/low/b_test.cpp|#include \"runtime/low/b.h\"\n#include \"testing/t.h\"\n#include <gtest/gtest.h>\n"
    "runtime/high/a.h|#include <runtime/low/b.h>\n"
    "runtime/high/a.cpp|#include \"runtime/high/a.h\"\n#  include \"runtime/low/b.h\"\n"
    "tool/x.cpp|#include \"runtime/high/a.h\"\n#include <sys/types.h>\n"
    "testing/t.h|#include \"tool/x.h\"\n#include \"runtime/low/b.h\"\n#include \"testing/u.h\"\n"
    "tests/e2e/u.h|#include \"testing/t.h\"\n"
    "tests/e2e/u.cpp|#include \"tests/e2e/u.h\"\n#include <tool/x.h>\n"
    "fuzz/g.h|#include \"testing/t.h\"\n"
    "fuzz/f.cpp|#include \"fuzz/g.h\"\n#include \"runtime/low/b.h\"\n")

# Each case: the file added to the clean tree, and its include.
set(fault_cases
    "angled_upward|runtime/low/c.cpp|#include <runtime/high/a.h>"
    "quoted_upward|runtime/low/c.cpp|#include \"runtime/high/a.h\""
    "spaced_directive_upward|runtime/low/c.h|  #  include <runtime/high/a.h>"
    "past_a_layer|tool/y.cpp|#include \"runtime/low/b.h\""
    "layer_includes_testing|runtime/high/c.cpp|#include \"testing/t.h\""
    "layer_test_includes_tests|runtime/high/c_test.cpp|#include \"tests/e2e/u.h\""
    "layer_includes_tests|tool/y.cpp|#include <tests/e2e/u.h>"
    "layer_includes_fuzz|runtime/low/c.h|#include \"fuzz/g.h\""
    "testing_includes_tests|testing/v.h|#include \"tests/e2e/u.h\""
    "testing_includes_fuzz|testing/v.cpp|#include <fuzz/g.h>"
    "tests_include_fuzz|tests/w.cpp|#include \"fuzz/g.h\""
    "fuzz_includes_tests|fuzz/h.cpp|#include \"tests/e2e/u.h\""
    "include_without_folder|runtime/high/c.cpp|#include \"a.h\"")

set(failures "")

# Writes the clean tree to `dir`, then the `extra` file ("path|text"), if any.
function(write_tree dir extra)
  file(REMOVE_RECURSE ${dir})
  foreach(entry ${clean_files} ${extra})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 path)
    list(GET fields 1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE ${dir}/${path} "${text}")
  endforeach()
  file(WRITE ${dir}/layers.txt "${graph}")
endfunction()

# Runs the check over `dir`; sets `result` and `output` in the caller.
function(run_check dir)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DGRAPH=${dir}/layers.txt
            -DSTAMP=${dir}/checked -P ${CHECKER}
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  set(result ${code} PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
endfunction()

write_tree(${WORK_DIR}/clean "")
run_check(${WORK_DIR}/clean)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK_DIR}/clean/checked)
  list(APPEND failures "the clean tree did not pass:\n${output}")
endif()

foreach(case ${fault_cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 include)
  write_tree(${WORK_DIR}/${name} "${path}|${include}\n")
  run_check(${WORK_DIR}/${name})
  if(result EQUAL 0)
    list(APPEND failures "${name}: the check passed ${path} with ${include}")
  elseif(NOT output MATCHES "${path}: ")
    list(APPEND failures "${name}: the check failed without naming ${path}:\n${output}")
  endif()
  # The one fault is the only line: nothing of the clean tree is named.
  string(REGEX MATCHALL "\n  [^\n]+: [^\n]+\\(may include" named "${output}")
  list(LENGTH named count)
  if(NOT result EQUAL 0 AND NOT count EQUAL 1)
    list(APPEND failures "${name}: ${count} faults named instead of one:\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The include check went wrong:\n  ${shown}")
endif()
message(STATUS "The include check passed the clean tree and caught every fault")
