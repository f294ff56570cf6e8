// The reading side of a channel: lines of a text file taken from a read-ahead
// block. CR ends a line (with an LF after it), LF is an ordinary character,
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
  LineReader(FileSystem& file_system, FileHandle handle);

  // True when no data is left; the next byte stays unread.
  bool AtEnd();
  // The next line without its line end, into `line`. Raises 62 when no data
  // is left, 5 for a line longer than a text may be, 14 when memory runs out.
  void ReadLine(Text& line);
  // The common line without a copy: a view of it in the read-ahead block,
  // valid until the next call. It is taken only when the line and the byte
  // after its CR lie in the block, so that nothing has to be read ahead;
  // false leaves the reader as it was, for ReadLine to take the line.
  bool TryTakeLineView(std::string_view& line);

 private:
  // The next place in the block at which a byte of one kind stands.
  struct Landmark {
    char byte;
    std::size_t at = 0;
    bool known = false;
  };

  std::size_t CommonLineLength();
  bool TakeLineEndingInBlock(Text& line);
  void TakeLineByteKinds(Text& line);
  bool HasByte();
  void ReadAhead();
  // Kept here so the common line, which finds both landmarks still ahead,
  // pays no call for them.
  std::size_t NextPlaceOf(Landmark& landmark) {
    if (!landmark.known || landmark.at < position_) FindNextPlaceOf(landmark);
    return landmark.at;
  }
  void FindNextPlaceOf(Landmark& landmark);
  std::size_t NextSpecialByte();
  void Take(Text& line, std::size_t count);
  void TakeLineEndAfterCr();

  FileSystem& file_system_;
  FileHandle handle_;
  std::unique_ptr<char[]> block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool physical_end_ = false;
  bool ended_ = false;
  Landmark next_cr_{'\r'};
  Landmark next_nul_{'\0'};
  Landmark next_ctrl_z_{'\x1a'};
};

}  // namespace kelda::runtime
