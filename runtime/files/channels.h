// Numbered channels for sequential text files.
//
// A channel (1 to 255) holds at most one open file, opened either for reading
// or for creating a new file. Lines are read up to a CR (an LF alone is an
// ordinary character, NULs are dropped, Ctrl-Z ends the data) and written
// with CR LF through a 512-byte output block. Every failure raises a
// RunTimeError.
//
// A new file appears under its name complete or not at all: its lines go to
// a temporary file beside it, which gets the name only once the channel has
// been closed, the data made durable and no file of that name has appeared
// meanwhile. Until then nobody sees a file of that name.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/base/run_time_error.h"
#include "runtime/base/text.h"

namespace kelda::runtime {

class FileSystem;
class LineReader;
class BlockWriter;

using Channel = std::uint16_t;

class ChannelTable {
 public:
  using Where = CallSite;

  explicit ChannelTable(FileSystem& file_system);
  // Discards the files still being created and closes what else is open,
  // without raising; the program ends close all channels explicitly before
  // this runs.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Opens an existing file for reading on a free channel.
  void OpenForReading(std::string_view name, Channel channel, Where where = Where::current());
  // Starts a new file of that name, open for writing on a free channel: a
  // temporary file in the same directory, created exclusively, with a name
  // of its own (a dot, the upper-case name, a dot and a unique suffix) and
  // the mode a new file gets. A file of that name that exists already, in
  // any letter case and of any kind, is never touched: that raises 75.
  // Closing the channel completes the file (see CloseChannel).
  void CreateForWriting(std::string_view name, Channel channel, Where where = Where::current());

  // The next line of a channel open for reading, without its line end.
  Text ReadLine(Channel channel, Where where = Where::current());
  // The same, into `line` (its storage is reused).
  void ReadLine(Channel channel, Text& line, Where where = Where::current());
  // True when a channel open for reading has no data left.
  bool IsAtEnd(Channel channel, Where where = Where::current());
  // Writes the text and CR LF to a channel open for writing.
  void WriteLine(Channel channel, std::string_view text, Where where = Where::current());

  // Closes one channel; a channel that is not open is passed over. Closing a
  // channel that creates a file completes the file: what the block holds is
  // handed over, the data made durable, the temporary file closed and given
  // its name without replacing anything, and the directory made durable. A
  // file of the name that has appeared meanwhile, in any letter case, stays
  // as it is: that raises 75. When any step fails, the temporary file (or
  // the name just given) is removed, so that no file of the name is left.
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

  // Told the full path of a temporary file whenever one is created, and
  // again whenever one is completed or removed: the path of one that is
  // still unfinished, or nullptr once none is left. The path is valid only
  // during the call. A handler of a crash can remove the file it was told of.
  using TemporaryFileNotice = void (*)(const char* path) noexcept;
  void SetTemporaryFileNotice(TemporaryFileNotice notice) noexcept;

  // One side of an open channel, looked up once for a long run of lines.
  class Reading;
  class Writing;
  // Raises what ReadLine raises for a channel that is not open for reading.
  Reading ReadingSide(Channel channel, Where where = Where::current());
  // Raises what WriteLine raises for a channel that is not open for writing.
  Writing WritingSide(Channel channel, Where where = Where::current());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Each call acts as the ChannelTable call of the same name on the channel;
// only its number and mode are not checked again. Valid while the channel
// stays open.
class ChannelTable::Reading {
 public:
  void ReadLine(Text& line, Where where = Where::current());
  bool IsAtEnd(Where where = Where::current());
  // The common line without a copy: a view into the read-ahead, valid until
  // the next call on the channel. False for any line that needs ReadLine;
  // nothing of it is taken then.
  bool TryReadLineView(std::string_view& line, Where where = Where::current());

 private:
  friend class ChannelTable;
  explicit Reading(LineReader& reader) : reader_(&reader) {}

  LineReader* reader_;
};

class ChannelTable::Writing {
 public:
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
