/*
 * Appends cursor and scroll region sequences to the caller's string, with rows and columns in
 * decimal.
 */
#include "runtime/console/terminal_sequences.h"

namespace kelda::runtime {

void AppendMoveTo(int row, int column, std::string& out) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

void AppendScrollRegion(int window_rows, std::string& out) {
  out += "\x1b[1;" + std::to_string(window_rows) + 'r';
}

}  // namespace kelda::runtime
