#include "runtime/files/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "runtime/base/byte_masks.h"
#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {
namespace {

constexpr std::size_t kReadAheadSize = 64 * 1024;
// The read-ahead begins at a page boundary: the system's copy of each block
// into it takes markedly less time there than at the place the free store
// gives (about a tenth of a run on a large file).
constexpr std::align_val_t kPageAlignment{4096};
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// The most lines in which a trigger fires that one run notes: a run ends
// before a window that could note more, and the copy goes on after it. So
// the notes take a few KiB, where a block could hold 16,384 such lines. A
// window of plain lines ends 32 lines at most, and notes two places whether
// it has lines for them or not.
constexpr std::size_t kMostMarkedLines = 2048;
constexpr std::size_t kMostLinesOfAWindow = kMaskWidth / 2;
// Beyond every place in the block: it ends the lines noted.
constexpr std::uint32_t kPastEveryLine = UINT32_MAX;
static_assert(kReadAheadSize < kPastEveryLine);
// A plain line with its CR LF.
constexpr std::size_t kLongestPlainLineWithEnd = LineReader::kLongestPlainLine + 2;

// The first byte in [begin, end) that ends a line or is dropped, or `end`.
const char* FindLineByte(const char* begin, const char* end) noexcept {
  return FindFirstOf<kCr, kLf, kNul, kCtrlZ>(begin, end);
}

// The bytes of `neighbours` as at most two classes: a letter in both cases
// (bytes that differ in 0x20 alone) as one, any other byte as one of its
// own. False when they need more.
bool InClasses(std::string_view neighbours, std::array<ByteClass, 2>& classes) noexcept {
  std::array<bool, 256> in{};
  for (const char byte : neighbours) in[static_cast<unsigned char>(byte)] = true;
  std::size_t count = 0;
  for (std::size_t byte = 0; byte < in.size(); ++byte) {
    if (!in[byte]) continue;
    ByteClass one{0, static_cast<unsigned char>(byte)};
    if ((byte & 0x20) == 0 && in[byte | 0x20]) {
      one = {0x20, static_cast<unsigned char>(byte | 0x20)};
      in[byte | 0x20] = false;
    }
    if (count == classes.size()) return false;
    classes[count++] = one;
  }
  // An unused class repeats the first (or holds nothing).
  for (std::size_t i = count; i < classes.size(); ++i)
    classes[i] = count > 0 ? classes[0] : kNoByte;
  return true;
}

}  // namespace

// Trigger i stands for bit i in each table.
TriggerFilter::TriggerFilter(std::span<const LineTrigger> triggers) noexcept
    : anchor_bytes_(triggers.empty() ? 0 : triggers.front().anchor,
                    triggers.empty() ? 0 : triggers.back().anchor),
      any_(!triggers.empty()) {
  const std::size_t count = std::min(triggers.size(), LineRule::kMostTriggers);
  for (std::size_t i = 0; i < count; ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    anchor_of_[triggers[i].anchor] |= bit;
    auto& beside = triggers[i].side == LineTrigger::Side::kBefore ? before_ : after_;
    for (const char byte : triggers[i].neighbours) beside[static_cast<unsigned char>(byte)] |= bit;
    patterns_[i].anchor = triggers[i].anchor;
    patterns_[i].neighbour_before = triggers[i].side == LineTrigger::Side::kBefore;
    if (!InClasses(triggers[i].neighbours, patterns_[i].neighbours)) in_patterns_ = false;
  }
}

namespace {
const TriggerFilter kNoTriggers{std::span<const LineTrigger>{}};
// The way the readers made from now on look at their read-ahead.
LineReader::Scan chosen_scan = LineReader::Scan::kVector;
}  // namespace

void LineReader::PageFree::operator()(char* bytes) const noexcept {
  ::operator delete[](bytes, kPageAlignment);
}

// The block is filled by each read before any byte of it is looked at.
LineReader::LineReader(FileSystem& file_system, FileHandle handle,
                       const BlockReadCheck& before_block_read)
    : file_system_(file_system),
      handle_(handle),
      before_block_read_(&before_block_read),
      scan_(chosen_scan),
      storage_(static_cast<char*>(::operator new[](kReadAheadSize, kPageAlignment))),
      block_(storage_.get()),
      trigger_lines_(new std::uint32_t[kMostMarkedLines + 2]),
      trigger_ends_(new std::uint32_t[kMostMarkedLines + 2]) {}

