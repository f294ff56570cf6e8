// The real program under faults that the kernel itself gives: too few
// descriptors, a read-only mount, missing permissions, a directory in the
// way and a standard output that takes nothing. Each run must end with the
// error number the channel rules give, its report, and no SCENERY.CFG that
// it made. (A file size limit and a full tmpfs, which stop the pass while it
// writes, are with the other failed passes in new_file_safety_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/dialogue_texts.h"
#include "testing/report_place.h"
#include "testing/sample_scenery.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"

namespace kelda::e2e {
namespace {

namespace fs = std::filesystem;

// Two hundred areas: about eight kilobytes to copy.
const testing::SampleScenery kScenery = testing::MakeSampleScenery(200);

const std::string kInputMissing =
    testing::WithCrLf("\n" + std::string(testing::kInputMissingRow) + "\n");
const std::string kEndScreen = testing::WithCrLf(std::string(testing::kEndScreenRow) + "\n\n\n\n");
const std::string kStartupFailure{runtime::texts::kStartupFailure};

// The message of `number`, as the report shows it.
std::string MessageOf(runtime::ErrorNumber number) {
  return std::string(runtime::ErrorMessage(number));
}

fs::perms ModeOf(const fs::path& path) {
  return fs::status(path).permissions();
}

class KernelFaults : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("SCENERY.NEW", kScenery.input); }

  // Ends with the report of `message` and leaves SCENERY.NEW as it was.
  void ExpectReport(const ProcessResult& run, const std::string& message) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal_number, 0);
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_TRUE(testing::EndsWithReport(run.output, message));
    EXPECT_EQ(dir.Read("SCENERY.NEW"), kScenery.input);
  }

  // The directory holds SCENERY.NEW alone: no SCENERY.CFG, and no temporary
  // file of one.
  void ExpectNothingNew() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"SCENERY.NEW"});
  }

  TempDirectory dir;
  RunSettings settings;
};

TEST_F(KernelFaults, TooFewDescriptorsEndWith67UntilThereAreEnough) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers need descriptors of their own (their checks probe memory "
                    "through a pipe), so a limit this tight fails inside them, not in the program";
  }
  // Below some limit the program cannot start (the loader or a sanitizer
  // gives up before anything is shown, or the start fails). From the first
  // limit at which it starts, every limit too small for the folder, the
  // input test or the pass ends with 67 (never with SCENERY.NEW said to be
  // missing), until one more descriptor lets the copy complete.
  int reports = 0;
  for (rlim_t limit = 3; limit <= 64; ++limit) {
    settings.open_files_limit = limit;
    const ProcessResult run = RunKelda(dir.path(), "j\r\r", settings);
    if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
    ASSERT_FALSE(run.timed_out);
    const bool started =
        !run.output.empty() && run.output.find(kStartupFailure) == std::string::npos;
    if (!started) {
      ASSERT_EQ(reports, 0) << "the start failed at " << limit << " after it had passed";
      continue;
    }
    EXPECT_EQ(run.output.find(kInputMissing), std::string::npos) << "at " << limit;
    if (run.exit_code == 0) {
      EXPECT_GT(reports, 0) << "no limit was too small once the program started";
      EXPECT_EQ(dir.Read("SCENERY.CFG"), kScenery.output);
      return;
    }
    ExpectReport(run, MessageOf(runtime::error::kTooManyFiles));
    ExpectNothingNew();
    ++reports;
  }
  FAIL() << "no descriptor limit up to 64 let the copy complete";
}

// From the smallest address space that the loader allows up to the first
// in which the run succeeds, in steps of a page: every run ends as the system
// ends a program that cannot load (127, before any code of its own, nothing
// on standard output), with the start-up failure for too little memory, or
// with the report of error 7 and nothing new in the directory, or normally.
// Never with a signal once a run has got as far as the program: no
// allocation fails where nothing catches it. Below that, a dynamic loader
// that cannot map a shared library (libc++ is one) may fall to SIGSEGV
// itself, without a word: that too is the system failing a program that
// cannot load.
TEST_F(KernelFaults, TooLittleMemoryIsReportedOrTheLoaderRefusesNeverAnAbort) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space for their shadow memory, "
                    "so under an address-space limit they cannot start at all";
  }
  constexpr rlim_t kPage = 4096;
  const std::string kNoMemoryToStart =
      "\r\n" + kStartupFailure + std::to_string(runtime::startup::kOutOfMemory) + ": " +
      std::string(runtime::StartupFailureMessage(runtime::startup::kOutOfMemory)) + "\r\n";
  const auto run_in = [&](rlim_t bytes) {
    fs::remove(dir.path() / "SCENERY.CFG");
    settings.address_space_limit = bytes;
    return RunKelda(dir.path(), "j\r\r", settings);
  };
  const auto loader_refused = [](const ProcessResult& run) {
    const bool loader_fell =
        run.signal_number == SIGSEGV && run.output.empty() && run.error_output.empty();
    return run.exit_code == 127 || loader_fell;
  };
  // Coarse steps to the first limit at which the loader lets the program run.
  rlim_t limit = 256 * kPage;
  while (limit < 64 * 1024 * kPage && loader_refused(run_in(limit))) limit += 16 * kPage;
  limit -= 16 * kPage;
  int refused = 0, failed_starts = 0, reports = 0;
  for (; limit < 64 * 1024 * kPage; limit += kPage) {
    const ProcessResult run = run_in(limit);
    if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
    ASSERT_FALSE(run.timed_out) << "at " << limit / 1024 << " KiB";
    if (failed_starts + reports == 0 && run.signal_number != 0 && loader_refused(run)) {
      ++refused;
      continue;
    }
    ASSERT_EQ(run.signal_number, 0) << "at " << limit / 1024 << " KiB: " << run.error_output;
    if (run.exit_code == 0) {
      EXPECT_EQ(dir.Read("SCENERY.CFG"), kScenery.output);
      EXPECT_GT(refused, 0) << "the sweep began above the loader's limit";
      EXPECT_GT(failed_starts + reports, 0) << "no limit let the program start and then fail";
      return;
    }
    if (run.exit_code == 127) {
      EXPECT_EQ(run.output, "") << "at " << limit / 1024 << " KiB";
      ++refused;
      continue;
    }
    ASSERT_EQ(run.exit_code, 255) << "at " << limit / 1024 << " KiB: " << run.error_output;
    if (run.output == kNoMemoryToStart) {
      ++failed_starts;
    } else {
      EXPECT_TRUE(testing::EndsWithReport(run.output, MessageOf(runtime::error::kOutOfMemory)))
          << "at " << limit / 1024 << " KiB";
      ++reports;
    }
    ExpectNothingNew();
  }
  FAIL() << "no address space up to 256 MiB let the run succeed";
}

