// Numbered channels for sequential text files.
//
// A channel (1 to 255) holds at most one open file, opened either for reading
// or for creating a new file. Lines are read up to CR LF, a CR or an LF
// (NULs are dropped, Ctrl-Z ends the data) and written with CR LF through an
// output block of kWritePiece bytes. Every failure raises a RunTimeError.
//
// A new file appears under its name complete or not at all: its lines go to
// a temporary file beside it, which gets the name only once the channel has
// been closed, the data made durable and no file of that name has appeared
// meanwhile. Until then nobody sees a file of that name.
//
// Names without a directory part are those of the current directory, which
// the table holds open from its first name on: every call on a name, from
// the opening to the removal of a temporary file, goes through that one
// folder, so a folder moved or renamed during the run changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/base/run_time_error.h"
#include "runtime/base/text.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

class LineReader;
class LineRule;
class BlockWriter;

using Channel = std::uint16_t;

class ChannelTable {
 public:
  using Where = CallSite;

  // The size of the pieces in which a new file's data goes to the system:
  // one write call for each, and one with the rest at the close.
  static constexpr std::size_t kWritePiece = 64 * 1024;

  // `write_piece` other than kWritePiece is for tests.
  explicit ChannelTable(FileSystem& file_system, std::size_t write_piece = kWritePiece);
  // Discards the files still being created and closes what else is open,
  // the folder last, without raising; the program ends close all channels
  // explicitly before this runs.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Opens an existing file for reading on a free channel. When the current
  // directory cannot be held open, raises its refusal (68, or 67 for too
  // many open files); the next name asks for it again.
  void OpenForReading(std::string_view name, Channel channel, Where where = Where::current());
  // Opens as OpenForReading does, but answers false, with the channel left
  // free, when there is no file of the name to open: none in any letter case,
  // a directory on its way missing, or a directory of that name. Every other
  // failure raises as OpenForReading does.
  bool OpenIfPresent(std::string_view name, Channel channel, Where where = Where::current());
  // Starts a new file of that name, open for writing on a free channel: a
  // temporary file in the same directory, created exclusively, with a name
  // of its own (a dot, the upper-case name, a dot and a unique suffix) and
  // the mode a new file gets. A file of that name that exists already, in
  // any letter case and of any kind, is never touched: that raises 75.
  // Closing the channel completes the file (see CloseChannel).
  void CreateForWriting(std::string_view name, Channel channel, Where where = Where::current());

  // Opens the file at `path` for reading on a free channel, the path taken as
  // it is: no name rules, no search in another letter case; a relative path
  // is found from the folder of the names (FileSystem::NameAsGiven).
  void OpenPathForReading(std::string_view path, Channel channel, Where where = Where::current());
  // Opens a free channel for reading from `handle`, which the program holds
  // already (standard input): lines are read as from a file, and closing the
  // channel leaves the handle open.
  void AttachForReading(FileHandle handle, Channel channel, Where where = Where::current());
  // Opens a free channel for writing to `handle`, which the program holds
  // already (standard output): the lines go out through the same block, and
  // closing the channel hands over what the block holds and leaves the
  // handle open. A full disk frees the channel as for a file.
  void AttachForWriting(FileHandle handle, Channel channel, Where where = Where::current());
  // Opens a free channel for writing that takes lines and keeps none.
  void OpenForDiscarding(Channel channel, Where where = Where::current());

  // Closes one channel; a channel that is not open is passed over. Closing a
  // channel that creates a file completes the file: what the block holds is
  // handed over, the data made durable, the temporary file closed and given
  // its name without replacing anything, and the directory made durable. A
  // file of the name that has appeared meanwhile, in any letter case, stays
  // as it is: that raises 75. When a step before the name fails, the
  // temporary file is removed, so that no file of the name is left. Giving
  // the name is the one point of no return: from there on the file is
  // complete and nothing removes it, so a directory that fails to become
  // durable raises its error with the file in place.
  void CloseChannel(Channel channel, Where where = Where::current());
  // Closes every open channel, one after the other. When a close fails, that
  // channel is freed all the same and the error is raised; calling again goes
  // on with the channels still open.
  void CloseAllChannels(Where where = Where::current());
  // Closes every channel that creates a file without completing it, and
  // removes its temporary file: the abnormal ends call this before they
  // close the channels, so that a failed run leaves no new file behind.
  void DiscardUnfinishedFiles() noexcept;

