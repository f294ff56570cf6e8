// A screen model as a string, so tests compare whole screens.
#pragma once

#include <string>

#include "runtime/console/screen.h"

namespace kelda::testing {

// Every row between bars, then the cursor as "@row,column" (the column is
// W+1 past the margin).
inline std::string Picture(const runtime::Screen& screen) {
  std::string picture;
  for (int row = 1; row <= screen.rows(); ++row) {
    picture += '|';
    picture += screen.Row(row);
    picture += "|\n";
  }
  picture +=
      '@' + std::to_string(screen.cursor().row) + ',' + std::to_string(screen.cursor().column);
  return picture;
}

}  // namespace kelda::testing
