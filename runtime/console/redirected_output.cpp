/*
 * Turns shown text into bytes, keeps its own column count and holds the bytes until a line end or
 * Flush writes them. Show and EndLine both go through WriteBytes, so the column follows every held
 * byte. After a failed write, Flush raises the stored error whenever new bytes are held.
 */
#include "runtime/console/redirected_output.h"

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/base/write_all.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool ResetsColumn(char byte) {
  return byte >= '\n' && byte <= '\r';
}

}  // namespace

void RedirectedOutput::Show(std::string_view text) {
  // At width 80 and column 78 three cells are left, so an item of 4 starts a new row and one of 3
  // stays.
  if (StartsANewRow(column_, width_, text.size())) EndLine();
  for (const char byte : text) WriteBytes(byte == '\n' ? kLineEnd : std::string_view(&byte, 1));
  if (text.find('\n') != std::string_view::npos) Flush();
}

void RedirectedOutput::EndLine() {
  WriteBytes(kLineEnd);
  Flush();
}

void RedirectedOutput::WriteBytes(std::string_view bytes) {
  for (char byte : bytes) column_ = ResetsColumn(byte) ? 1 : column_ + 1;
  held_ += bytes;
}

void RedirectedOutput::Flush() {
  if (held_.empty()) return;
  if (failure_) {
    // Emptied first, so that a Flush with nothing new stays silent.
    held_.clear();
    RaiseRunTimeError(*failure_);
  }
  // What was taken leaves the held bytes also when an interruption ends
  // the writing by throwing.
  std::size_t taken = 0;
  struct TakenOut {
    std::string& held;
    const std::size_t& taken;
    ~TakenOut() { held.erase(0, taken); }
  };
  int failure = 0;
  {
    const TakenOut taken_out{held_, taken};
    failure = WriteAll(std::string_view(held_), [&](std::string_view rest, std::size_t& count) {
      int answer = 0;
      while ((answer = output_.Write(rest, count)) == EINTR) {
        if (on_interrupted_) on_interrupted_();
      }
      if (answer == 0) taken += count;
      return answer;
    });
  }
  if (failure == 0) return;
  held_.clear();
  failure_ = ErrorNumberFor(failure, FileStep::kWrite);
  RaiseRunTimeError(*failure_);
}

}  // namespace kelda::runtime
