#include "tool/renumber_rule.h"

#include <algorithm>
#include <cstddef>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

// Written in place of the whole line.
constexpr std::string_view kHeaderStart = "[Area.";
constexpr std::string_view kHeaderEnd = "]";
constexpr std::string_view kLayerStart = "Layer=";

constexpr std::size_t kPaddedDigits = 3;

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

}  // namespace

// Only "[" upper-cases to "[" and only "=" to "=" (text_rules.cpp), so the
// anchors are the bytes of the line as read.
RenumberRule::RenumberRule(ProgramVariables& variables)
    : variables_(variables),
      header_neighbours_(BytesUpperCasingTo(kAreaHeaderMarker[1])),
      layer_neighbours_(BytesUpperCasingTo(kLayerMarker[kLayerMarker.size() - 2])),
      triggers_{{{static_cast<unsigned char>(kAreaHeaderMarker.front()),
                  runtime::LineTrigger::Side::kAfter, header_neighbours_},
                 {static_cast<unsigned char>(kLayerMarker.back()),
                  runtime::LineTrigger::Side::kBefore, layer_neighbours_}}} {
  Build();
}

// A rewritten header holds no layer marker, so a header line is never a
// layer line.
std::string_view RenumberRule::Rewrite(std::string_view line) {
  switch (FindMarkers(line)) {
    case LineMarker::kAreaHeader:
      return NextHeader();
    case LineMarker::kLayer:
      return layer_;
    case LineMarker::kNone:
      break;
  }
  return line;
}

// Between headers the number grows by one, and so do the digits of
// AreaNumberText and of both lines, in place; only a number that gains a
// digit (or the first of the rule) is written out anew.
std::string_view RenumberRule::NextHeader() {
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

// Numbers of fewer than three digits get leading zeros; longer ones stand
// whole, so the 1000th area is 1000, not 000.
void RenumberRule::Build() {
  const Text& number = variables_.AreaNumberText;
  const std::size_t zeros = kPaddedDigits - std::min(kPaddedDigits, number.size());
  header_.assign(kHeaderStart).append(zeros, '0').append(number).append(kHeaderEnd);
  layer_.assign(kLayerStart).append(number);
}

}  // namespace kelda::tool
