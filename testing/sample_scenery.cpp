/*
 * Builds the input text and the output expected for it in one loop, so both hold the same areas in
 * the same order.
 */
#include "testing/sample_scenery.h"

#include <algorithm>

namespace kelda::testing {
namespace {

// Widens to three digits, 7 to "007"; the min keeps the unsigned subtraction from wrapping, so
// 1000 stays "1000".
std::string Padded(int number) {
  const std::string digits = std::to_string(number);
  return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

}  // namespace

SampleScenery MakeSampleScenery(int areas) {
  SampleScenery scenery;
  for (int area = 1; area <= areas; ++area) {
    const std::string title = "Title=Gebiet " + std::to_string(area) + "\r\n";
    // Old numbers run downward: area 1 goes in as 999 with layer 7 and comes out as 001 with layer
    // 1.
    scenery.input += "[area." + std::to_string(1000 - area) + "]\r\n" + title +
                     "layer=" + std::to_string(area * 7) + "\r\n";
    scenery.output +=
        "[Area." + Padded(area) + "]\r\n" + title + "Layer=" + std::to_string(area) + "\r\n";
  }
  return scenery;
}

}  // namespace kelda::testing