// Within a run of plain lines another whole line always follows (AtEnd).
bool LineReader::AtEndOfRun() {
  if (!ended_ && (!HasByte() || block_[position_] == kCtrlZ)) ended_ = true;
  return ended_;
}

std::string_view LineReader::ReadLine() {
  if (AtEnd()) RaiseRunTimeError(error::kInputPastEnd);
  const char* const start = block_ + position_;
  // A line of the plain run ends at its first LF, the CR before it.
  if (position_ < plain_end_) {
    const char* const lf = FindFirstOfNear<kLf>(start, block_ + plain_end_);
    const auto length = static_cast<std::size_t>(lf - start);
    position_ += length + 1;
    return {start, length - 1};
  }
  // Any other line that ends in the block without a NUL is given in place.
  const char* const end = block_ + filled_;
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
    const char* const start = block_ + position_;
    const char* const end = block_ + filled_;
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
    line_.append(block_ + position_, count);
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
    // What may stop a read stops it before the system is asked for the next block.
    if (*before_block_read_ != nullptr) (*before_block_read_)();
    failure = file_system_.Read(handle_, block_, kReadAheadSize, count);
  } while (failure == EINTR);
  if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kRead));
  position_ = 0;
  filled_ = count;
  physical_end_ = count == 0;
  plain_end_ = 0;
  plain_known_ = false;
}

// The run from the position on, with the lines in it in which a trigger
// fires.
void LineReader::FindPlainRun(const TriggerFilter* filter) noexcept {
  trigger_count_ = 0;
  next_trigger_ = 0;
  plain_end_ = PlainRunEnd(position_, filter);
  // After the last line noted stands one past every place of the block.
  trigger_lines_[trigger_count_] = kPastEveryLine;
  // Lines may be noted past the end of the run, in the window it ended in.
  marked_in_run_ = trigger_count_;
  while (marked_in_run_ > 0 && trigger_lines_[marked_in_run_ - 1] >= plain_end_) --marked_in_run_;
  plain_known_ = true;
  plain_filter_ = filter;
}

namespace {

using byte_masks_detail::PreparedPattern;

// The masks of a whole window that the run goes on through: the places
// that end the run (an LF without a CR before it, a CR without an LF after
// it, a NUL or a Ctrl-Z), the LFs and, with kPatterns, the places where one
// of `patterns` stands. Reads the byte before the window, and with kPatterns
// the byte after it too.
template <typename Step, bool kPatterns>
KELDA_BYTE_MASKS_INLINE std::array<std::uint64_t, 3> WindowMasks(
    const char* bytes,
    const std::array<PreparedPattern<Step>, LineRule::kMostTriggers>& patterns) noexcept {
  using Lanes = typename Step::Lanes;
  Lanes cr, lf, nul, ctrl_z, ending;
  Step::Splat(kCr, cr);
  Step::Splat(kLf, lf);
  Step::Splat(kNul, nul);
  Step::Splat(kCtrlZ, ctrl_z);
  Step::Splat(0, ending);
  std::array<std::uint64_t, 3> masks{};
  for (std::size_t at = 0; at < kMaskWidth; at += Step::kSize) {
    Lanes loaded, before, found, other;
    Step::Load(bytes + at, loaded);
    Step::Load(bytes + at - 1, before);
    Step::Equal(loaded, lf, found);
    masks[1] |= Step::Bits(found) << at;
    Step::Equal(before, cr, other);
    Step::Xor(found, other, found);
    Step::Or(ending, found, ending);
    Step::Equal(loaded, nul, found);
    Step::Equal(loaded, ctrl_z, other);
    Step::Or(found, other, found);
    Step::Or(ending, found, ending);
    if constexpr (kPatterns) {
      byte_masks_detail::PatternLanes<Step>(loaded, bytes + at, patterns, found);
      masks[2] |= Step::Bits(found) << at;
    }
  }
  masks[0] = Step::Bits(ending);
  return masks;
}

// Whether the patterns pay in the compares of `Step` rather than a test of
// each anchor: not in plain integer steps, where each compare takes several.
template <typename Step>
inline constexpr bool kPatternsPay = !std::is_same_v<Step, byte_masks_detail::PortableChunk>;

}  // namespace

