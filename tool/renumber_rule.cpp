#include "tool/renumber_rule.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "tool/text_rules.h"

#if defined(__GNUC__) || defined(__clang__)
#define KELDA_RULE_COLD [[gnu::noinline, gnu::cold]]
#else
#define KELDA_RULE_COLD
#endif

namespace kelda::tool {
namespace {

constexpr std::string_view kHeaderEnd = "]";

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

runtime::Text AreaHeader(std::string_view digits) {
  const std::size_t zeros = kPaddedDigits - std::min(kPaddedDigits, digits.size());
  runtime::Text header;
  header.reserve(kHeaderStart.size() + zeros + digits.size() + kHeaderEnd.size());
  header.assign(kHeaderStart).append(zeros, '0').append(digits).append(kHeaderEnd);
  return header;
}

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
  if (!numbered_ || !CountUp(number, 0, number.size())) {
    Renumber();
  } else {
    CountUp(header_, kHeaderStart.size(), header_.size() - kHeaderEnd.size());
    CountUp(layer_, kLayerStart.size(), layer_.size());
  }
  ++variables_.AreaCounter;
  return header_;
}

// The first number, or one that gained a digit: both lines anew. Rare, and
// kept apart so that the common way through Rewrite stays short.
KELDA_RULE_COLD void RenumberRule::Renumber() {
  Text& number = variables_.AreaNumberText;
  if (!numbered_) {
    number = std::to_string(variables_.AreaCounter);
    numbered_ = true;
  } else {
    number.insert(number.begin(), '1');
  }
  Build();
}

// Numbers of fewer than three digits get leading zeros; longer ones stand
// whole, so the 1000th area is 1000, not 000.
void RenumberRule::Build() {
  const Text& number = variables_.AreaNumberText;
  header_ = AreaHeader(number);
  layer_.assign(kLayerStart).append(number);
}

}  // namespace kelda::tool
