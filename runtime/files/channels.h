// Numbered channels for sequential text files.
//
// A channel (1 to 255) holds at most one open file, opened either for reading
// or for writing. Lines are read up to a CR (an LF alone is an ordinary
// character, NULs are dropped, Ctrl-Z ends the data) and written with CR LF
// through a 512-byte output block. Every failure raises a RunTimeError.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace kelda::runtime {

class FileSystem;

using Channel = std::uint16_t;

class ChannelTable {
 public:
  using Where = CallSite;

  explicit ChannelTable(FileSystem& file_system);
  // Closes what is still open without raising; the program ends close all
  // channels explicitly before this runs.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Opens an existing file for reading on a free channel.
  void OpenForReading(std::string_view name, Channel channel, Where where = Where::current());
  // Creates the file, or replaces an existing one, and opens it for writing;
  // an existing file is cut at the first transfer of data to it.
  void OpenForWriting(std::string_view name, Channel channel, Where where = Where::current());
  // Creates a new file and opens it for writing. A file of that name that
  // exists already, in any letter case, is never touched: that raises 75.
  void CreateForWriting(std::string_view name, Channel channel, Where where = Where::current());

  // The next line of a channel open for reading, without its line end.
  Text ReadLine(Channel channel, Where where = Where::current());
  // The same, into `line` (its storage is reused).
  void ReadLine(Channel channel, Text& line, Where where = Where::current());
  // True when a channel open for reading has no data left.
  bool IsAtEnd(Channel channel, Where where = Where::current());
  // Writes the text and CR LF to a channel open for writing.
  void WriteLine(Channel channel, std::string_view text, Where where = Where::current());

  // Closes one channel; a channel that is not open is passed over.
  void CloseChannel(Channel channel, Where where = Where::current());
  // Closes every open channel, one after the other. When a close fails, that
  // channel is freed all the same and the error is raised; calling again goes
  // on with the channels still open.
  void CloseAllChannels(Where where = Where::current());

  bool AnyOpen() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelda::runtime
