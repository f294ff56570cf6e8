#include "runtime/files/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {
namespace {

constexpr std::size_t kReadAheadSize = 64 * 1024;
constexpr std::size_t kLongestLine = kMaxTextLength - 1;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';

}  // namespace

LineReader::LineReader(FileSystem& file_system, FileHandle handle)
    : file_system_(file_system),
      handle_(handle),
      block_(std::unique_ptr<char[]>(new char[kReadAheadSize])) {}

bool LineReader::AtEnd() {
  if (!ended_ && (!HasByte() || block_[position_] == kCtrlZ)) ended_ = true;
  return ended_;
}

void LineReader::ReadLine(Text& line) {
  if (AtEnd()) RaiseRunTimeError(error::kInputPastEnd);
  if (!TakeLineEndingInBlock(line)) TakeLineByteKinds(line);
}

// The common line: it ends at a CR in the block before the next NUL or
// Ctrl-Z, no LF of its own stands right before that CR, and it is not too
// long. One search finds it; its length, or npos for any other line, which
// is left to the general rule starting from the same position.
std::size_t LineReader::CommonLineLength() {
  const std::size_t limit = std::min(NextPlaceOf(next_nul_), NextPlaceOf(next_ctrl_z_));
  const char* const start = block_.get() + position_;
  const void* const cr = std::memchr(start, kCr, limit - position_);
  if (cr == nullptr) return std::string_view::npos;
  const auto length = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
  if (length > kLongestLine || (length > 0 && start[length - 1] == kLf)) {
    return std::string_view::npos;
  }
  return length;
}

bool LineReader::TakeLineEndingInBlock(Text& line) {
  const std::size_t length = CommonLineLength();
  if (length == std::string_view::npos) return false;
  line.clear();
  Take(line, length);
  ++position_;
  TakeLineEndAfterCr();
  return true;
}

bool LineReader::TryTakeLineView(std::string_view& line) {
  // Reading ahead, and the end of the data, are left to ReadLine.
  if (ended_ || position_ == filled_) return false;
  const std::size_t length = CommonLineLength();
  // A CR that is the last byte of the block needs the next block for its
  // line end, and reading it would overwrite the view.
  if (length == std::string_view::npos || position_ + length + 1 == filled_) return false;
  line = std::string_view(block_.get() + position_, length);
  position_ += length + 1;
  TakeLineEndAfterCr();
  return true;
}

// Byte kind by byte kind, as the line format has it.
void LineReader::TakeLineByteKinds(Text& line) {
  line.clear();
  while (HasByte()) {
    const std::size_t stop = NextSpecialByte();
    Take(line, stop - position_);
    if (stop == filled_) continue;
    const char byte = block_[stop];
    if (byte == kNul) {
      ++position_;
    } else if (byte == kCtrlZ) {
      ended_ = true;
      return;
    } else if (!line.empty() && line.back() == kLf) {
      Take(line, 1);  // a CR right after an LF of the line is an ordinary character
    } else {
      ++position_;
      TakeLineEndAfterCr();
      return;
    }
  }
  ended_ = true;
}

bool LineReader::HasByte() {
  if (position_ == filled_ && !physical_end_) ReadAhead();
  return position_ < filled_;
}

void LineReader::ReadAhead() {
  std::size_t count = 0;
  if (const int failure = file_system_.Read(handle_, block_.get(), kReadAheadSize, count)) {
    RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kRead));
  }
  position_ = 0;
  filled_ = count;
  physical_end_ = count == 0;
  next_cr_.known = next_nul_.known = next_ctrl_z_.known = false;
}

void LineReader::FindNextPlaceOf(Landmark& landmark) {
  const void* found = std::memchr(block_.get() + position_, landmark.byte, filled_ - position_);
  landmark.at = found == nullptr
                    ? filled_
                    : static_cast<std::size_t>(static_cast<const char*>(found) - block_.get());
  landmark.known = true;
}

// The first CR, NUL or Ctrl-Z from the position on, or the end of the block.
std::size_t LineReader::NextSpecialByte() {
  return std::min({NextPlaceOf(next_cr_), NextPlaceOf(next_nul_), NextPlaceOf(next_ctrl_z_)});
}

// Appends `count` bytes from the position to the line and consumes them.
void LineReader::Take(Text& line, std::size_t count) {
  const std::size_t room = kLongestLine - line.size();
  if (count > room) {
    position_ += room + 1;
    RaiseRunTimeError(error::kIllegalFunctionCall);
  }
  try {
    line.append(block_.get() + position_, count);
  } catch (const std::bad_alloc&) {
    RaiseRunTimeError(error::kOutOfStringSpace);
  }
  position_ += count;
}

// After the CR that ended a line: an LF belongs to the line end, any other
// byte starts the next line.
void LineReader::TakeLineEndAfterCr() {
  if (!HasByte()) {
    ended_ = true;
  } else if (block_[position_] == kLf) {
    ++position_;
  } else if (block_[position_] == kCtrlZ) {
    ended_ = true;
  }
}

}  // namespace kelda::runtime
