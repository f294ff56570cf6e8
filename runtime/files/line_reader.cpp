#include "runtime/files/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "runtime/base/byte_masks.h"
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
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A line in which a trigger fires holds its anchor, the neighbour and CR LF.
constexpr std::size_t kMostTriggerLines = kReadAheadSize / 4 + 1;
// A plain line with its CR LF.
constexpr std::size_t kLongestPlainLineWithEnd = LineReader::kLongestPlainLine + 2;

// The first byte in [begin, end) that ends a line or is dropped, or `end`.
const char* FindLineByte(const char* begin, const char* end) noexcept {
  return FindFirstOf<kCr, kLf, kNul, kCtrlZ>(begin, end);
}


}  // namespace

// Trigger i stands for bit i in each table.
TriggerFilter::TriggerFilter(std::span<const LineTrigger> triggers) noexcept
    : anchors_(triggers.empty() ? 0 : triggers.front().anchor,
               triggers.empty() ? 0 : triggers.back().anchor),
      any_(!triggers.empty()) {
  const std::size_t count = std::min(triggers.size(), LineRule::kMostTriggers);
  for (std::size_t i = 0; i < count; ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    anchor_of_[triggers[i].anchor] |= bit;
    auto& beside = triggers[i].side == LineTrigger::Side::kBefore ? before_ : after_;
    for (const char byte : triggers[i].neighbours) beside[static_cast<unsigned char>(byte)] |= bit;
  }
}

namespace {
const TriggerFilter kNoTriggers{std::span<const LineTrigger>{}};
// The bytes that no plain line holds besides CR and LF.
const BytePair kDataEnds(kNul, kCtrlZ);
}  // namespace

// The block is filled by each read before any byte of it is looked at.
LineReader::LineReader(FileSystem& file_system, FileHandle handle,
                       const BlockReadCheck& before_block_read)
    : file_system_(file_system),
      handle_(handle),
      before_block_read_(&before_block_read),
      block_(new char[kReadAheadSize]),
      trigger_lines_(new std::uint32_t[kMostTriggerLines]) {}

// Within a run of plain lines another whole line always follows.
bool LineReader::AtEnd() {
  if (position_ < plain_end_) return false;
  if (!ended_ && (!HasByte() || block_[position_] == kCtrlZ)) ended_ = true;
  return ended_;
}

std::string_view LineReader::ReadLine() {
  if (AtEnd()) RaiseRunTimeError(error::kInputPastEnd);
  const char* const start = block_.get() + position_;
  // A line of the plain run ends at its first LF, the CR before it.
  if (position_ < plain_end_) {
    const auto* lf = static_cast<const char*>(std::memchr(start, kLf, plain_end_ - position_));
    const auto length = static_cast<std::size_t>(lf - start);
    position_ += length + 1;
    return {start, length - 1};
  }
  // Any other line that ends in the block without a NUL is given in place.
  const char* const end = block_.get() + filled_;
  const char* const stop = FindLineByte(start, end);
  const auto length = static_cast<std::size_t>(stop - start);
  if (length > kLongestLine) {
    position_ += kLongestLine + 1;
    RaiseRunTimeError(error::kIllegalFunctionCall);
  }
  if (stop != end) {
    const char byte = *stop;
    if (byte == kLf || (byte == kCr && stop + 1 != end)) {
      position_ += length + 1;
      if (byte == kCr) TakeLineEndAfterCr();
      return {start, length};
    }
    if (byte == kCtrlZ) {
      position_ += length;
      ended_ = true;
      ctrl_z_in_line_ = true;
      return {start, length};
    }
  }
  // A CR as the last byte of the block needs the next block for its line end,
  // and reading that would overwrite the line.
  return ReadLineInPieces();
}

// Byte kind by byte kind into the reader's buffer, across block borders.
std::string_view LineReader::ReadLineInPieces() {
  line_.clear();
  while (HasByte()) {
    const char* const start = block_.get() + position_;
    const char* const end = block_.get() + filled_;
    const char* const stop = FindLineByte(start, end);
    Take(static_cast<std::size_t>(stop - start));
    if (stop == end) continue;
    switch (*stop) {
      case kNul:
        ++position_;
        ++dropped_nuls_;
        break;
      case kCtrlZ:
        ended_ = true;
        ctrl_z_in_line_ = true;
        return line_;
      case kLf:
        ++position_;
        return line_;
      default:
        ++position_;
        TakeLineEndAfterCr();
        return line_;
    }
  }
  ended_ = true;
  return line_;
}

// Appends `count` bytes from the position to the buffer and consumes them.
void LineReader::Take(std::size_t count) {
  const std::size_t room = kLongestLine - line_.size();
  if (count > room) {
    position_ += room + 1;
    RaiseRunTimeError(error::kIllegalFunctionCall);
  }
  try {
    line_.append(block_.get() + position_, count);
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

LineReader::DataEnd LineReader::EndOfData() {
  DataEnd end;
  if (!AtEnd() || position_ == filled_) return end;
  end.at_ctrl_z = true;
  end.within_line = ctrl_z_in_line_;
  for (++position_; HasByte(); ++position_) {
    if (block_[position_] != kCtrlZ) {
      end.more_after = true;
      break;
    }
  }
  return end;
}

bool LineReader::HasByte() {
  if (position_ == filled_ && !physical_end_) ReadAhead();
  return position_ < filled_;
}

// A read that a signal interrupted is tried again here and only here, each
// time after the check, which ends the reading when the signal asks for it.
void LineReader::ReadAhead() {
  std::size_t count = 0;
  int failure = 0;
  do {
    BeforeBlockRead();
    failure = file_system_.Read(handle_, block_.get(), kReadAheadSize, count);
  } while (failure == EINTR);
  if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kRead));
  position_ = 0;
  filled_ = count;
  physical_end_ = count == 0;
  plain_end_ = 0;
  plain_known_ = false;
}