TEST_F(KernelFaults, ReadOnlyDirectoryEndsWith70AtTheCreate) {
  settings.read_only_directory = true;
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  ExpectReport(run, MessageOf(runtime::error::kPermissionDenied));
  ExpectNothingNew();
}

TEST_F(KernelFaults, DirectoryNamedScenerycfgEndsWith75AndStays) {
  fs::create_directory(dir.path() / "SCENERY.CFG");
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  ExpectReport(run, MessageOf(runtime::error::kPathFileAccessError));
  EXPECT_TRUE(fs::is_directory(dir.path() / "SCENERY.CFG"));
}

// No file to read is the one failure that means "missing".
TEST_F(KernelFaults, DirectoryNamedSceneryNewCountsAsMissing) {
  fs::remove(dir.path() / "SCENERY.NEW");
  fs::create_directory(dir.path() / "SCENERY.NEW");
  const ProcessResult run = RunKelda(dir.path(), "j\r\r", settings);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find(kInputMissing + "\r\n" + testing::EnterQuestion() + "\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(run.output.ends_with(kEndScreen));
  EXPECT_TRUE(fs::is_directory(dir.path() / "SCENERY.NEW"));
}

TEST_F(KernelFaults, StandardOutputThatTakesNothingEndsWith255) {
  KELDA_SKIP_IF_MISSING(MissingFile("/dev/full"));
  settings.standard_output = "/dev/full";
  settings.limit = std::chrono::seconds(10);
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  EXPECT_FALSE(run.timed_out) << "the failing report must not hang or loop";
  EXPECT_EQ(run.signal_number, 0);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(dir.Read("SCENERY.NEW"), kScenery.input);
  ExpectNothingNew();
}

// Runs as nobody in a directory that belongs to nobody, so that the modes of
// the files decide.
class AsUnprivilegedUser : public KernelFaults {
 protected:
  void SetUp() override {
    KernelFaults::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "changing owners and users needs root";
    const std::optional<Identity> nobody = UnprivilegedIdentity();
    if (!nobody) GTEST_SKIP() << "the system has no user nobody or no group nogroup";
    settings.identity = nobody;
  }

  void HandOver(const std::string& name, fs::perms mode) {
    dir.GiveTo(*settings.identity);
    fs::permissions(dir.path() / name, mode);
  }
};

// SCENERY.NEW is there: a refusal to read it is an error, not a missing file.
TEST_F(AsUnprivilegedUser, UnreadableInputEndsWith75) {
  HandOver("SCENERY.NEW", fs::perms::owner_write);
  const ProcessResult run = RunKelda(dir.path(), "j\r\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  ExpectReport(run, MessageOf(runtime::error::kPathFileAccessError));
  EXPECT_EQ(run.output.find(kInputMissing), std::string::npos) << run.output;
  ExpectNothingNew();
}

TEST_F(AsUnprivilegedUser, UnwritableDirectoryEndsWith75) {
  HandOver(".", fs::perms::owner_read | fs::perms::owner_exec);
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  ExpectReport(run, MessageOf(runtime::error::kPathFileAccessError));
  ExpectNothingNew();
}

TEST_F(AsUnprivilegedUser, UnreadableOutputFileEndsWith75AndStaysUntouched) {
  // The output test cannot open it and takes it for absent; the pass must
  // still not replace it.
  dir.Write("SCENERY.CFG", "[Area.1]\r\nold\r\n");
  HandOver("SCENERY.CFG", fs::perms::owner_write);
  const ProcessResult run = RunKelda(dir.path(), "j\r", settings);
  if (!run.unavailable.empty()) GTEST_SKIP() << run.unavailable;
  ExpectReport(run, MessageOf(runtime::error::kPathFileAccessError));
  EXPECT_EQ(ModeOf(dir.path() / "SCENERY.CFG"), fs::perms::owner_write);
  EXPECT_EQ(dir.Read("SCENERY.CFG"), "[Area.1]\r\nold\r\n");
}

}  // namespace
}  // namespace kelda::e2e
