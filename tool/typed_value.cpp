#include "tool/typed_value.h"

namespace kelda::tool {

std::optional<runtime::Text> TypedValue(std::string_view typed_line) {
  const std::size_t first = typed_line.find_first_not_of(' ');
  if (first == std::string_view::npos) return runtime::Text();
  std::string_view rest = typed_line.substr(first);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    const std::size_t closing = rest.find('"');
    if (closing == std::string_view::npos) return runtime::Text(rest);
    if (rest.find_first_not_of(' ', closing + 1) != std::string_view::npos) return std::nullopt;
    return runtime::Text(rest.substr(0, closing));
  }
  // A comma ends the value, and a second value is more than one prompt takes.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return runtime::Text(rest.substr(0, rest.find_last_not_of(' ') + 1));
}

}  // namespace kelda::tool
