#include "tool/renumber_pass.h"

#include <algorithm>
#include <string_view>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

// Sought in the upper-cased line.
const UpperCaseSought kHeaderMarker{"[AREA."};
const UpperCaseSought kLayerMarker{"LAYER="};

// Written in place of the whole line.
constexpr std::string_view kHeaderStart = "[Area.";
constexpr std::string_view kHeaderEnd = "]";
constexpr std::string_view kLayerStart = "Layer=";

constexpr std::size_t kPaddedDigits = 3;

// The whole line becomes the header. Numbers of fewer than three digits get
// leading zeros; longer ones stand whole, so the 1000th area is 1000, not 000.
void RewriteHeader(ProgramVariables& variables) {
  Text& number = variables.AreaNumberText;
  number = RemoveLeadingBlanks(DecimalText(variables.AreaCounter));
  const std::size_t zeros = kPaddedDigits - std::min(kPaddedDigits, number.size());
  variables.CurrentLine.assign(kHeaderStart).append(zeros, '0').append(number).append(kHeaderEnd);
  ++variables.AreaCounter;
}

void RewriteLayer(ProgramVariables& variables) {
  variables.CurrentLine.assign(kLayerStart).append(variables.AreaNumberText);
}

}  // namespace

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  variables.AreaCounter = 1;
  // The end test follows the line, so an empty input still gets its one read.
  do {
    channels.ReadLine(kInputChannel, variables.CurrentLine);
    if (kHeaderMarker.FoundIn(variables.CurrentLine)) RewriteHeader(variables);
    // Runs on the line as the header step left it: a rewritten header holds no layer marker.
    if (kLayerMarker.FoundIn(variables.CurrentLine)) RewriteLayer(variables);
    channels.WriteLine(kOutputChannel, variables.CurrentLine);
  } while (!channels.IsAtEnd(kInputChannel));
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
