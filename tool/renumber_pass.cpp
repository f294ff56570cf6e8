#include "tool/renumber_pass.h"

#include <algorithm>
#include <string_view>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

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

// The line as it is written: the line read, or CurrentLine rewritten.
std::string_view Renumbered(std::string_view line, ProgramVariables& variables) {
  // A rewritten header holds no layer marker, so a header line is never a layer line.
  switch (FindMarkers(line)) {
    case LineMarker::kAreaHeader:
      RewriteHeader(variables);
      return variables.CurrentLine;
    case LineMarker::kLayer:
      RewriteLayer(variables);
      return variables.CurrentLine;
    case LineMarker::kNone:
      break;
  }
  return line;
}

}  // namespace

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  runtime::ChannelTable::Reading input = channels.ReadingSide(kInputChannel);
  runtime::ChannelTable::Writing output = channels.WritingSide(kOutputChannel);
  variables.AreaCounter = 1;
  // The end test follows the line, so an empty input still gets its one read.
  do {
    // The common line goes from the read-ahead to the output block without
    // a copy; CurrentLine holds only the lines that had to be copied or
    // rewritten, and nothing reads it afterwards.
    std::string_view line;
    if (!input.TryReadLineView(line)) {
      input.ReadLine(variables.CurrentLine);
      line = variables.CurrentLine;
    }
    output.WriteLine(Renumbered(line, variables));
  } while (!input.IsAtEnd());
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
