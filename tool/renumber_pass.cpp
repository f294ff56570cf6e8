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
// The line end of every line in a run of plain lines.
constexpr std::string_view kPlainLineEnd = "\r\n";

// Counts the decimal digits in text[first, last) up by one in place; false
// when they were all nines (they are zeros then).
bool CountUp(Text& text, std::size_t first, std::size_t last) noexcept {
  for (std::size_t at = last; at > first; --at) {
    char& digit = text[at - 1];
    if (digit != '9') {
      ++digit;
      return true;
    }
    digit = '0';
  }
  return false;
}

// The two rewritten lines, kept ready for the next header and layer line.
// Between headers the number grows by one, and so do the digits of
// AreaNumberText and of both lines, in place; only a number that gains a
// digit (or the first of the pass) is written out anew.
class RewrittenLines {
 public:
  explicit RewrittenLines(ProgramVariables& variables) : variables_(variables) { Build(); }

  // The next area header; the area takes the number AreaCounter.
  std::string_view Header() {
    Text& number = variables_.AreaNumberText;
    if (!numbered_) {
      number = RemoveLeadingBlanks(DecimalText(variables_.AreaCounter));
      numbered_ = true;
      Build();
    } else if (!CountUp(number, 0, number.size())) {
      number.insert(number.begin(), '1');
      Build();
    } else {
      CountUp(header_, kHeaderStart.size(), header_.size() - kHeaderEnd.size());
      CountUp(layer_, kLayerStart.size(), layer_.size());
    }
    ++variables_.AreaCounter;
    return header_;
  }

  // A layer line: the number of the most recent header.
  std::string_view Layer() const noexcept { return layer_; }

 private:
  // Numbers of fewer than three digits get leading zeros; longer ones stand
  // whole, so the 1000th area is 1000, not 000.
  void Build() {
    const Text& number = variables_.AreaNumberText;
    const std::size_t zeros = kPaddedDigits - std::min(kPaddedDigits, number.size());
    header_.assign(kHeaderStart).append(zeros, '0').append(number).append(kHeaderEnd);
    layer_.assign(kLayerStart).append(number);
  }

  ProgramVariables& variables_;
  bool numbered_ = false;
  Text header_;
  Text layer_;
};

// The line as it is written: the line read, or its rewritten form, which
// replaces the whole line. A rewritten header holds no layer marker, so a
// header line is never a layer line.
std::string_view Renumbered(std::string_view line, RewrittenLines& rewritten) {
  switch (FindMarkers(line)) {
    case LineMarker::kAreaHeader:
      return rewritten.Header();
    case LineMarker::kLayer:
      return rewritten.Layer();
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
  RewrittenLines rewritten(variables);
  // Lines go to SCENERY.CFG in two ways, which count as the one place that writes them.
  const auto writing = runtime::CallSite::current();
  // The end test follows each line, so an empty input still gets its one
  // read. Within a run of plain lines it answers false after every line but
  // the last, so it follows the run: the lines before each marked one are
  // copied as one piece, straight from the read-ahead, and the marked line
  // is read, renumbered and written on its own, as is every line outside a
  // run.
  do {
    const std::string_view plain = input.PlainLines();
    // Outside a run there is one line to take; within it, the taken lines
    // are counted until the run is used up.
    std::size_t taken = 0;
    do {
      const std::size_t unchanged = FirstMarkedLine(plain.substr(taken));
      if (unchanged > 0) {
        output.WritePlainLines(plain.substr(taken, unchanged), writing);
        input.SkipPlainLines(unchanged);
        taken += unchanged;
        if (taken == plain.size()) break;
      }
      const std::string_view line = input.ReadLine();
      taken += line.size() + kPlainLineEnd.size();
      output.WriteLine(Renumbered(line, rewritten), writing);
    } while (taken < plain.size());
  } while (!input.IsAtEnd());
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
