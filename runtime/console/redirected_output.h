// Shown text as bytes on a redirected standard output. The screen is not
// involved, so the line-fit rule works on a column count of its own.
#pragma once

#include <string_view>

#include "runtime/console/console_streams.h"

namespace kelda::runtime {

class RedirectedOutput {
 public:
  // `width`: the row width the line-fit rule measures against.
  RedirectedOutput(ByteOutput& output, int width) : output_(output), width_(width) {}

  // Shows one item: the line-fit rule, then its bytes, with every 10 written
  // as 13 10.
  void Show(std::string_view text);
  // A line end: 13 10.
  void EndLine();
  // Writes the bytes exactly as they are.
  void WriteBytes(std::string_view bytes);

  int column() const noexcept { return column_; }

 private:
  void Emit(std::string_view bytes);
  void Count(std::string_view bytes) noexcept;

  ByteOutput& output_;
  int width_;
  int column_ = 1;
  // After a failed write the output is given up: the failure has been raised
  // once, and the error report that follows must not fail in its turn.
  bool broken_ = false;
};

}  // namespace kelda::runtime
