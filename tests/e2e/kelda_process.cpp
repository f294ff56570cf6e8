/*
 * Starts a program in a forked child under chosen conditions and reports how it ended and what it
 * wrote. The parent prepares stream files in a temporary directory and a report pipe, then forks.
 * The child redirects its streams, sets up mounts, enters the directory, applies limits and
 * identity, and execs, in an order where each step still has the privileges and paths it needs. A
 * setup step that fails writes its reason to the pipe and exits, while a successful exec closes
 * the pipe, so an empty report means the program was started. With a tmpfs, one more process sits
 * in between to copy files in and out and to pass on the program's status.
 */
#include "tests/e2e/kelda_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelda::e2e {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelda-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer, and
  // `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // A test may have taken the owner's permissions away, and without them the entries could not be
  // listed or removed. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::Write(const std::string& name, std::string_view content) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempDirectory::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream content;
  // For an empty file this sets the failbit of `content`, which is not checked, so the result is
  // simply an empty string.
  content << in.rdbuf();
  return content.str();
}

bool TempDirectory::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

// Goes one level deep: entries inside subdirectories keep their owner. lchown changes a symbolic
// link itself, not its target.
void TempDirectory::GiveTo(Identity owner) const {
  if (lchown(path_.c_str(), owner.user, owner.group) != 0) {
    throw std::runtime_error("cannot hand over " + path_.string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    if (lchown(entry.path().c_str(), owner.user, owner.group) != 0) {
      throw std::runtime_error("cannot hand over " + entry.path().string());
    }
  }
}

std::optional<Identity> UnprivilegedIdentity() {
  const passwd* user = getpwnam("nobody");
  const group* group = getgrnam("nogroup");
  if (user == nullptr || group == nullptr) return std::nullopt;
  return Identity{user->pw_uid, group->gr_gid};
}

namespace {

// The child's exit when it cannot set the run up; the reason goes through the
// report pipe.
constexpr int kUnavailableExit = 125;

// Everything below runs in the child, between fork and exec.

[[noreturn]] void Unavailable(int report, const std::string& what) {
  const std::string reason = what + ": " + std::strerror(errno);
  [[maybe_unused]] const ssize_t written = write(report, reason.data(), reason.size());
  // _exit skips the exit handlers and stdio buffers that fork copied from the test process; they
  // must run only there.
  _exit(kUnavailableExit);
}

// Runs before the mounts, the chdir and the change of user, so the paths resolve as they do in the
// test process and are opened with its rights. The program inherits the open descriptors and needs
// no access to the files themselves.
void Redirect(int report, const std::string& stdin_path, const std::string& stdout_path,
              const std::string& stderr_path, RunSettings::BrokenOutput broken_output) {
  // For a silent input this is a FIFO. The open returns at once because the parent already holds a
  // writing end.
  const int in = open(stdin_path.c_str(), O_RDONLY);
  const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int error = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || error < 0) Unavailable(report, "opening the standard streams");
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(error, STDERR_FILENO);
  // The program sees no descriptor beyond its three streams.
  for (const int descriptor : {in, out, error}) {
    if (descriptor > STDERR_FILENO) close(descriptor);
  }
  // The output file has been created by now, so the parent can still read it back, as empty.
  if (broken_output == RunSettings::BrokenOutput::kClosed) close(STDOUT_FILENO);
  if (broken_output == RunSettings::BrokenOutput::kReaderGone) {
    int ends[2];
    if (pipe(ends) != 0) Unavailable(report, "pipe");
    // Once both original ends are closed, descriptor 1 is the writing end of a pipe nobody reads:
    // a write raises SIGPIPE, or fails with EPIPE where that signal is ignored.
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
  }
}

bool CopyFile(int from, int to, const char* name, mode_t mode) {
  const int in = openat(from, name, O_RDONLY | O_CLOEXEC);
  const int out = openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  bool copied = in >= 0 && out >= 0;
  std::array<char, 4096> buffer{};
  while (copied) {
    const ssize_t count = read(in, buffer.data(), buffer.size());
    if (count <= 0) {
      copied = count == 0;
      break;
    }
    // A short write counts as a failure, as on a tmpfs that is full. A file of 5000 bytes takes
    // writes of 4096 and 904 before read returns 0.
    copied = write(out, buffer.data(), static_cast<std::size_t>(count)) == count;
  }
  // The mode given to openat is cut by the umask and has no effect on a file that already exists,
  // as when copying back, so it is set again here.
  copied = copied && fchmod(out, mode) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return copied;
}

// Copies every regular file of one directory into another, mode included.
bool CopyFiles(int from, int to) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and `from` stays
  // usable. The duplicate shares its read position with `from`, hence the rewind.
  DIR* listing = fdopendir(dup(from));
  if (listing == nullptr) return false;
  rewinddir(listing);
  bool copied = true;
  while (const dirent* entry = readdir(listing)) {
    struct stat status {};
    if (fstatat(from, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Leaves out ".", "..", subdirectories and symbolic links, which are not followed.
    if (!S_ISREG(status.st_mode)) continue;
    // CopyFile stands on the left so that one failure does not stop the remaining files from being
    // copied.
    copied = CopyFile(from, to, entry->d_name, status.st_mode & 07777) && copied;
  }
  closedir(listing);
  return copied;
}

#ifdef __linux__
void EnterPrivateMountNamespace(int report) {
  if (unshare(CLONE_NEWNS) != 0) Unavailable(report, "unshare(CLONE_NEWNS)");
  // A new namespace can still share mount events with the old one. Without this step the later
  // mounts could appear in the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    Unavailable(report, "making the mounts private");
  }
}

void BindReadOnly(int report, const char* directory) {
  // Two calls are needed: the first bind ignores the read-only flag, which takes effect only when
  // the bind is remounted.
  if (mount(directory, directory, nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, directory, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    Unavailable(report, "read-only bind mount");
  }
}

// A descriptor of the directory as it was before the tmpfs covered it.
int CoverWithTmpfs(int report, const char* directory, std::size_t size) {
  // Must be opened before the mount, since afterwards the path leads to the tmpfs and the original
  // files are reachable only through this descriptor.
  const int covered = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string options = "size=" + std::to_string(size);
  if (covered < 0 || mount("kelda", directory, "tmpfs", 0, options.c_str()) != 0) {
    Unavailable(report, "mounting a tmpfs of " + options);
  }
  return covered;
}
#else
[[noreturn]] void EnterPrivateMountNamespace(int report) {
  errno = ENOSYS;
  Unavailable(report, "mount namespaces");
}
// Not reached at run time, because EnterPrivateMountNamespace ends the child first; it and the
// next function let RunChild compile.
void BindReadOnly(int, const char*) {}
int CoverWithTmpfs(int, const char*, std::size_t) {
  return -1;
}
#endif

void SetLimit(int report, int resource, rlim_t value) {
  // Soft and hard limit are the same, so an unprivileged program cannot raise it again.
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) Unavailable(report, "setrlimit");
}

void BecomeUser(int report, Identity identity) {
  // The order matters: after setuid the process no longer has the right to change its groups.
  if (setgroups(0, nullptr) != 0 || setgid(identity.group) != 0 || setuid(identity.user) != 0) {
    Unavailable(report, "changing to user " + std::to_string(identity.user));
  }
}

[[noreturn]] void StartProgram(int report, const RunSettings& settings) {
  // The program must ignore SIGXFSZ by itself. SIGINT and SIGQUIT come as
  // from a terminal's shell, also when the suite was started in the
  // background of a script, which starts it with both ignored.
  for (const int number : {SIGXFSZ, SIGINT, SIGQUIT}) signal(number, SIG_DFL);
  // Limits come before the change of user, while the process may still raise a hard limit.
  if (settings.file_size_limit) SetLimit(report, RLIMIT_FSIZE, *settings.file_size_limit);
  if (settings.open_files_limit) SetLimit(report, RLIMIT_NOFILE, *settings.open_files_limit);
  if (settings.stack_limit) SetLimit(report, RLIMIT_STACK, *settings.stack_limit);
  // The last step before the program: from here on every allocation counts.
  if (settings.address_space_limit) {
    SetLimit(report, RLIMIT_AS, *settings.address_space_limit);
  }
  if (settings.identity) BecomeUser(report, *settings.identity);
  if (!settings.program.empty()) {
    std::vector<char*> argv;
    for (const std::string& argument : settings.program) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Returns only on failure. The argv pointers refer to the strings in `settings`, which outlive
    // the call.
    execvp(argv[0], argv.data());
    Unavailable(report, "exec " + settings.program.front());
  }
  execl(KELDA_BINARY, "kelda", static_cast<char*>(nullptr));
  Unavailable(report, "exec " KELDA_BINARY);
}

// Ends this process the way the program ended, so the parent's waitpid sees the same result: exit
// code 3 becomes exit code 3, and death by SIGXFSZ becomes death by SIGXFSZ.
[[noreturn]] void EndAs(int status) {
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kUnavailableExit);
}

