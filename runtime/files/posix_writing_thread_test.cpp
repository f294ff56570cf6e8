#include "runtime/files/posix_writing_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "runtime/files/line_rule.h"
#include "testing/memory_file_system.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

using testing::ErrorOf;
using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

constexpr std::size_t kBlock = 8;

// What each write saw: the thread it ran on and whether that thread took
// signals. Every write can be made slow, so that blocks wait in the queue.
struct WriteLog {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  std::vector<bool> signals_blocked;  // SIGINT and SIGTERM, for each write
  std::chrono::milliseconds delay{0};
};

void WatchWrites(MemoryFileSystem& files, WriteLog& log, int writes) {
  for (int nth = 1; nth <= writes; ++nth) {
    files.BeforeCall(Call::kWrite, nth, [&log] {
      sigset_t mask;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      {
        const std::lock_guard lock(log.mutex);
        log.threads.push_back(std::this_thread::get_id());
        log.signals_blocked.push_back(sigismember(&mask, SIGINT) == 1 &&
                                      sigismember(&mask, SIGTERM) == 1);
      }
      std::this_thread::sleep_for(log.delay);
    });
  }
}

int OpenNewFile(MemoryFileSystem& files, FileHandle& handle) {
  FolderHandle folder = -1;
  if (const int failure = files.OpenCurrentFolder(folder)) return failure;
  const int failure = files.Open(folder, "OUT.TXT", OpenMode::kCreateNew, handle);
  files.CloseFolder(folder);
  return failure;
}

class PosixWritingThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenNewFile(files, handle), 0); }

  // Fills the block it is given with `letter` and hands `size` bytes of it
  // over; the next block to fill is kept.
  void HandOver(PosixWritingThread& sink, char letter, std::size_t size = kBlock) {
    std::memset(block, letter, kBlock);
    block = sink.HandOver(block, size);
  }

  MemoryFileSystem files;
  FileHandle handle = -1;
  char own[kBlock] = {};
  char* block = own;
};

// Two blocks go straight to the system, the rest through the thread, each
// in turn and as it was handed over, although the thread is slower than
// the hand: a block is never given back while its bytes are still on their
// way.
TEST_F(PosixWritingThreadTest, WritesEveryBlockInTurnFirstAtOnceThenFromItsThread) {
  WriteLog log;
  log.delay = std::chrono::milliseconds(2);
  WatchWrites(files, log, 12);
  std::vector<std::string> expected;
  {
    PosixWritingThread sink(files, handle, kBlock, 3, 2 * kBlock);
    for (int i = 0; i < 12; ++i) {
      const std::size_t size = i % 4 == 3 ? 5 : kBlock;
      HandOver(sink, static_cast<char>('a' + i), size);
      expected.emplace_back(size, static_cast<char>('a' + i));
    }
    sink.Settle();
    EXPECT_EQ(files.transfers(), expected) << "all written once Settle returns";
  }
  ASSERT_EQ(log.threads.size(), 12u);
  EXPECT_EQ(log.threads[0], std::this_thread::get_id());
  EXPECT_EQ(log.threads[1], std::this_thread::get_id());
  for (std::size_t at = 2; at < log.threads.size(); ++at) {
    EXPECT_NE(log.threads[at], std::this_thread::get_id()) << "write " << at;
    EXPECT_TRUE(log.signals_blocked[at]) << "write " << at << " where a signal may be taken";
  }
}

// A refused write is raised once, with a direct write's number, at the next
// step: a later hand-over or the settling. What was queued behind it is not
// written; after the raise the blocks are written again.
TEST(PosixWritingThreadRefusalTest, IsRaisedAtTheNextStepAndWhatFollowedItIsNotWritten) {
  const struct {
    int error;
    ErrorNumber expected;
  } cases[] = {{ENOSPC, error::kDiskFull}, {EIO, error::kDeviceIoError}};
  for (const auto& c : cases) {
    MemoryFileSystem files;
    FileHandle handle = -1;
    ASSERT_EQ(OpenNewFile(files, handle), 0);
    WriteLog log;
    log.delay = std::chrono::milliseconds(1);
    WatchWrites(files, log, 20);
    files.FailCall(Call::kWrite, 2, c.error);
    PosixWritingThread sink(files, handle, kBlock, 3, 0);
    char own[kBlock] = {};
    char* block = own;
    std::vector<ErrorNumber> raised;
    int handed = 0;
    for (; handed < 8 && raised.empty(); ++handed) {
      std::memset(block, 'a' + handed, kBlock);
      try {
        block = sink.HandOver(block, kBlock);
      } catch (const RunTimeError& failure) {
        raised.push_back(failure.number());
      }
    }
    if (raised.empty()) raised.push_back(ErrorOf([&] { sink.Settle(); }));
    EXPECT_EQ(raised, (std::vector<ErrorNumber>{c.expected})) << c.error;
    std::memset(block, 'z', kBlock);
    block = sink.HandOver(block, kBlock);
    sink.Settle();
    EXPECT_EQ(files.transfers(),
              (std::vector<std::string>{std::string(kBlock, 'a'), std::string(kBlock, 'z')}))
        << "nothing between the refused block and the raise";
  }
}

