// SCENERY.CFG appears complete or not at all, through the real program in a
// directory of its own: a pass that fails leaves the directory as it was, a
// long pass never shows a partial SCENERY.CFG, a killed pass leaves at most
// its temporary file (which the next run does not mind), and a SCENERY.CFG
// that another program makes meanwhile is never replaced. The folder the
// program began in is the one it works in, however deep and wherever it is
// moved meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/folder_tree.h"
#include "testing/report_place.h"
#include "testing/sample_scenery.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/process_handle.h"

namespace kelda::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTemporaryPrefix = ".SCENERY.CFG.";
constexpr std::chrono::seconds kLongLimit{120};

// Two hundred areas: about eight kilobytes to copy.
const testing::SampleScenery kScenery = testing::MakeSampleScenery(200);

// The names in the directory, sorted; an empty list once it cannot be read.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsTemporary(const std::string& name) {
  return name.starts_with(kTemporaryPrefix);
}

// The temporary file of SCENERY.CFG, once it holds at least `size` bytes.
std::optional<fs::path> TemporaryFileOf(const fs::path& directory, std::uintmax_t size = 0) {
  for (const std::string& name : NamesIn(directory)) {
    std::error_code ignored;
    if (IsTemporary(name) && fs::file_size(directory / name, ignored) >= size && !ignored) {
      return directory / name;
    }
  }
  return std::nullopt;
}

// Whether standard output holds the report of `message`.
bool HasReport(const ProcessResult& run, const std::string& message) {
  return run.output.find(testing::ReportBeforePlace(message)) != std::string::npos;
}

const std::string kInputPastEnd{runtime::ErrorMessage(runtime::error::kInputPastEnd)};
const std::string kIllegalFunctionCall{runtime::ErrorMessage(runtime::error::kIllegalFunctionCall)};
const std::string kDiskFull{runtime::ErrorMessage(runtime::error::kDiskFull)};
const std::string kAccessError{runtime::ErrorMessage(runtime::error::kPathFileAccessError)};

// A run that completes SCENERY.CFG from the sample, in the same directory.
void ExpectASuccessfulRun(const TempDirectory& dir) {
  dir.Write("SCENERY.NEW", kScenery.input);
  const ProcessResult run = RunKelda(dir.path(), "j\r");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.Read("SCENERY.CFG"), kScenery.output);
}

// --- A pass that fails ----------------------------------------------------------

struct FailedPass {
  const char* name;
  std::string input;
  std::optional<rlim_t> file_size_limit;
  std::optional<std::size_t> tmpfs_size;
  std::string message;
};

void PrintTo(const FailedPass& c, std::ostream* out) {
  *out << c.name;
}

class FailedPassTest : public ::testing::TestWithParam<FailedPass> {};

TEST_P(FailedPassTest, LeavesTheDirectoryAsItWasAndTheNextRunSucceeds) {
  const FailedPass& c = GetParam();
  if (c.tmpfs_size) {
    ASSERT_GT(c.input.size(), 4096u);
    ASSERT_LE(c.input.size(), 2 * 4096u);
  }
  TempDirectory dir;
  dir.Write("SCENERY.NEW", c.input);
  RunSettings settings;
  settings.file_size_limit = c.file_size_limit;
  settings.tmpfs_size = c.tmpfs_size;
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_TRUE(HasReport(run, c.message)) << run.output;
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"SCENERY.NEW"});
  EXPECT_EQ(dir.Read("SCENERY.NEW"), c.input);
  ExpectASuccessfulRun(dir);
}

// The file size limit lies above what standard output needs and below what
// SCENERY.CFG needs, off a block boundary: the kernel takes part of a block,
// then refuses. On the tmpfs of three pages SCENERY.NEW takes two, and the
// temporary file fills the third.
INSTANTIATE_TEST_SUITE_P(
    NewFileSafety, FailedPassTest,
    ::testing::Values(
        FailedPass{"EmptyInput", "", std::nullopt, std::nullopt, kInputPastEnd},
        FailedPass{"OnlyCtrlZ", "\x1a[Area.1]\r\n", std::nullopt, std::nullopt, kInputPastEnd},
        FailedPass{"LineTooLong",
                   kScenery.input + std::string(32767, 'x') + "\r\n" + kScenery.input, std::nullopt,
                   std::nullopt, kIllegalFunctionCall},
        FailedPass{"FileSizeLimit", kScenery.input, rlim_t{2000}, std::nullopt, kDiskFull},
        FailedPass{"FullTmpfs", kScenery.input, std::nullopt, std::size_t{3 * 4096}, kDiskFull}),
    [](const auto& test) { return std::string(test.param.name); });

