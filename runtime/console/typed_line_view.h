// The typed line on the screen: drawn from where the prompt left the cursor,
// continued over as many rows as it needs, the window scrolling beneath it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"

namespace kelda::runtime {

class TypedLineView {
 public:
  // The line starts at the screen's cursor.
  explicit TypedLineView(Screen& screen);

  // Draws `line` over the one drawn before (blanking what that left over)
  // and puts the cursor on the character at `position`. At the end of the
  // line the cursor stands behind the last character, past the margin when
  // that filled a row.
  void Draw(std::string_view line, std::size_t position);
  // Puts the cursor behind the line as last drawn.
  void MoveBehindText();

 private:
  // Where the cursor stands after `count` characters from the start.
  CursorPosition After(std::size_t count) const;
  void FollowScrolling();

  Screen& screen_;
  CursorPosition start_;
  std::uint64_t scrolls_seen_;
  std::size_t drawn_length_ = 0;
};

}  // namespace kelda::runtime