// Stop waits for the write under way, drops what waits behind it, and
// writes nothing any more after it returns; later blocks go straight to
// the system.
TEST_F(PosixWritingThreadTest, StopLetsTheWriteUnderWayEndAndDropsTheRest) {
  WriteLog log;
  log.delay = std::chrono::milliseconds(100);
  WatchWrites(files, log, 10);
  PosixWritingThread sink(files, handle, kBlock, 3, 0);
  HandOver(sink, 'a');
  HandOver(sink, 'b');
  HandOver(sink, 'c');  // returns once "a" is written
  sink.Stop();
  const std::size_t written = files.transfers().size();
  EXPECT_EQ(written, 2u) << "a write takes 100 ms: \"b\" was under way, \"c\" waited";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(files.transfers().size(), written) << "nothing after Stop";
  HandOver(sink, 'd');
  EXPECT_EQ(files.transfers().back(), std::string(kBlock, 'd'));
  EXPECT_EQ(log.threads.back(), std::this_thread::get_id());
}

// The memory file system, safe to read and write from two threads at once,
// giving its writers the writing thread from their first block on.
class ThreadedMemoryFileSystem final : public MemoryFileSystem {
 public:
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override {
    const std::lock_guard lock(mutex_);
    return MemoryFileSystem::Read(handle, buffer, size, count);
  }
  int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) override {
    const std::lock_guard lock(mutex_);
    return MemoryFileSystem::Write(handle, data, size, count);
  }
  std::unique_ptr<BlockSink> SinkFor(FileHandle handle, std::size_t block_size) override {
    return std::make_unique<PosixWritingThread>(*this, handle, block_size, 3, 0);
  }

 private:
  std::mutex mutex_;
};

class PassEveryLine final : public LineRule {
 public:
  std::string_view Rewrite(std::string_view line) override { return line; }
  std::span<const LineTrigger> Triggers() const noexcept override { return {}; }
  void PassedUnchanged(std::string_view) override {}
};

// More than one read-ahead of lines, so that the copy reads again while
// blocks are still queued.
std::string ManyLines() {
  std::string lines;
  for (int i = 0; lines.size() < 200'000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  return lines;
}

// The copy through the thread writes what it writes without one, in the
// same pieces.
TEST(WritingThreadChannelTest, CopyGivesTheSameWritesAsWithoutTheThread) {
  const std::string lines = ManyLines();
  std::vector<std::vector<std::string>> writes;
  for (const bool threaded : {false, true}) {
    std::unique_ptr<MemoryFileSystem> files = threaded ? std::make_unique<ThreadedMemoryFileSystem>()
                                                       : std::make_unique<MemoryFileSystem>();
    files->AddFile("IN.TXT", lines);
    ChannelTable channels{*files, 512};
    channels.OpenForReading("IN.TXT", 1);
    channels.CreateForWriting("OUT.TXT", 2);
    PassEveryLine rule;
    channels.CopyLines(1, 2, rule);
    channels.CloseAllChannels();
    EXPECT_EQ(files->Content("OUT.TXT"), lines);
    writes.push_back(files->transfers());
  }
  EXPECT_EQ(writes[1], writes[0]);
}

// A refused write is told at the copy, as without the thread: a full disk
// frees the channel and gives the new file up. The first block's write is
// slow and refused, and the next read-ahead cannot be read: the read fails
// while the refusal is still on its way, and the refusal, which came first,
// is the failure told.
TEST(WritingThreadChannelTest, ARefusedWriteIsToldAtTheCopyBeforeALaterFailedRead) {
  const struct {
    int error;
    ErrorNumber expected;
    bool channel_freed;
  } cases[] = {{ENOSPC, error::kDiskFull, true}, {EIO, error::kDeviceIoError, false}};
  for (const auto& c : cases) {
    ThreadedMemoryFileSystem files;
    files.AddFile("IN.TXT", ManyLines());
    files.BeforeCall(Call::kWrite, 1, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    files.FailCall(Call::kWrite, 1, c.error);
    files.FailCall(Call::kRead, 2, EACCES);
    ChannelTable channels{files, 32 * 1024};  // two blocks a read-ahead
    channels.OpenForReading("IN.TXT", 1);
    channels.CreateForWriting("OUT.TXT", 2);
    PassEveryLine rule;
    EXPECT_EQ(ErrorOf([&] { channels.CopyLines(1, 2, rule); }), c.expected) << c.error;
    EXPECT_TRUE(files.transfers().empty());
    if (c.channel_freed) {
      EXPECT_EQ(ErrorOf([&] { channels.WritingSide(2); }), error::kBadFileNameOrNumber);
    }
    channels.CloseChannel(1);
    channels.DiscardUnfinishedFiles();
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work", "/work/IN.TXT"}));
  }
}

}  // namespace
}  // namespace kelda::runtime