// What may stop a read stops it before the system is asked for the next block.
void LineReader::BeforeBlockRead() const {
  if (*before_block_read_ != nullptr) (*before_block_read_)();
}

std::string_view LineReader::PlainLines(const TriggerFilter* filter) {
  if (ended_) return {};
  if (!plain_known_ || position_ > plain_end_ || filter != plain_filter_) {
    trigger_count_ = 0;
    next_trigger_ = 0;
    plain_end_ = PlainRunEnd(position_, filter);
    plain_known_ = true;
    plain_filter_ = filter;
  }
  while (next_trigger_ < trigger_count_ && trigger_lines_[next_trigger_] < position_) {
    ++next_trigger_;
  }
  const std::size_t end =
      next_trigger_ < trigger_count_ ? std::min<std::size_t>(trigger_lines_[next_trigger_], plain_end_)
                                     : plain_end_;
  return {block_.get() + position_, end - position_};
}

// Lines are noted once, in the order of the block.
void LineReader::NoteTriggerLine(std::size_t start) noexcept {
  if (trigger_count_ > 0 && trigger_lines_[trigger_count_ - 1] == start) return;
  trigger_lines_[trigger_count_++] = static_cast<std::uint32_t>(start);
}

// The end of the run of plain lines from `from`, a line start, on. The block
// is looked at 64 bytes at a time: in a window of plain lines every LF stands
// right after a CR, every CR right before an LF, and no NUL or Ctrl-Z stands
// at all. A window that shows anything else holds the first line that is not
// plain, or lies next to it; from there the lines are taken one by one. The
// anchors of the filter's triggers are found in the same look, and the
// lines in which one fires are noted.
std::size_t LineReader::PlainRunEnd(std::size_t from, const TriggerFilter* filter) noexcept {
  const TriggerFilter& triggers = filter != nullptr ? *filter : kNoTriggers;
  const std::uint64_t anchors_sought = triggers.any() ? ~std::uint64_t{0} : 0;
  const char* const block = block_.get();
  std::size_t line_start = from;  // the start of the line open at the window
  std::uint64_t cr_before = 0;    // a CR as the last byte of the window before
  for (std::size_t at = from; at < filled_; at += kMaskWidth) {
    const std::size_t available = filled_ - at;
    const auto [cr, lf, nul_or_ctrl_z, anchor] =
        MasksOfUpTo64<kCr, kLf>(block + at, available, kDataEnds, triggers.anchors());
    const std::uint64_t in_window =
        available >= kMaskWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
    const std::uint64_t unpaired = (lf ^ ((cr << 1) | cr_before)) & in_window;
    if ((nul_or_ctrl_z | unpaired) != 0) break;
    for (std::uint64_t left = anchor & anchors_sought; left != 0; left &= left - 1) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(left));
      if (!triggers.FiresAt(block, at + bit, filled_)) continue;
      const std::uint64_t ends_before = lf & ((std::uint64_t{1} << bit) - 1);
      NoteTriggerLine(ends_before != 0
                          ? at + kMaskWidth - static_cast<std::size_t>(std::countl_zero(ends_before))
                          : line_start);
    }
    // Only the first line that ends in the window can be too long.
    if (lf != 0) {
      const std::size_t first_lf = at + static_cast<std::size_t>(std::countr_zero(lf));
      if (first_lf + 1 - line_start > kLongestPlainLineWithEnd) return line_start;
      line_start = at + kMaskWidth - static_cast<std::size_t>(std::countl_zero(lf));
    }
    cr_before = cr >> (kMaskWidth - 1);
    if (available <= kMaskWidth) return line_start;
  }
  for (std::size_t next = 0; (next = PlainLineEnd(line_start)) != kNone;) {
    if (filter != nullptr) {
      for (std::size_t at = line_start; at < next; ++at) {
        if (filter->FiresAt(block, at, filled_)) {
          NoteTriggerLine(line_start);
          break;
        }
      }
    }
    line_start = next;
  }
  return line_start;
}

// The end of the plain line at `start` (the byte after its LF), or kNone.
std::size_t LineReader::PlainLineEnd(std::size_t start) const noexcept {
  const char* const begin = block_.get() + start;
  const std::size_t limit = std::min(filled_ - start, LineReader::kLongestPlainLine + 1);
  const char* const stop = FindLineByte(begin, begin + limit);
  if (stop == begin + limit || *stop != kCr) return kNone;
  const auto lf = static_cast<std::size_t>(stop - block_.get()) + 1;
  if (lf >= filled_ || block_[lf] != kLf) return kNone;
  return lf + 1;
}

}  // namespace kelda::runtime