  bool AnyOpen() const noexcept;

  // Told a temporary file whenever one is created, and again whenever one
  // gets its name or is removed: the folder and the path in it of one that
  // is still unfinished, or nullptr once none is left. The path is valid only
  // during the call; the folder stays open while the table lives. A handler
  // of a crash can remove the file it was told of.
  using TemporaryFileNotice = void (*)(FolderHandle folder, const char* path) noexcept;
  void SetTemporaryFileNotice(TemporaryFileNotice notice) noexcept;

  // Runs `check` right before a new file gets its name; the check may throw
  // to stop the run there, and the file is then given up. nullptr for none.
  void SetBeforeNaming(void (*check)()) noexcept;

  // Runs `check` before every read from a file open for reading; the check
  // may throw to stop a long or endless read. nullptr for none. Holds for
  // every reading channel, open or opened later.
  void SetBeforeBlockRead(void (*check)()) noexcept;

  // Copies the lines of the channel `from`, open for reading, to the channel
  // `to`, open for writing, each as `rule` makes it, until `from` has no data
  // left: what ReadLine, WriteLine and IsAtEnd would do line after line, the
  // end test after each line, so that an empty file still gets its one read
  // (and 62). Runs of lines that hold none of the rule's triggers are copied
  // as they stand, straight from the read-ahead; the rule is told of them.
  // Raises what those raise (52, 62 or 54 for the channels first), and what
  // the rule throws, every failure with `where` as its place.
  void CopyLines(Channel from, Channel to, LineRule& rule, Where where = Where::current());

  // The side of an open channel through which it is read or written.
  class Reading;
  class Writing;
  // Raises 52 for a channel number of 0 or above 255 or a channel that is not
  // open, 62 for a channel open for writing.
  Reading ReadingSide(Channel channel, Where where = Where::current());
  // Raises 52 as ReadingSide does, 54 for a channel open for reading.
  Writing WritingSide(Channel channel, Where where = Where::current());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The reading side of a channel; valid while the channel stays open.
class ChannelTable::Reading {
 public:
  // The next line without its line end: a view valid until the next call on
  // the channel. Raises 62 when no data is left, 5 for a line of more than
  // 32,766 characters, 14 when there is no memory for it, and the number of
  // a read that the system refuses; what the check before a block read
  // throws passes through (IsAtEnd alike).
  std::string_view ReadLine(Where where = Where::current());
  // True when no data is left: the end of the file or a Ctrl-Z comes next.
  bool IsAtEnd(Where where = Where::current());

  // The NUL bytes dropped from the lines read so far.
  std::uint64_t DroppedNuls() const noexcept;
  // Where the data ended, once IsAtEnd answers true: at the end of the file,
  // or at a Ctrl-Z, and then whether it cut the last line short and whether
  // more than Ctrl-Z bytes follow it (read for this, once). Raises the
  // number of a read that the system refuses.
  struct DataEnd {
    bool at_ctrl_z = false;
    bool within_line = false;
    bool more_after = false;
  };
  DataEnd EndOfData(Where where = Where::current());

 private:
  friend class ChannelTable;
  explicit Reading(LineReader& reader) : reader_(&reader) {}

  LineReader* reader_;
};

// The writing side of a channel; valid while the channel stays open. A full
// disk (61) frees the channel before the error is raised.
class ChannelTable::Writing {
 public:
  // Writes the text and CR LF.
  void WriteLine(std::string_view text, Where where = Where::current());

 private:
  friend class ChannelTable;
  Writing(Impl& table, Channel channel, BlockWriter& writer)
      : table_(&table), channel_(channel), writer_(&writer) {}

  Impl* table_;
  Channel channel_;
  BlockWriter* writer_;
};

}  // namespace kelda::runtime
