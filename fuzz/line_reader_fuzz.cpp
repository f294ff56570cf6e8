// Reads arbitrary file bytes line by line through the reading side of a
// channel, the line reader. The first byte
// chooses how: its low seven bits limit how many bytes one read of the file
// system hands over (0: no limit), so that line ends fall on every border of
// the read-ahead, and its high bit takes the runs of plain lines wherever the
// reader has one instead of every line one by one. The other bytes are the
// file.
//
// Every line read is matched against the file: its bytes in order with the
// NULs skipped, then its line end (CR with an LF directly after it taken
// along, any other CR, or an LF), until the data ends at the physical end or
// at the first Ctrl-Z.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/line_reader.h"
#include "testing/chunked_reads.h"

using kelda::runtime::LineReader;
using kelda::runtime::RunTimeError;
using kelda::testing::ChunkedReads;
namespace error = kelda::runtime::error;

namespace {

constexpr std::size_t kLongestLine = 32766;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';

void CheckLineBytes(std::string_view line) {
  FUZZ_CHECK(line.size() <= kLongestLine);
  for (const char byte : line) {
    FUZZ_CHECK(byte != kNul && byte != kCtrlZ && byte != kCr && byte != kLf);
  }
}

// The file as the reader must see it, walked line by line.
class FileWalk {
 public:
  explicit FileWalk(std::string_view file) : data_(file.substr(0, file.find(kCtrlZ))) {}

  bool AtEnd() const { return position_ == data_.size(); }

  // The line's bytes, then its line end, must come next in the file.
  void ExpectLine(std::string_view line) {
    for (const char byte : line) {
      SkipNuls();
      FUZZ_CHECK(!AtEnd() && data_[position_] == byte);
      ++position_;
    }
    SkipNuls();
    if (AtEnd()) return;  // a last line without a line end
    const char end = data_[position_++];
    FUZZ_CHECK(end == kCr || end == kLf);
    // Only the very next byte is looked at: a NUL between CR and LF leaves the LF to end a line of
    // its own.
    if (end == kCr && !AtEnd() && data_[position_] == kLf) ++position_;
  }

  // The length of the line that starts here, however long it is.
  std::size_t NextLineLength() const {
    std::size_t length = 0;
    for (std::size_t at = position_; at < data_.size(); ++at) {
      const char byte = data_[at];
      if (byte == kCr || byte == kLf) break;
      if (byte != kNul) ++length;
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

// Takes the run of plain lines, which must be what ReadLine would give.
void TakePlainLines(LineReader& input, FileWalk& walk) {
  std::string_view run = input.PlainLines();
  const std::size_t size = run.size();
  while (!run.empty()) {
    const std::size_t lf = run.find(kLf);
    FUZZ_CHECK(lf != std::string_view::npos && lf > 0 && run[lf - 1] == kCr);
    FUZZ_CHECK(lf - 1 <= LineReader::kLongestPlainLine);
    const std::string_view line = run.substr(0, lf - 1);
    CheckLineBytes(line);
    walk.ExpectLine(line);
    run.remove_prefix(lf + 1);
  }
  input.SkipPlainLines(size);
}

// Reads until the end test answers true; returns false when a line was too
// long to be read.
bool ReadAllLines(LineReader& input, FileWalk& walk, bool in_runs) {
  while (true) {
    const bool at_end = input.AtEnd();
    FUZZ_CHECK(at_end == walk.AtEnd());
    if (at_end) return true;
    if (in_runs) TakePlainLines(input, walk);
    if (input.AtEnd()) continue;
    std::string_view line;
    try {
      line = input.ReadLine();
    } catch (const RunTimeError& failure) {
      FUZZ_CHECK(failure.number() == error::kIllegalFunctionCall);
      FUZZ_CHECK(walk.NextLineLength() > kLongestLine);
      return false;
    }
    CheckLineBytes(line);
    walk.ExpectLine(line);
  }
}

void CheckReadPastEnd(LineReader& input) {
  bool raised = false;
  try {
    input.ReadLine();
  } catch (const RunTimeError& failure) {
    FUZZ_CHECK(failure.number() == error::kInputPastEnd);
    raised = true;
  }
  FUZZ_CHECK(raised);
  FUZZ_CHECK(input.AtEnd());  // the end, once met, stays
  FUZZ_CHECK(input.PlainLines().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ChunkedReads files(data[0] & 0x7F);
  files.AddFile("SCENERY.NEW", std::string(file));
  kelda::runtime::FolderHandle folder = -1;
  FUZZ_CHECK(files.OpenCurrentFolder(folder) == 0);
  kelda::runtime::FileHandle handle = -1;
  FUZZ_CHECK(files.Open(folder, "SCENERY.NEW", kelda::runtime::OpenMode::kReadOnly, handle) == 0);
  {
    static constexpr LineReader::BlockReadCheck kNoCheck = nullptr;
    LineReader input(files, handle, kNoCheck);
    FileWalk walk(file);
    if (ReadAllLines(input, walk, (data[0] & 0x80) != 0)) CheckReadPastEnd(input);
  }
  FUZZ_CHECK(files.Close(handle) == 0);
  FUZZ_CHECK(files.CloseFolder(folder) == 0);
  FUZZ_CHECK(files.open_handles() == 0);
  FUZZ_CHECK(files.Content("SCENERY.NEW") == file);
  return 0;
}
