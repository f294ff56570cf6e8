// Waits that only a signal can end. kelda blocked in a read that gives
// nothing, or reading an input that never ends a line, ends at once on
// SIGTERM as every run that a signal ends: no SCENERY.CFG, no temporary file
// of it, the signal as its end. And a SIGHUP that the program was started
// with ignored (nohup) stays ignored through a long pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "testing/sample_scenery.h"

namespace kelda::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kEndLimit = 1s;     // from the signal to the end
constexpr auto kPassLimit = 120s;  // a long pass on a loaded machine
constexpr auto kPoll = 5ms;

// A child of this test that it waits for: a signal sent to it while it is
// not yet reaped can reach no other process.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void Signal(int signal_number) const {
    if (pid_ > 0 && !status_) kill(pid_, signal_number);
  }
  // The wait status once the child has ended, at most `limit` from now.
  std::optional<int> WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(kPoll);
    }
    return status_;
  }

 private:
  pid_t pid_;
  std::optional<int> status_;
};

// kelda in `directory`, in a session of its own, with `input` as its
// standard input and `output` as its standard output and error (-1: nowhere).
pid_t StartKelda(const std::filesystem::path& directory, int input, bool ignore_hangup,
                 int output = -1) {
  const std::string binary = KELDA_BINARY;
  const std::string where = directory.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  const int nowhere = output >= 0 ? output : open("/dev/null", O_WRONLY);
  if (nowhere < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(nowhere, STDOUT_FILENO) < 0 ||
      dup2(nowhere, STDERR_FILENO) < 0 || chdir(where.c_str()) != 0) {
    _exit(126);
  }
  if (ignore_hangup) signal(SIGHUP, SIG_IGN);  // as nohup does
  execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// A child that writes `byte` into `fd` until nobody reads any more.
pid_t StartEndlessWriter(int fd, char byte, int other_end) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(other_end);
  signal(SIGPIPE, SIG_DFL);
  std::array<char, 4096> bytes;
  bytes.fill(byte);
  while (write(fd, bytes.data(), bytes.size()) > 0) {
  }
  _exit(0);
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasTemporaryFile(const std::filesystem::path& directory, bool with_bytes) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (entry.path().filename().string().starts_with(".SCENERY.CFG.") &&
        (!with_bytes || entry.file_size(ignored) > 0)) {
      return true;
    }
  }
  return false;
}

// Where kelda waits, and how the test knows it waits there.
enum class Wait {
  kSilentFifo,     // SCENERY.NEW is a FIFO whose writer never writes
  kFifoNoWriter,   // SCENERY.NEW is a FIFO that no writer ever opens
  kEndlessNuls,    // standard input gives NULs without end, as /dev/zero does
  kEndlessAnswer,  // standard input gives one answer that never ends its line
};

struct WaitCase {
  const char* name;
  Wait wait;
};

void PrintTo(const WaitCase& wait, std::ostream* out) {
  *out << wait.name;
}

class EndingSignalEndsTheWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(EndingSignalEndsTheWait, AtOnceAndLeavesNothing) {
  const TempDirectory directory;
  const TempDirectory scratch;
  const Wait wait = GetParam().wait;
  int input = -1;
  int silent_writer = -1;
  int answer[2] = {-1, -1};
  std::optional<Child> writer;
  if (wait == Wait::kSilentFifo || wait == Wait::kFifoNoWriter) {
    const std::string fifo = (directory.path() / "SCENERY.NEW").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    if (wait == Wait::kSilentFifo) {
      // Read and write: the FIFO has a writer from here on that says nothing.
      silent_writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(silent_writer, 0);
    }
    scratch.Write("answers", "j\r");
    input = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
  } else if (wait == Wait::kEndlessNuls) {
    directory.Write("SCENERY.NEW", kSampleScenery);
    input = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  } else {
    directory.Write("SCENERY.NEW", kSampleScenery);
    ASSERT_EQ(pipe(answer), 0);
    writer.emplace(StartEndlessWriter(answer[1], 'a', answer[0]));
    input = answer[0];
  }
  ASSERT_GE(input, 0);
  Child kelda(StartKelda(directory.path(), input, false));
  ASSERT_TRUE(kelda.started());
  for (int fd : {answer[0], answer[1]}) {
    if (fd >= 0) close(fd);  // the writer and kelda hold their ends
  }
  if (input != answer[0]) close(input);
  if (wait == Wait::kSilentFifo || wait == Wait::kFifoNoWriter) {
    ASSERT_TRUE(WaitUntil([&] { return HasTemporaryFile(directory.path(), false); }))
        << "the pass never began";
  }
  std::this_thread::sleep_for(300ms);  // well inside the wait
  ASSERT_FALSE(kelda.WaitFor(0ms).has_value()) << "ended without the signal";

