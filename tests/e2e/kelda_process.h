// Runs the real kelda binary as a process: in its own directory, with
// standard input and output redirected to files and no controlling terminal.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::e2e {

// A user and group to run as, without supplementary groups.
struct Identity {
  uid_t user;
  gid_t group;
};

// nobody and nogroup, where the system has them.
std::optional<Identity> UnprivilegedIdentity();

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
  // Makes `owner` the owner of the directory and of every entry in it.
  void GiveTo(Identity owner) const;

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_code = -1;        // -1 when it ended by a signal
  int signal_number = 0;     // the signal that ended it, or 0
  bool timed_out = false;    // killed after the time limit
  std::string output;        // what it wrote to standard output
  std::string error_output;  // what it wrote to standard error
  // Why the run could not be set up (a mechanism the system refused), so the
  // program never started; empty when it ran.
  std::string unavailable;
};

// How the process is set up before the program starts.
struct RunSettings {
  std::chrono::seconds limit = std::chrono::seconds(20);
  std::optional<rlim_t> file_size_limit;   // RLIMIT_FSIZE in bytes; SIGXFSZ is the program's
  std::optional<rlim_t> open_files_limit;  // RLIMIT_NOFILE
  std::optional<rlim_t> address_space_limit;  // RLIMIT_AS in bytes (ulimit -v)
  std::optional<rlim_t> stack_limit;          // RLIMIT_STACK in bytes (ulimit -s)
  std::optional<Identity> identity;
  // Standard output goes to this file (for example /dev/full) and is not captured.
  std::filesystem::path standard_output;
  // Standard output closed, or a pipe whose reader has gone, instead of a file.
  enum class BrokenOutput { kNone, kClosed, kReaderGone };
  BrokenOutput broken_output = BrokenOutput::kNone;
  // In a private mount namespace: the directory bound onto itself read-only,
  bool read_only_directory = false;
  // or covered by a tmpfs of this many bytes that holds a copy of its files;
  // they are copied back once the program has ended.
  std::optional<std::size_t> tmpfs_size;
  // Told the process id of the child once it is started (it becomes the
  // program; with a tmpfs, the process that waits for the program), from
  // the calling thread, before the run is waited for.
  std::function<void(pid_t)> started;
  // Standard input a pipe that gives `input` and then stays open without
  // another byte until the program has ended.
  bool silent_input = false;
  // The program and its arguments, found on PATH, in place of the POSIX
  // build of kelda (for example wine and the Windows build).
  std::vector<std::string> program;
};

// Runs kelda in `directory` with `input` as its standard input.
ProcessResult RunKelda(const std::filesystem::path& directory, std::string_view input,
                       const RunSettings& settings);
ProcessResult RunKelda(const std::filesystem::path& directory, std::string_view input,
                       std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace kelda::e2e
