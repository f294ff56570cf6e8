#include "tool/renumber_pass.h"

#include <algorithm>
#include <string_view>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

// Sought in the upper-cased line.
constexpr std::string_view kHeaderMarker = "[AREA.";
constexpr std::string_view kLayerMarker = "LAYER=";

// Written in place of the whole line.
constexpr std::string_view kHeaderStart = "[Area.";
constexpr std::string_view kHeaderEnd = "]";
constexpr std::string_view kLayerStart = "Layer=";

constexpr std::string_view kLeadingZeros = "000";
constexpr std::size_t kShortestNumber = kLeadingZeros.size();

// The area number with leading zeros to three digits; longer numbers stand
// whole, so the 1000th area does not fall back to 000.
Text PaddedNumber(std::string_view number_text) {
  return LastCharacters(Join(kLeadingZeros, number_text),
                        std::max(kShortestNumber, number_text.size()));
}

void RewriteHeader(ProgramVariables& variables) {
  variables.AreaNumberText = RemoveLeadingBlanks(DecimalText(variables.AreaCounter));
  variables.CurrentLine =
      Join(Join(kHeaderStart, PaddedNumber(variables.AreaNumberText)), kHeaderEnd);
  ++variables.AreaCounter;
}

void RewriteLayer(ProgramVariables& variables) {
  variables.CurrentLine = Join(kLayerStart, variables.AreaNumberText);
}

}  // namespace

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  variables.AreaCounter = 1;
  // The end test follows the line, so an empty input still gets its one read.
  do {
    channels.ReadLine(kInputChannel, variables.CurrentLine);
    if (UpperCaseContains(variables.CurrentLine, kHeaderMarker)) RewriteHeader(variables);
    // Runs on the line as the header step left it: a rewritten header holds no layer marker.
    if (UpperCaseContains(variables.CurrentLine, kLayerMarker)) RewriteLayer(variables);
    channels.WriteLine(kOutputChannel, variables.CurrentLine);
  } while (!channels.IsAtEnd(kInputChannel));
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