// Runs the program on the tmpfs that now holds the current directory, waits
// for it and copies the files back into the covered directory.
[[noreturn]] void RunOnTmpfs(int report, int covered, const RunSettings& settings) {
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || !CopyFiles(covered, here)) Unavailable(report, "copying into the tmpfs");
  const pid_t program = fork();
  if (program < 0) Unavailable(report, "fork");
  // Limits and identity apply only in this second child. The waiting process keeps its rights and
  // can copy the files back whatever the program was restricted to.
  if (program == 0) StartProgram(report, settings);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) Unavailable(report, "waitpid");
  }
  if (!CopyFiles(here, covered)) Unavailable(report, "copying back from the tmpfs");
  EndAs(status);
}

// Enters the directory, one level at a time when its path is too long for
// a single call.
bool EnterDirectory(const std::filesystem::path& directory) {
  if (chdir(directory.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  // The path "/a/b" is entered as "/", "a" and "b", each relative to the one before, so no single
  // call sees the long path.
  for (const std::filesystem::path& level : directory) {
    if (chdir(level.c_str()) != 0) return false;
  }
  return true;
}

[[noreturn]] void RunChild(int report, const std::filesystem::path& directory,
                           const std::string& stdin_path, const std::string& stdout_path,
                           const std::string& stderr_path, const RunSettings& settings) {
  // A new session has no controlling terminal: the screen goes nowhere.
  setsid();
  Redirect(report, stdin_path, stdout_path, stderr_path, settings.broken_output);
  int covered = -1;
  if (settings.read_only_directory || settings.tmpfs_size) EnterPrivateMountNamespace(report);
  if (settings.read_only_directory) BindReadOnly(report, directory.c_str());
  if (settings.tmpfs_size)
    covered = CoverWithTmpfs(report, directory.c_str(), *settings.tmpfs_size);
  // Must follow the mounts: a working directory entered earlier would still be the one underneath
  // them.
  if (!EnterDirectory(directory)) Unavailable(report, "chdir " + directory.string());
  if (covered >= 0) RunOnTmpfs(report, covered, settings);
  StartProgram(report, settings);
}

// Waits for the child until the time limit, then ends its whole session.
void WaitFor(pid_t child, std::chrono::seconds limit, ProcessResult& result) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The group includes the program behind a tmpfs run. The second kill covers a child that has
      // not reached setsid yet, when no such group exists.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      // Reaps the killed child and fills `status`, so a timed-out run normally also reports
      // SIGKILL as its signal.
      waitpid(child, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
}

// Reads until every writing end is closed.
std::string ReadAll(int descriptor) {
  std::string bytes;
  std::array<char, 512> buffer{};
  ssize_t count = 0;
  while ((count = read(descriptor, buffer.data(), buffer.size())) > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace

ProcessResult RunKelda(const std::filesystem::path& directory, std::string_view input,
                       const RunSettings& settings) {
  // Input and output live beside the directory, so the program does not see them.
  TempDirectory streams;
  const bool captured = settings.standard_output.empty();
  const std::string stdin_path = (streams.path() / "stdin").string();
  // A silent pipe: a FIFO whose writer stays open here, past exec of the child.
  int silent_writer = -1;
  if (settings.silent_input) {
    if (mkfifo(stdin_path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opened for both directions so that, on Linux, the open does not wait for a reader. The input
    // is written before the fork, so it must fit into the pipe's buffer or the write would block.
    silent_writer = open(stdin_path.c_str(), O_RDWR | O_CLOEXEC);
    if (silent_writer < 0 ||
        write(silent_writer, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      throw std::runtime_error("the silent input pipe failed");
    }
  } else {
    streams.Write("stdin", input);
  }
  const std::string stdout_path =
      captured ? (streams.path() / "stdout").string() : settings.standard_output.string();
  const std::string stderr_path = (streams.path() / "stderr").string();

  // The child tells through this pipe why it could not start the program;
  // exec closes it.
  std::array<int, 2> report{};
  if (pipe(report.data()) != 0 || fcntl(report[0], F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(report[1], F_SETFD, FD_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(report[0]);
    RunChild(report[1], directory, stdin_path, stdout_path, stderr_path, settings);
  }
  // Without this the parent would hold a writing end itself and ReadAll would never see the end of
  // the pipe.
  close(report[1]);
  if (settings.started) settings.started(child);

  ProcessResult result;
  WaitFor(child, settings.limit, result);
  // Closed only after the child has ended; closing it earlier would give the program an end of
  // input.
  if (silent_writer >= 0) close(silent_writer);
  result.unavailable = ReadAll(report[0]);
  close(report[0]);
  if (captured) result.output = streams.Read("stdout");
  result.error_output = streams.Read("stderr");
  return result;
}

ProcessResult RunKelda(const std::filesystem::path& directory, std::string_view input,
                       std::chrono::seconds limit) {
  RunSettings settings;
  settings.limit = limit;
  return RunKelda(directory, input, settings);
}

}  // namespace kelda::e2e