void LineReader::UseScan(Scan scan) noexcept {
  chosen_scan = scan;
}

std::size_t LineReader::PlainRunEnd(std::size_t from, const TriggerFilter* filter) noexcept {
  const TriggerFilter& triggers = filter != nullptr ? *filter : kNoTriggers;
  if (scan_ == Scan::kPortable) {
    return PlainRunEndWith<byte_masks_detail::PortableChunk>(from, triggers);
  }
  return PlainRunEndWith<byte_masks_detail::Chunk>(from, triggers);
}

// Notes the line [start, end) in which a trigger fires.
void LineReader::NoteTriggerLine(std::size_t start, std::size_t end) noexcept {
  trigger_lines_[trigger_count_] = static_cast<std::uint32_t>(start);
  trigger_ends_[trigger_count_] = static_cast<std::uint32_t>(end);
  ++trigger_count_;
}

// Notes the lines that end in the window at `at` at an LF of `ends` (a
// subset of `lf`, the window's LFs); `line_start` is the start of the line
// open at the window. The first two are written whether they are there or
// not, so that the usual window takes no branch for them.
KELDA_BYTE_MASKS_INLINE void LineReader::NoteTriggerLines(std::size_t at, std::uint64_t ends,
                                                          std::uint64_t lf,
                                                          std::size_t line_start) noexcept {
  const auto start_before = [&](std::size_t bit) {
    const std::uint64_t ends_before = lf & ((std::uint64_t{1} << bit) - 1);
    return ends_before != 0
               ? at + kMaskWidth - static_cast<std::size_t>(std::countl_zero(ends_before))
               : line_start;
  };
  const std::uint64_t second = ends & (ends - 1);
  const std::size_t first_bit = static_cast<std::size_t>(std::countr_zero(ends)) & (kMaskWidth - 1);
  const std::size_t second_bit =
      static_cast<std::size_t>(std::countr_zero(second)) & (kMaskWidth - 1);
  const std::size_t count = trigger_count_;
  trigger_lines_[count] = static_cast<std::uint32_t>(start_before(first_bit));
  trigger_ends_[count] = static_cast<std::uint32_t>(at + first_bit + 1);
  trigger_lines_[count + 1] = static_cast<std::uint32_t>(start_before(second_bit));
  trigger_ends_[count + 1] = static_cast<std::uint32_t>(at + second_bit + 1);
  trigger_count_ =
      count + static_cast<std::size_t>(ends != 0) + static_cast<std::size_t>(second != 0);
  if ((second & (second - 1)) == 0) return;
  // Three lines or more: the rest one by one.
  for (std::uint64_t left = second & (second - 1); left != 0; left &= left - 1) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(left));
    NoteTriggerLine(start_before(bit), at + bit + 1);
  }
}

// The end of the run of plain lines from `from`, a line start, on. The block
// is looked at 64 bytes at a time: in a window of plain lines every LF stands
// right after a CR, every CR right before an LF, and no NUL or Ctrl-Z stands
// at all. A window that shows anything else holds the first line that is not
// plain, or lies next to it; from there the lines are taken one by one. The
// filter's triggers are found in the same look, and the lines in which one
// fires are noted with their ends: inside the block as patterns, at its
// borders and for other rules by their anchors, each tested on its own.
template <typename Step>
KELDA_BYTE_MASKS_INLINE std::size_t LineReader::PlainRunEndWith(
    std::size_t from, const TriggerFilter& triggers) noexcept {
  if (!triggers.any()) return PlainRunEndIn<Step, WindowLook::kLineEnds>(from, triggers);
  if (kPatternsPay<Step> && triggers.in_patterns()) {
    return PlainRunEndIn<Step, WindowLook::kPatterns>(from, triggers);
  }
  return PlainRunEndIn<Step, WindowLook::kAnchors>(from, triggers);
}