  kelda.Signal(SIGTERM);
  const std::optional<int> status = kelda.WaitFor(kEndLimit);
  ASSERT_TRUE(status.has_value()) << "still waiting a second after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_EQ(NamesIn(directory.path()), std::vector<std::string>{"SCENERY.NEW"});
  if (writer) {
    EXPECT_TRUE(writer->WaitFor(kEndLimit).has_value()) << "the writer lives on";
  }
  if (silent_writer >= 0) close(silent_writer);
}

INSTANTIATE_TEST_SUITE_P(Waits, EndingSignalEndsTheWait,
                         ::testing::Values(WaitCase{"SilentFifo", Wait::kSilentFifo},
                                           WaitCase{"FifoNoWriter", Wait::kFifoNoWriter},
                                           WaitCase{"EndlessNuls", Wait::kEndlessNuls},
                                           WaitCase{"EndlessAnswer", Wait::kEndlessAnswer}),
                         [](const ::testing::TestParamInfo<WaitCase>& wait) {
                           return std::string(wait.param.name);
                         });

// A FIFO SCENERY.NEW whose writer comes a second after the run began is
// waited for and read, as a reader that opens it blocking would.
TEST(FifoSceneryNew, IsReadWhenItsWriterComesLater) {
  const TempDirectory directory;
  const TempDirectory scratch;
  const testing::SampleScenery scenery = testing::MakeSampleScenery(50);
  const std::string fifo = (directory.path() / "SCENERY.NEW").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  scratch.Write("answers", "j\r");
  const int input = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  Child kelda(StartKelda(directory.path(), input, false));
  close(input);
  ASSERT_TRUE(kelda.started());
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(kelda.WaitFor(0ms).has_value()) << "did not wait for the writer";
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, scenery.input.data(), scenery.input.size()),
            static_cast<ssize_t>(scenery.input.size()));
  close(writer);
  const std::optional<int> status = kelda.WaitFor(kPassLimit);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(directory.Read("SCENERY.CFG") == scenery.output);
}

