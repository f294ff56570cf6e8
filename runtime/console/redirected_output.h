// Shown text as bytes on a redirected standard output. The screen is not
// involved, so the line-fit rule works on a column count of its own. The
// bytes go out a line at a time: one write for each line end, and whatever
// is left when the caller flushes (before a typed line is read, at the end).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/base/run_time_error.h"
#include "runtime/console/console_streams.h"

namespace kelda::runtime {

class RedirectedOutput {
 public:
  // `width`: the row width the line-fit rule measures against.
  // `on_interrupted` runs whenever a write was interrupted by a signal that
  // wants attention, before it is tried again; it may throw to abandon it.
  RedirectedOutput(ByteOutput& output, int width, std::function<void()> on_interrupted = {})
      : output_(output), width_(width), on_interrupted_(std::move(on_interrupted)) {}

  // Shows one item: the line-fit rule, then its bytes, with every 10 written
  // as 13 10.
  void Show(std::string_view text);
  // A line end: 13 10.
  void EndLine();
  // The bytes exactly as they are, written with the next line end or flush.
  void WriteBytes(std::string_view bytes);
  // Writes what is still held.
  void Flush();

 private:
  ByteOutput& output_;
  int width_;
  std::function<void()> on_interrupted_;
  int column_ = 1;
  std::string held_;
  // After a failed write the output is given up: every later write raises
  // the same error again without trying, so that its caller can turn
  // elsewhere (the error report goes to standard error then).
  std::optional<ErrorNumber> failure_;
};

}  // namespace kelda::runtime