// --- A long pass ------------------------------------------------------------------

// A million areas: long enough a pass to watch, and to act in.
class LongPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scenery_ = new testing::SampleScenery(testing::MakeSampleScenery(1'000'000));
  }
  static void TearDownTestSuite() {
    delete scenery_;
    scenery_ = nullptr;
  }

  void SetUp() override { dir_.Write("SCENERY.NEW", scenery_->input); }

  // Runs the program in a thread of its own; `watch` runs here meanwhile,
  // with a handle of the program's process (opened before it can have been
  // reaped, so a signal through it reaches no other), until it returns or
  // the program ends.
  using Watch = std::function<void(const ProcessHandle&, const std::atomic<bool>&)>;
  ProcessResult RunWatched(const Watch& watch) { return RunWatchedIn(dir_.path(), watch); }

  ProcessResult RunWatchedIn(const fs::path& directory, const Watch& watch) {
    std::optional<ProcessHandle> process;
    std::atomic<bool> known{false};
    std::atomic<bool> ended{false};
    RunSettings settings;
    settings.limit = kLongLimit;
    settings.started = [&](pid_t child) {
      process.emplace(child);
      known = true;
    };
    ProcessResult result;
    std::thread program([&] {
      result = RunKelda(directory, "j\r", settings);
      ended = true;
    });
    while (!known && !ended) std::this_thread::sleep_for(1ms);
    if (known) watch(*process, ended);
    program.join();
    return result;
  }

  static testing::SampleScenery* scenery_;
  TempDirectory dir_;
};

testing::SampleScenery* LongPassTest::scenery_ = nullptr;

TEST_F(LongPassTest, SceneryCfgIsNeverSeenIncomplete) {
  const std::uintmax_t complete = scenery_->output.size();
  int looks = 0;
  int looks_at_the_temporary_file = 0;
  std::vector<std::string> wrong;
  const ProcessResult run = RunWatched([&](const ProcessHandle&, const std::atomic<bool>& ended) {
    while (!ended) {
      const std::vector<std::string> names = NamesIn(dir_.path());
      ++looks;
      const bool temporary = std::any_of(names.begin(), names.end(), IsTemporary);
      looks_at_the_temporary_file += temporary ? 1 : 0;
      if (std::find(names.begin(), names.end(), "SCENERY.CFG") == names.end()) continue;
      std::error_code ignored;
      const std::uintmax_t size = fs::file_size(dir_.path() / "SCENERY.CFG", ignored);
      if (temporary || size != complete) {
        wrong.push_back(std::to_string(size) + " bytes" +
                        (temporary ? " beside the temporary file" : ""));
      }
    }
  });
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " looks, first: " << wrong.front();
  EXPECT_GT(looks_at_the_temporary_file, 0) << "the pass ran unseen in " << looks << " looks";
  EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
  EXPECT_TRUE(dir_.Read("SCENERY.CFG") == scenery_->output);
}

TEST_F(LongPassTest, AKilledPassLeavesNoSceneryCfgAndTheNextRunSucceeds) {
  const ProcessResult run = RunWatched([&](const ProcessHandle& kelda,
                                           const std::atomic<bool>& ended) {
    // Half way: the temporary file holds half of the output.
    while (!ended && !TemporaryFileOf(dir_.path(), scenery_->output.size() / 2)) {
      std::this_thread::sleep_for(100us);
    }
    kelda.Signal(SIGKILL);
  });
  ASSERT_EQ(run.signal_number, SIGKILL) << "the pass ended before the kill: " << run.exit_code;
  const std::vector<std::string> left = NamesIn(dir_.path());
  EXPECT_EQ(std::count(left.begin(), left.end(), "SCENERY.CFG"), 0);
  EXPECT_EQ(std::count_if(left.begin(), left.end(), IsTemporary), 1) << "the kill leaves it";

  const ProcessResult next = RunKelda(dir_.path(), "j\r", kLongLimit);
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(dir_.Read("SCENERY.CFG") == scenery_->output);
  std::vector<std::string> expected = left;
  expected.emplace_back("SCENERY.CFG");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir_.path()), expected) << "the leftover is neither in the way nor touched";
}

