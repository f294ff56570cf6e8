#include "runtime/console/redirected_output.h"

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool ResetsColumn(char byte) {
  return byte >= '\n' && byte <= '\r';
}

}  // namespace

void RedirectedOutput::Show(std::string_view text) {
  if (text.empty()) return;
  if (StartsANewRow(column_, width_, text.size())) EndLine();
  bool line_ended = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t line_feed = text.find('\n', start);
    Hold(text.substr(start, line_feed - start));
    if (line_feed == std::string_view::npos) break;
    Hold(kLineEnd);
    line_ended = true;
    start = line_feed + 1;
  }
  if (line_ended) Flush();
}

void RedirectedOutput::EndLine() {
  Hold(kLineEnd);
  Flush();
}

void RedirectedOutput::WriteBytes(std::string_view bytes) {
  Hold(bytes);
}

void RedirectedOutput::Hold(std::string_view bytes) {
  Count(bytes);
  held_ += bytes;
}

void RedirectedOutput::Count(std::string_view bytes) noexcept {
  for (char byte : bytes) {
    column_ = ResetsColumn(byte) ? 1 : column_ + 1;
  }
}

void RedirectedOutput::Flush() {
  if (held_.empty()) return;
  if (failure_) {
    held_.clear();
    RaiseRunTimeError(*failure_);
  }
  while (!held_.empty()) {
    std::size_t count = 0;
    const int failure = output_.Write(held_, count);
    if (failure == EINTR) {
      if (on_interrupted_) on_interrupted_();
      continue;
    }
    if (failure == 0 && count > 0) {
      held_.erase(0, count);
      continue;
    }
    held_.clear();
    failure_ = ErrorNumberFor(failure == 0 ? EIO : failure, FileStep::kWrite);
    RaiseRunTimeError(*failure_);
  }
}

}  // namespace kelda::runtime