// The loop of PlainRunEndWith for one way of looking at the inner windows.
template <typename Step, LineReader::WindowLook kLook>
KELDA_BYTE_MASKS_INLINE std::size_t LineReader::PlainRunEndIn(
    std::size_t from, const TriggerFilter& triggers) noexcept {
  constexpr bool any = kLook != WindowLook::kLineEnds;
  std::array<PreparedPattern<Step>, LineRule::kMostTriggers> patterns;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    byte_masks_detail::Prepare<Step>(triggers.patterns()[i], patterns[i]);
  }
  const auto [first_anchor, last_anchor] = triggers.anchor_bytes();
  const auto data_ends = byte_masks_detail::MakePair<Step>(kNul, kCtrlZ);
  const auto anchors = byte_masks_detail::MakePair<Step>(first_anchor, last_anchor);
  const std::uint64_t anchors_sought = any ? ~std::uint64_t{0} : 0;
  const char* const block = block_;
  std::size_t line_start = from;  // the start of the line open at the window
  std::uint64_t cr_before = 0;    // a CR as the last byte of the window before
  std::uint64_t fired_carry = 0;  // whether a trigger fires in the line open at the window
  for (std::size_t at = from; at < filled_; at += kMaskWidth) {
    const std::size_t available = filled_ - at;
    std::uint64_t ending, lf, anchored, cr_last;
    bool each_anchor = false;  // whether `anchored` holds anchors to be tested
    if (kLook != WindowLook::kAnchors && at > 0 && available > kMaskWidth) {
      const auto masks = WindowMasks<Step, any>(block + at, patterns);
      ending = masks[0];
      lf = masks[1];
      anchored = masks[2];
      cr_last = block[at + kMaskWidth - 1] == kCr ? 1 : 0;
    } else {
      const auto [cr, lf_here, nul_or_ctrl_z, anchors_here] =
          byte_masks_detail::EachAndPairsUpTo64<Step, kCr, kLf>(block + at, available, data_ends,
                                                                anchors);
      const std::uint64_t in_window =
          available >= kMaskWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
      ending = nul_or_ctrl_z | ((lf_here ^ ((cr << 1) | cr_before)) & in_window);
      lf = lf_here;
      anchored = anchors_here & anchors_sought;
      cr_last = cr >> (kMaskWidth - 1);
      each_anchor = true;
    }
    if (ending != 0) break;
    std::uint64_t fired = anchored;
    if (each_anchor) {
      for (std::uint64_t left = anchored; left != 0; left &= left - 1) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(left));
        if (!triggers.FiresAt(block, at + bit, filled_)) fired &= ~(std::uint64_t{1} << bit);
      }
    }
    // The LFs of the lines in which a trigger fires: a sum carries each
    // place that fires up to the next LF (the places between are ones), and
    // out of the window for a line that goes on in the next one.
    const std::uint64_t not_lf = ~lf;
    const std::uint64_t fired_in_line = fired & not_lf;
    const std::uint64_t carried = (not_lf | fired_in_line) + fired_in_line;
    const std::uint64_t sum = carried + fired_carry;
    const std::uint64_t ends = (sum & lf) | (fired & lf);
    fired_carry = (carried < fired_in_line || sum < carried) ? 1 : 0;
    if (ends != 0) NoteTriggerLines(at, ends, lf, line_start);
    // Only the first line that ends in the window can be too long.
    if (lf != 0) {
      const std::size_t first_lf = at + static_cast<std::size_t>(std::countr_zero(lf));
      if (first_lf + 1 - line_start > kLongestPlainLineWithEnd) return line_start;
      line_start = at + kMaskWidth - static_cast<std::size_t>(std::countl_zero(lf));
    }
    cr_before = cr_last;
    if (available <= kMaskWidth) return line_start;
    if (any && trigger_count_ > kMostMarkedLines - kMostLinesOfAWindow) return line_start;
  }
  for (std::size_t next = 0; (next = PlainLineEnd(line_start)) != kNone;) {
    if (any) {
      for (std::size_t at = line_start; at < next; ++at) {
        if (triggers.FiresAt(block, at, filled_)) {
          NoteTriggerLine(line_start, next);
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
  const char* const begin = block_ + start;
  const std::size_t limit = std::min(filled_ - start, LineReader::kLongestPlainLine + 1);
  const char* const stop = FindLineByte(begin, begin + limit);
  if (stop == begin + limit || *stop != kCr) return kNone;
  const auto lf = static_cast<std::size_t>(stop - block_) + 1;
  if (lf >= filled_ || block_[lf] != kLf) return kNone;
  return lf + 1;
}

}  // namespace kelda::runtime