// Standard output a pipe whose reader takes nothing: the pipe holds two
// full pages and `room` bytes of a third, and four pages at most. A write
// that finds the pipe's pages all taken waits, so kelda waits after its
// output has filled the room.
class StalledOutput {
 public:
  explicit StalledOutput(std::size_t room) {
    if (pipe2(ends_, O_CLOEXEC) != 0) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (fcntl(ends_[1], F_SETPIPE_SZ, static_cast<int>(4 * page)) < 0) return;
    const std::string filler(page, 'f');
    for (const std::size_t size : {page, page, page - std::min(room, page - 1)}) {
      if (write(ends_[1], filler.data(), size) != static_cast<ssize_t>(size)) return;
    }
    ready_ = true;
  }
  ~StalledOutput() {
    for (const int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  StalledOutput(const StalledOutput&) = delete;
  StalledOutput& operator=(const StalledOutput&) = delete;

  bool ready() const { return ready_; }
  int writer() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
  bool ready_ = false;
};

// What a run of the sample writes to its standard output and to SCENERY.CFG.
struct SampleRun {
  std::string output;
  std::string scenery_cfg;
};

SampleRun RunTheSample() {
  const TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  const ProcessResult result = RunKelda(directory.path(), "j\r");
  return {result.output, directory.Exists("SCENERY.CFG") ? directory.Read("SCENERY.CFG") : ""};
}

// One run into a stalled reader, ended by SIGTERM `after` from its start:
// it ends at once as SIGTERM, with no temporary file, and a SCENERY.CFG
// that is there is complete. The wait status, or nothing.
std::optional<int> EndedWhileStalled(std::size_t room, std::chrono::microseconds after,
                                     const std::string& scenery_cfg, bool& named) {
  const TempDirectory directory;
  const TempDirectory scratch;
  directory.Write("SCENERY.NEW", kSampleScenery);
  scratch.Write("answers", "j\r");
  const StalledOutput output(room);
  EXPECT_TRUE(output.ready()) << "the pipe could not be prepared";
  const int input = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
  Child kelda(StartKelda(directory.path(), input, false, output.writer()));
  close(input);
  EXPECT_TRUE(kelda.started());
  std::this_thread::sleep_for(after);
  kelda.Signal(SIGTERM);
  const std::optional<int> status = kelda.WaitFor(kEndLimit);
  EXPECT_FALSE(HasTemporaryFile(directory.path(), false)) << "room " << room;
  named = directory.Exists("SCENERY.CFG");
  if (named) {
    EXPECT_TRUE(directory.Read("SCENERY.CFG") == scenery_cfg) << "room " << room;
  }
  return status;
}

// Blocked before its first line, and at the end screen after SCENERY.CFG has
// its name: waiting there, SIGTERM ends it at once.
TEST(BlockedStandardOutput, EndsAtOnceOnSigtermAtEitherFillLevel) {
  const SampleRun sample = RunTheSample();
  ASSERT_GT(sample.output.size(), 100u);
  ASSERT_FALSE(sample.scenery_cfg.empty());
  struct Level {
    const char* name;
    std::size_t room;
    bool named;  // SCENERY.CFG has its name when the output blocks
  };
  // The end screen's last lines do not fit the room left for the end.
  for (const Level level : {Level{"AtTheTitle", 0, false},
                            Level{"AtTheEndScreen", sample.output.size() - 40, true}}) {
    const TempDirectory directory;
    const TempDirectory scratch;
    directory.Write("SCENERY.NEW", kSampleScenery);
    scratch.Write("answers", "j\r");
    const StalledOutput output(level.room);
    ASSERT_TRUE(output.ready()) << "the pipe could not be prepared";
    const int input = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
    Child kelda(StartKelda(directory.path(), input, false, output.writer()));
    close(input);
    ASSERT_TRUE(kelda.started());
    if (level.named) {
      ASSERT_TRUE(WaitUntil([&] { return directory.Exists("SCENERY.CFG"); })) << level.name;
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(kelda.WaitFor(0ms).has_value()) << level.name << ": the output did not block";
    EXPECT_EQ(directory.Exists("SCENERY.CFG"), level.named) << level.name;

    kelda.Signal(SIGTERM);
    const std::optional<int> status = kelda.WaitFor(kEndLimit);
    ASSERT_TRUE(status.has_value()) << level.name << ": still writing a second after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << level.name;
    EXPECT_FALSE(HasTemporaryFile(directory.path(), false)) << level.name;
    if (level.named) {
      EXPECT_TRUE(directory.Read("SCENERY.CFG") == sample.scenery_cfg);
    }
  }
}

// At 100 random moments of runs whose output blocks somewhere between the
// first line and the end screen: SIGTERM ends every one at once as SIGTERM.
TEST(BlockedStandardOutput, EndsAtOnceOnSigtermAtRandomMoments) {
  const SampleRun sample = RunTheSample();
  ASSERT_GT(sample.output.size(), 100u);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> rooms(0, sample.output.size() - 40);
  std::uniform_int_distribution<int> moments(0, 30'000);
  int named = 0;
  for (int run = 0; run < 100; ++run) {
    const std::size_t room = rooms(random);
    const std::chrono::microseconds after(moments(random));
    bool was_named = false;
    const std::optional<int> status =
        EndedWhileStalled(room, after, sample.scenery_cfg, was_named);
    ASSERT_TRUE(status.has_value()) << "room " << room << ", SIGTERM after " << after.count()
                                    << " us: still running a second later";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
        << "room " << room << ", after " << after.count() << " us: " << *status;
    named += was_named ? 1 : 0;
  }
  RecordProperty("NamedBeforeTheEnd", named);
}

// SIGHUP half way through a long pass: with SIGHUP ignored from the start
// (nohup) the pass goes on and SCENERY.CFG is made; without, the run ends as
// the signal and leaves nothing.
TEST(HangUpDuringThePass, IsObeyedOnlyWhenNotIgnoredFromTheStart) {
  const testing::SampleScenery scenery = testing::MakeSampleScenery(1'000'000);
  for (const bool nohup : {true, false}) {
    const TempDirectory directory;
    const TempDirectory scratch;
    directory.Write("SCENERY.NEW", scenery.input);
    scratch.Write("answers", "j\r");
    const int input = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    Child kelda(StartKelda(directory.path(), input, nohup));
    close(input);
    ASSERT_TRUE(kelda.started());
    ASSERT_TRUE(
        WaitUntil([&] { return HasTemporaryFile(directory.path(), true); }, kPassLimit));
    kelda.Signal(SIGHUP);
    const std::optional<int> status = kelda.WaitFor(kPassLimit);
    ASSERT_TRUE(status.has_value()) << "nohup " << nohup;
    if (nohup) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
      EXPECT_EQ(NamesIn(directory.path()),
                (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
      EXPECT_TRUE(directory.Read("SCENERY.CFG") == scenery.output);
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
      EXPECT_EQ(NamesIn(directory.path()), std::vector<std::string>{"SCENERY.NEW"});
    }
  }
}

}  // namespace
}  // namespace kelda::e2e
