#include "runtime/console/line_echo.h"

#include <algorithm>

namespace kelda::runtime {

void LineEcho::MoveTo(std::size_t index, std::string& bytes) {
  if (index < cursor_) {
    bytes.append(cursor_ - index, '\b');
  } else {
    bytes.append(shown_, cursor_, index - cursor_);
  }
  cursor_ = index;
}

std::string LineEcho::Draw(std::string_view line, std::size_t position) {
  position = std::min(position, line.size());
  std::string bytes;
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(shown_.begin(), shown_.end(), line.begin(), line.end()).first - shown_.begin());
  if (same == line.size() && same == shown_.size()) {
    // Nothing changed: the cursor moves at most.
  } else if (line.size() == shown_.size()) {
    // Overwritten in place: only as far as the last character that differs.
    std::size_t end = line.size();
    while (end > same && line[end - 1] == shown_[end - 1]) --end;
    MoveTo(same, bytes);
    bytes.append(line.substr(same, end - same));
    shown_.replace(same, end - same, line.substr(same, end - same));
    cursor_ = end;
  } else {
    // The rest has moved: from the first character that differs, the new
    // rest, and blanks over what the old line had beyond it.
    MoveTo(same, bytes);
    bytes.append(line.substr(same));
    const std::size_t left_over = shown_.size() > line.size() ? shown_.size() - line.size() : 0;
    bytes.append(left_over, ' ');
    bytes.append(left_over, '\b');
    shown_ = line;
    cursor_ = line.size();
  }
  MoveTo(position, bytes);
  return bytes;
}

std::string LineEcho::MoveBehindText() {
  std::string bytes;
  MoveTo(shown_.size(), bytes);
  return bytes;
}

}  // namespace kelda::runtime
