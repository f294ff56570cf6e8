#include "runtime/signals/win32_signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/win32_made_files.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

namespace fs = std::filesystem;

// The exit code of a program that its console ended.
constexpr int kEndedExitCode = static_cast<int>(0xC000013A);

// A file being made in a directory of its own, named as the file system
// names it: the drive, then the levels joined by "/". The process of a death
// test makes the same fixture again, so the name is the test's.
class Win32EndingTest : public ::testing::Test {
 protected:
  Win32EndingTest() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ = fs::temp_directory_path() / ("kelda-signals-" + test);
    fs::create_directories(directory_);
    file_ = directory_ / ".SCENERY.CFG.TEST";
  }
  ~Win32EndingTest() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  // Makes the file as the file system does, in the process of the death
  // test: open until that process ends, and held in the state of the files
  // being made.
  void MakeTheFile() {
    handle_ = CreateFileW(file_.wstring().c_str(), GENERIC_WRITE | DELETE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) std::abort();
    slot_ = made_files::Hold(handle_);
    if (slot_ < 0) std::abort();
  }

  fs::path directory_;
  fs::path file_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  int slot_ = -1;
};

TEST_F(Win32EndingTest, EndingAsAskedRemovesTheFileAndTellsTheConsoleEndedIt) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        MakeTheFile();
        EndAsSignal(SIGTERM);
      },
      ::testing::ExitedWithCode(kEndedExitCode), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(Win32EndingTest, AbortRemovesTheFile) {
  EXPECT_DEATH(
      {
        InstallSignalHandlers();
        MakeTheFile();
        std::abort();
      },
      "");
  EXPECT_FALSE(fs::exists(file_));
}

// Once the file has its name, nothing gives it up.
TEST_F(Win32EndingTest, ANamedFileStays) {
  const fs::path named = directory_ / "SCENERY.CFG";
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        MakeTheFile();
        const DWORD renamed = made_files::WhileHeld(slot_, true, [&]() -> DWORD {
          return MoveFileExW(file_.wstring().c_str(), named.wstring().c_str(), 0) ? ERROR_SUCCESS
                                                                                  : GetLastError();
        });
        if (renamed != ERROR_SUCCESS) std::abort();
        EndAsSignal(SIGTERM);
      },
      ::testing::ExitedWithCode(kEndedExitCode), "");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(fs::exists(named));
}

// Where the console's hook leaves its mark when a crash gives the console back.
fs::path g_given_back_mark;

void MarkGivenBack() noexcept {
  std::ofstream(g_given_back_mark) << "given back";
}

TEST_F(Win32EndingTest, ACrashGivesTheConsoleBackAndRemovesTheFile) {
  g_given_back_mark = directory_ / "given-back";
  EXPECT_DEATH(
      {
        InstallSignalHandlers();
        SetTerminalSignalHooks({MarkGivenBack, nullptr});
        MakeTheFile();
        RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr);
      },
      "");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(fs::exists(g_given_back_mark));
}

// --- Closing the console, logging off, shutting down -----------------------

std::vector<std::string> g_steps;

ConsoleEndingSteps RecordingSteps() {
  return {[](unsigned long ms) { g_steps.push_back("wait " + std::to_string(ms)); },
          [] { g_steps.push_back("give back"); }, [] { g_steps.push_back("remove"); },
          [](unsigned int code) { g_steps.push_back("exit " + std::to_string(code)); }};
}

TEST(Win32ConsoleEndingTest, WaitsABoundedTimeThenGivesBackRemovesAndEnds) {
  g_steps.clear();
  FinishConsoleEnding(RecordingSteps());
  EXPECT_EQ(g_steps, (std::vector<std::string>{"wait 3000", "give back", "remove",
                                               "exit " + std::to_string(0xC000013Au)}));
  // The system ends the process about five seconds after the event.
  EXPECT_LT(kConsoleEndingGraceMs, 5000u);
}

// The program held up in a flush that does not come back: the handler's
// thread removes the file and ends the process.
TEST_F(Win32EndingTest, AProgramHeldUpIsEndedByTheHandlerWithoutTheFile) {
  g_given_back_mark = directory_ / "given-back";
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        SetTerminalSignalHooks({MarkGivenBack, nullptr});
        MakeTheFile();
        ConsoleEndingSteps steps = SystemConsoleEndingSteps();
        steps.wait = [](unsigned long) { Sleep(50); };
        std::thread handler([steps] { FinishConsoleEnding(steps); });
        handler.detach();
        Sleep(INFINITE);  // the flush
      },
      ::testing::ExitedWithCode(kEndedExitCode), "");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(fs::exists(g_given_back_mark));
}

}  // namespace
}  // namespace kelda::runtime
