// Runs the real kelda binary as a process: in its own directory, with
// standard input and output redirected to files and no controlling terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelda::e2e {

// A fresh directory under the system's temporary directory, removed again.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, std::string_view content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_code = -1;      // -1 when it ended by a signal
  int signal_number = 0;   // the signal that ended it, or 0
  bool timed_out = false;  // killed after the time limit
  std::string output;      // what it wrote to standard output
};

// Runs kelda in `directory` with `input` as its standard input.
ProcessResult RunKelda(const std::filesystem::path& directory, std::string_view input,
                       std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace kelda::e2e
