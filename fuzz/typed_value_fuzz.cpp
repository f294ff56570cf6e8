// Turns an arbitrary typed line into its value and checks the value against
// the line: where it stands in it, what it may hold, and when the line is
// rejected.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tool/typed_value.h"

using kelda::runtime::Text;
using kelda::tool::TypedValue;

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

bool IsBlankOnly(std::string_view text) {
  return text.find_first_not_of(kBlank) == std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// `body` is what follows the opening quote.
void CheckQuoted(std::string_view body, const std::optional<Text>& value) {
  const std::size_t closing = body.find(kQuote);
  const bool acceptable =
      closing == std::string_view::npos || IsBlankOnly(body.substr(closing + 1));
  FUZZ_CHECK(value.has_value() == acceptable);
  if (!value) return;
  FUZZ_CHECK(value->find(kQuote) == Text::npos);
  FUZZ_CHECK(StartsWith(body, *value));
  // Behind the value: the end of the line, or the closing quote and blanks.
  const std::string_view after = body.substr(value->size());
  FUZZ_CHECK(after.empty() || (after.front() == kQuote && IsBlankOnly(after.substr(1))));
}

// `rest` starts with the first character that is not a blank.
void CheckPlain(std::string_view rest, const std::optional<Text>& value) {
  FUZZ_CHECK(value.has_value() == (rest.find(kComma) == std::string_view::npos));
  if (!value) return;
  FUZZ_CHECK(!value->empty());
  FUZZ_CHECK(value->find(kComma) == Text::npos);
  FUZZ_CHECK(value->back() != kBlank);
  FUZZ_CHECK(StartsWith(rest, *value));
  FUZZ_CHECK(IsBlankOnly(rest.substr(value->size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<Text> value = TypedValue(line);
  FUZZ_CHECK(TypedValue(line) == value);
  FUZZ_CHECK(TypedValue(std::string(1, kBlank).append(line)) == value);

  const std::size_t first = line.find_first_not_of(kBlank);
  if (first == std::string_view::npos) {
    FUZZ_CHECK(value == Text());
    return 0;
  }
  const std::string_view rest = line.substr(first);
  if (rest.front() == kQuote) {
    CheckQuoted(rest.substr(1), value);
  } else {
    CheckPlain(rest, value);
  }
  return 0;
}
