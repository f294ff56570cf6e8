// The reading side of a channel: lines of a text file taken from a read-ahead
// block. CR LF is one line end, and so is every other CR and every other LF;
// NULs are dropped and Ctrl-Z ends the data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "runtime/base/byte_masks.h"
#include "runtime/base/text.h"
#include "runtime/files/file_system.h"
#include "runtime/files/line_rule.h"

namespace kelda::runtime {

// The triggers of a rule, prepared for looking for them in the read-ahead
// together with the line ends.
class TriggerFilter {
 public:
  // At most LineRule::kMostTriggers.
  explicit TriggerFilter(std::span<const LineTrigger> triggers) noexcept;

  // The first and the last trigger's anchor.
  std::pair<unsigned char, unsigned char> anchor_bytes() const noexcept { return anchor_bytes_; }
  bool any() const noexcept { return any_; }
  // The triggers as patterns for the compares of the window masks, true
  // when the neighbours of each trigger make up two byte classes at most
  // (the usual letter in both cases, and one more byte): the patterns then
  // stand exactly where a trigger fires. The triggers of other rules are
  // tested at each anchor with FiresAt.
  bool in_patterns() const noexcept { return in_patterns_; }
  const std::array<AnchoredPattern, LineRule::kMostTriggers>& patterns() const noexcept {
    return patterns_;
  }
  // Whether a trigger fires at `at` of block[0, filled): its anchor stands
  // there with a neighbour beside it. A run begins at a line start and holds
  // only whole lines, so beside an anchor at the border of the block stands
  // nothing of its line.
  bool FiresAt(const char* block, std::size_t at, std::size_t filled) const noexcept {
    const std::uint8_t anchored = anchor_of_[static_cast<unsigned char>(block[at])];
    if (anchored == 0) return false;
    const std::uint8_t before = at > 0 ? before_[static_cast<unsigned char>(block[at - 1])] : 0;
    const std::uint8_t after =
        at + 1 < filled ? after_[static_cast<unsigned char>(block[at + 1])] : 0;
    return (anchored & (before | after)) != 0;
  }

 private:
  std::pair<unsigned char, unsigned char> anchor_bytes_;
  bool any_;
  bool in_patterns_ = true;
  std::array<AnchoredPattern, LineRule::kMostTriggers> patterns_{};
  // For each byte value, the triggers whose anchor it is, and those that
  // take it as a neighbour before or after their anchor.
  std::array<std::uint8_t, 256> anchor_of_{};
  std::array<std::uint8_t, 256> before_{};
  std::array<std::uint8_t, 256> after_{};
};

class LineReader {
 public:
  // Runs before every read from the file, again before a read that a signal
  // interrupted is tried again; it may throw to stop the reading.
  using BlockReadCheck = void (*)();

  // The longest text of a plain line (see PlainLines).
  static constexpr std::size_t kLongestPlainLine = 511;

  // How the read-ahead is looked at: with the compares of the build's
  // vector unit (SSE2 on x86-64) or in plain integer steps. Both give the
  // same answers; the readers made from now on look with `scan` (for tests
  // that try both), and scan() gives the way of this reader.
  enum class Scan { kVector, kPortable };
  static void UseScan(Scan scan) noexcept;
  Scan scan() const noexcept { return scan_; }

  // `before_block_read` is owned by whoever opened the file and may change
  // while the file is read; nullptr for none.
  LineReader(FileSystem& file_system, FileHandle handle, const BlockReadCheck& before_block_read);

