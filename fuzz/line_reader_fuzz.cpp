// Reads arbitrary file bytes line by line through a channel. The first byte
// limits how many bytes one read of the file system hands over (0: no limit),
// so that line ends fall on every border of the read-ahead; the other bytes
// are the file.
//
// Every line read is matched against the file: its bytes in order with the
// NULs skipped, then its line end (CR, with an LF directly after it taken
// along), until the data ends at the physical end or at the first Ctrl-Z.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/memory_file_system.h"

using kelda::runtime::ChannelTable;
using kelda::runtime::FileHandle;
using kelda::runtime::OpenMode;
using kelda::runtime::RunTimeError;
using kelda::runtime::Text;
using kelda::testing::MemoryFileSystem;
namespace error = kelda::runtime::error;

namespace {

constexpr std::size_t kLongestLine = 32766;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';

// Hands over at most `chunk` bytes per read, as a pipe or a slow disk may.
class ChunkedFileSystem : public kelda::runtime::FileSystem {
 public:
  ChunkedFileSystem(MemoryFileSystem& files, std::size_t chunk) : files_(files), chunk_(chunk) {}

  int CurrentDirectory(std::string& path) override { return files_.CurrentDirectory(path); }
  int ListDirectory(const std::string& directory, std::vector<std::string>& names) override {
    return files_.ListDirectory(directory, names);
  }
  int Open(const std::string& path, OpenMode mode, FileHandle& handle) override {
    return files_.Open(path, mode, handle);
  }
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override {
    return files_.Read(handle, buffer, chunk_ == 0 ? size : std::min(size, chunk_), count);
  }
  int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) override {
    return files_.Write(handle, data, size, count);
  }
  int Sync(FileHandle handle) override { return files_.Sync(handle); }
  int Close(FileHandle handle) override { return files_.Close(handle); }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return files_.RenameNoReplace(from, to);
  }
  int Remove(const std::string& path) override { return files_.Remove(path); }
  int SyncDirectory(const std::string& directory) override {
    return files_.SyncDirectory(directory);
  }

 private:
  MemoryFileSystem& files_;
  std::size_t chunk_;
};

void CheckLineBytes(const Text& line) {
  FUZZ_CHECK(line.size() <= kLongestLine);
  for (std::size_t index = 0; index < line.size(); ++index) {
    FUZZ_CHECK(line[index] != kNul);
    FUZZ_CHECK(line[index] != kCtrlZ);
    // A CR stays in a line only directly after an LF of that line.
    if (line[index] == kCr) FUZZ_CHECK(index > 0 && line[index - 1] == kLf);
  }
}

// The file as the reader must see it, walked line by line.
class FileWalk {
 public:
  explicit FileWalk(std::string_view file) : data_(file.substr(0, file.find(kCtrlZ))) {}

  bool AtEnd() const { return position_ == data_.size(); }

  // The line's bytes, then its line end, must come next in the file.
  void ExpectLine(const Text& line) {
    for (const char byte : line) {
      SkipNuls();
      FUZZ_CHECK(!AtEnd() && data_[position_] == byte);
      ++position_;
    }
    SkipNuls();
    if (AtEnd()) return;  // a last line without a line end
    FUZZ_CHECK(data_[position_] == kCr);
    FUZZ_CHECK(line.empty() || line.back() != kLf);  // such a CR would belong to the line
    ++position_;
    // Only the very next byte is looked at: a NUL between CR and LF leaves the LF to the next line.
    if (!AtEnd() && data_[position_] == kLf) ++position_;
  }

  // The length of the line that starts here, however long it is.
  std::size_t NextLineLength() const {
    std::size_t length = 0;
    char previous = kNul;
    for (std::size_t at = position_; at < data_.size(); ++at) {
      const char byte = data_[at];
      if (byte == kNul) continue;
      if (byte == kCr && previous != kLf) break;
      previous = byte;
      ++length;
    }
    return length;
  }

 private:
  void SkipNuls() {
    while (!AtEnd() && data_[position_] == kNul) ++position_;
  }

  std::string_view data_;
  std::size_t position_ = 0;
};

// Reads until the end test answers true; returns false when a line was too
// long to be read.
bool ReadAllLines(ChannelTable& channels, FileWalk& walk) {
  Text line;
  while (true) {
    const bool at_end = channels.IsAtEnd(1);
    FUZZ_CHECK(at_end == walk.AtEnd());
    if (at_end) return true;
    try {
      channels.ReadLine(1, line);
    } catch (const RunTimeError& failure) {
      FUZZ_CHECK(failure.number() == error::kIllegalFunctionCall);
      FUZZ_CHECK(walk.NextLineLength() > kLongestLine);
      return false;
    }
    CheckLineBytes(line);
    walk.ExpectLine(line);
  }
}

void CheckReadPastEnd(ChannelTable& channels) {
  bool raised = false;
  try {
    channels.ReadLine(1);
  } catch (const RunTimeError& failure) {
    FUZZ_CHECK(failure.number() == error::kInputPastEnd);
    raised = true;
  }
  FUZZ_CHECK(raised);
  FUZZ_CHECK(channels.IsAtEnd(1));  // the end, once met, stays
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  MemoryFileSystem files;
  files.AddFile("SCENERY.NEW", std::string(file));
  ChunkedFileSystem chunked(files, data[0]);
  {
    ChannelTable channels(chunked);
    channels.OpenForReading("SCENERY.NEW", 1);
    FileWalk walk(file);
    if (ReadAllLines(channels, walk)) CheckReadPastEnd(channels);
    channels.CloseAllChannels();
  }
  FUZZ_CHECK(files.open_handles() == 0);
  FUZZ_CHECK(files.Content("SCENERY.NEW") == file);
  return 0;
}