// The folder is moved (a new folder takes its old name) while the pass
// writes: the run goes on in the folder it began in, which gets SCENERY.CFG,
// or, ended by SIGTERM, is left without its temporary file.
class MovedFolderTest : public LongPassTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedFolderTest, TheRunStaysWithItsFolder) {
  const bool terminated = GetParam();
  const fs::path before = dir_.path() / "A";
  const fs::path after = dir_.path() / "B";
  fs::create_directory(before);
  fs::create_hard_link(dir_.path() / "SCENERY.NEW", before / "SCENERY.NEW");
  bool moved = false;
  const ProcessResult run = RunWatchedIn(before, [&](const ProcessHandle& kelda,
                                                     const std::atomic<bool>& ended) {
    while (!ended && !TemporaryFileOf(before, scenery_->output.size() / 4)) {
      std::this_thread::sleep_for(100us);
    }
    if (ended) return;
    fs::rename(before, after);
    fs::create_directory(before);
    moved = true;
    if (terminated) kelda.Signal(SIGTERM);
  });
  ASSERT_TRUE(moved) << "the pass ended before the folder could be moved";
  EXPECT_TRUE(NamesIn(before).empty()) << "nothing reaches the folder of the old name";
  if (terminated) {
    EXPECT_EQ(run.signal_number, SIGTERM) << run.exit_code << run.output;
    EXPECT_EQ(NamesIn(after), std::vector<std::string>{"SCENERY.NEW"});
    return;
  }
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(NamesIn(after), (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
  EXPECT_TRUE(ReadWhole(after / "SCENERY.CFG") == scenery_->output);
}

INSTANTIATE_TEST_SUITE_P(NewFileSafety, MovedFolderTest, ::testing::Bool(), [](const auto& test) {
  return test.param ? "EndedBySigterm" : "Completed";
});

// Another program creates the file as soon as the pass has begun to write.
class RacingCreatorTest : public LongPassTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RacingCreatorTest, ItsFileStaysAndThePassEndsWith75) {
  const std::string theirs = GetParam();
  bool created = false;
  const ProcessResult run = RunWatched([&](const ProcessHandle&, const std::atomic<bool>& ended) {
    while (!ended && !TemporaryFileOf(dir_.path(), 1)) std::this_thread::sleep_for(100us);
    const int file = open((dir_.path() / theirs).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) return;
    created = write(file, "theirs\r\n", 8) == 8;
    close(file);
  });
  if (!created) GTEST_SKIP() << "the pass was over before the other program could act";
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_TRUE(HasReport(run, kAccessError)) << run.output;
  EXPECT_EQ(dir_.Read(theirs), "theirs\r\n");
  std::vector<std::string> expected{theirs, "SCENERY.NEW"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(NewFileSafety, RacingCreatorTest,
                         ::testing::Values("SCENERY.CFG", "scenery.cfg"), [](const auto& test) {
                           return std::string(test.param) == "SCENERY.CFG" ? "SameName"
                                                                           : "OtherLetterCase";
                         });

// --- What a successful run leaves ----------------------------------------------------

// Forty-five levels of 101 characters: no path of the folder fits PATH_MAX.
TEST(NewFileSafetyTest, AFolderOfAnyDepthWorks) {
  TempDirectory dir;
  const std::string level(101, 'd');
  const int top = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  const int deep = testing::MakeNestedFolders(top, level, 45);
  ASSERT_GE(deep, 0);
  ASSERT_TRUE(testing::WriteFileAt(deep, "SCENERY.NEW", kScenery.input));
  fs::path path = dir.path();
  for (int i = 0; i < 45; ++i) path /= level;
  ASSERT_GT(path.string().size(), std::size_t{PATH_MAX});

  const ProcessResult run = RunKelda(path, "j\r");
  EXPECT_TRUE(run.unavailable.empty()) << run.unavailable;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(testing::ReadFileAt(deep, "SCENERY.CFG") == kScenery.output);
  std::vector<std::string> names = testing::NamesAt(deep);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
  close(deep);
  testing::RemoveTreeAt(top, level);
  close(top);
}

TEST(NewFileSafetyTest, ALeftoverTemporaryFileIsNoObstacle) {
  TempDirectory dir;
  const std::string leftover = std::string(kTemporaryPrefix) + "0123456789";
  dir.Write(leftover, "[Area.001]\r\nhalf");
  ExpectASuccessfulRun(dir);
  EXPECT_EQ(NamesIn(dir.path()),
            (std::vector<std::string>{leftover, "SCENERY.CFG", "SCENERY.NEW"}));
  EXPECT_EQ(dir.Read(leftover), "[Area.001]\r\nhalf");
}

TEST(NewFileSafetyTest, SceneryCfgHasTheModeOfANewFile) {
  const mode_t mask = umask(022);
  umask(mask);
  TempDirectory dir;
  ExpectASuccessfulRun(dir);
  struct stat status {};
  ASSERT_EQ(stat((dir.path() / "SCENERY.CFG").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
}

}  // namespace
}  // namespace kelda::e2e
