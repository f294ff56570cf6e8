// The reading side of a channel: lines of a text file taken from a read-ahead
// block. CR LF is one line end, and so is every other CR and every other LF;
// NULs are dropped and Ctrl-Z ends the data.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "runtime/base/text.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

class LineReader {
 public:
  // Runs before every read from the file, again before a read that a signal
  // interrupted is tried again; it may throw to stop the reading.
  using BlockReadCheck = void (*)();

  // The longest text of a plain line (see PlainLines).
  static constexpr std::size_t kLongestPlainLine = 511;

  LineReader(FileSystem& file_system, FileHandle handle);

  void SetBeforeBlockRead(BlockReadCheck check) noexcept { before_block_read_ = check; }

  // True when no data is left; the next byte stays unread.
  bool AtEnd();
  // The next line without its line end. The view points into the read-ahead,
  // or into a buffer of the reader for a line that crosses a block border or
  // holds NULs; it is valid until the next call. Raises 62 when no data is
  // left, 5 for a line longer than a text may be, 14 when memory runs out.
  std::string_view ReadLine();
  // The longest run of whole plain lines from the position on that lies in
  // the read-ahead: each ends with CR LF, holds no CR, LF, NUL or Ctrl-Z
  // before it and is at most kLongestPlainLine bytes long without it. Empty
  // when the next line is of another kind or not whole in the read-ahead.
  // Never reads from the file, but runs the check that precedes a read. The
  // view stays valid while lines of the run are taken: nothing is read ahead
  // for them.
  std::string_view PlainLines();
  // Moves past the first `count` bytes of PlainLines(), which must end with
  // one of its line ends; ReadLine would have taken the same lines.
  void SkipPlainLines(std::size_t count) noexcept { position_ += count; }

 private:
  std::string_view ReadLineInPieces();
  void Take(std::size_t count);
  void TakeLineEndAfterCr();
  bool HasByte();
  void ReadAhead();
  std::size_t PlainRunEnd(std::size_t from) const noexcept;
  std::size_t PlainLineEnd(std::size_t start) const noexcept;

  FileSystem& file_system_;
  FileHandle handle_;
  BlockReadCheck before_block_read_ = nullptr;
  std::unique_ptr<char[]> block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  // Where the run of plain lines that holds the position ends, once it is
  // known for this block; the position stays on its line starts.
  std::size_t plain_end_ = 0;
  bool plain_known_ = false;
  bool physical_end_ = false;
  bool ended_ = false;
  // A line that had to be gathered from the read-ahead.
  Text line_;
};

}  // namespace kelda::runtime
