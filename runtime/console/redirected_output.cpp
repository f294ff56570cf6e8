#include "runtime/console/redirected_output.h"

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool ResetsColumn(char byte) {
  return byte >= '\n' && byte <= '\r';
}

}  // namespace

void RedirectedOutput::Show(std::string_view text) {
  if (text.empty()) return;
  const int cells_left = width_ - column_ + 1;
  if (column_ != 1 && std::ssize(text) > cells_left) EndLine();
  std::string bytes;
  bytes.reserve(text.size());
  for (char byte : text) {
    if (byte == '\n') {
      bytes += kLineEnd;
    } else {
      bytes += byte;
    }
  }
  WriteBytes(bytes);
}

void RedirectedOutput::EndLine() {
  WriteBytes(kLineEnd);
}

void RedirectedOutput::WriteBytes(std::string_view bytes) {
  Count(bytes);
  Emit(bytes);
}

void RedirectedOutput::Count(std::string_view bytes) noexcept {
  for (char byte : bytes) {
    column_ = ResetsColumn(byte) ? 1 : column_ + 1;
  }
}

void RedirectedOutput::Emit(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    std::size_t count = 0;
    const int failure = output_.Write(bytes, count);
    if (failure == EINTR) continue;
    if (failure == 0 && count > 0) {
      bytes.remove_prefix(count);
      continue;
    }
    broken_ = true;
    RaiseRunTimeError(ErrorNumberFor(failure == 0 ? EIO : failure, FileStep::kWrite));
  }
}

}  // namespace kelda::runtime
