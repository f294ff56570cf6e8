/*
 * Reads one typed line as a single text value, or gives nullopt when something else follows that
 * value. TypedValue skips leading spaces, then lets the first remaining character choose between
 * the quoted and the plain reading.
 */
#include "tool/typed_value.h"

namespace kelda::tool {
namespace {

// Only the space is blank; a tab stays in the value.
constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kSeparator = ',';

bool IsBlankOnly(std::string_view text) noexcept {
  return text.find_first_not_of(kBlank) == std::string_view::npos;
}

std::string_view WithoutTrailingBlanks(std::string_view text) noexcept {
  const std::size_t last = text.find_last_not_of(kBlank);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// `rest` starts behind the opening quote.
std::optional<runtime::Text> QuotedValue(std::string_view rest) {
  const std::size_t closing = rest.find(kQuote);
  if (closing == std::string_view::npos) return runtime::Text(rest);
  // A quote ending the line leaves an empty rest, which passes as blank.
  if (!IsBlankOnly(rest.substr(closing + 1))) return std::nullopt;
  return runtime::Text(rest.substr(0, closing));
}

// A comma ends the value, and a second value is more than one prompt takes.
std::optional<runtime::Text> PlainValue(std::string_view rest) {
  if (rest.find(kSeparator) != std::string_view::npos) return std::nullopt;
  return runtime::Text(WithoutTrailingBlanks(rest));
}

}  // namespace

std::optional<runtime::Text> TypedValue(std::string_view typed_line) {
  const std::size_t first = typed_line.find_first_not_of(kBlank);
  // A blank line gives an accepted empty value, and front() below needs a character.
  if (first == std::string_view::npos) return runtime::Text();
  const std::string_view rest = typed_line.substr(first);
  if (rest.front() == kQuote) return QuotedValue(rest.substr(1));
  return PlainValue(rest);
}

}  // namespace kelda::tool