  // True when no data is left; the next byte stays unread.
  bool AtEnd() { return position_ < plain_end_ ? false : AtEndOfRun(); }
  // The next line without its line end. The view points into the read-ahead,
  // or into a buffer of the reader for a line that crosses a block border or
  // holds NULs; it is valid until the next call. Raises 62 when no data is
  // left, 5 for a line longer than a text may be, 14 when memory runs out.
  std::string_view ReadLine();
  // The longest run of whole plain lines from the position on that lies in
  // the read-ahead: each ends with CR LF, holds no CR, LF, NUL or Ctrl-Z
  // before it, is at most kLongestPlainLine bytes long without it and, with
  // a filter, holds none of its triggers. Empty when the next line is of
  // another kind or not whole in the read-ahead, and after a run that noted
  // the most lines in which a trigger fires (some thousands): ReadLine takes
  // the next line then, and the next run begins after it. The read-ahead is
  // looked at once for the line ends and the triggers together.
  // Never reads from the file. The view stays valid while lines of the run
  // are taken: nothing is read ahead for them.
  std::string_view PlainLines(const TriggerFilter* filter = nullptr) {
    if (ended_) return {};
    if (!plain_known_ || position_ > plain_end_ || filter != plain_filter_) FindPlainRun(filter);
    while (trigger_lines_[next_trigger_] < position_) ++next_trigger_;
    const std::size_t end = std::min<std::size_t>(trigger_lines_[next_trigger_], plain_end_);
    return {block_ + position_, end - position_};
  }
  // The lines of the run from `from`, the position, on in which a trigger
  // of the filter fires, at once: their starts and ends (after the LF) in
  // `block`, each with the plain lines that PlainLines gives before it.
  // Moves nowhere (see PassMarkedLine); valid while lines of the run are
  // taken.
  struct MarkedLines {
    const char* block;
    std::size_t from;
    const std::uint32_t* starts;
    const std::uint32_t* ends;
    std::size_t count;
  };
  MarkedLines MarkedLinesOfRun(const TriggerFilter* filter) {
    PlainLines(filter);
    const std::size_t count =
        !ended_ && next_trigger_ < marked_in_run_ ? marked_in_run_ - next_trigger_ : 0;
    return {block_, position_, trigger_lines_.get() + next_trigger_,
            trigger_ends_.get() + next_trigger_, count};
  }
  // Moves past the next line of MarkedLinesOfRun and the plain lines before
  // it, to `end`.
  void PassMarkedLine(std::size_t end) noexcept {
    position_ = end;
    ++next_trigger_;
  }
  // The next PlainLines looks for its run anew, whatever filter it is given.
  void ForgetPlainRun() noexcept { plain_known_ = false; }
  // Moves past the first `count` bytes of PlainLines(), which must end with
  // one of its line ends; ReadLine would have taken the same lines.
  void SkipPlainLines(std::size_t count) noexcept { position_ += count; }

  // The NUL bytes dropped from the lines read so far.
  std::uint64_t DroppedNuls() const noexcept { return dropped_nuls_; }
  // Where the data ended, once AtEnd() has answered true.
  struct DataEnd {
    bool at_ctrl_z = false;    // a Ctrl-Z ended it, not the end of the file
    bool within_line = false;  // the Ctrl-Z cut the last line read short
    bool more_after = false;   // a byte other than Ctrl-Z follows the Ctrl-Z
  };
  // Reads on past a Ctrl-Z that ended the data, to the first byte that is not
  // one or the end of the file; asked once, after the last line.
  DataEnd EndOfData();

 private:
  bool AtEndOfRun();
  void FindPlainRun(const TriggerFilter* filter) noexcept;
  std::string_view ReadLineInPieces();
  void Take(std::size_t count);
  void TakeLineEndAfterCr();
  bool HasByte();
  void ReadAhead();
  std::size_t PlainRunEnd(std::size_t from, const TriggerFilter* filter) noexcept;
  template <typename Step>
  std::size_t PlainRunEndWith(std::size_t from, const TriggerFilter& triggers) noexcept;
  // How the windows inside the block are looked at: for the line ends alone
  // (no triggers), with the triggers as patterns, or with each anchor tested.
  enum class WindowLook { kLineEnds, kPatterns, kAnchors };
  template <typename Step, WindowLook kLook>
  std::size_t PlainRunEndIn(std::size_t from, const TriggerFilter& triggers) noexcept;
  void NoteTriggerLines(std::size_t at, std::uint64_t ends, std::uint64_t lf,
                        std::size_t line_start) noexcept;
  std::size_t PlainLineEnd(std::size_t start) const noexcept;
  void NoteTriggerLine(std::size_t start, std::size_t end) noexcept;

  FileSystem& file_system_;
  FileHandle handle_;
  const BlockReadCheck* before_block_read_;
  Scan scan_;
  struct PageFree {
    void operator()(char* bytes) const noexcept;
  };
  std::unique_ptr<char[], PageFree> storage_;  // the read-ahead, at a page boundary
  char* block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  // Where the run of plain lines that holds the position ends, once it is
  // known for this block; the position stays on its line starts.
  std::size_t plain_end_ = 0;
  bool plain_known_ = false;
  const TriggerFilter* plain_filter_ = nullptr;  // the filter plain_end_ was found with
  // The starts of the lines of the run in which a trigger of that filter
  // fires, in order, then a start past every line; and the first of them not
  // yet passed. For each line noted, its end (after its LF).
  std::unique_ptr<std::uint32_t[]> trigger_lines_;
  std::unique_ptr<std::uint32_t[]> trigger_ends_;
  std::size_t trigger_count_ = 0;
  std::size_t next_trigger_ = 0;
  std::size_t marked_in_run_ = 0;  // how many of them start before plain_end_
  bool physical_end_ = false;
  bool ended_ = false;
  bool ctrl_z_in_line_ = false;
  std::uint64_t dropped_nuls_ = 0;
  // A line that had to be gathered from the read-ahead.
  Text line_;
};

}  // namespace kelda::runtime
