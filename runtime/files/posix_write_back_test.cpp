/*
 * Checks the write-back with a start function that records each request instead of asking the
 * system. Each test makes its own object with a step of a few bytes, and those that expect
 * requests wait on the recorder, since they come from another thread. The recorder is global
 * because the start function is a plain function pointer and can carry no state.
 */
#include "runtime/files/posix_write_back.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kelda::runtime {
namespace {

struct Asked {
  int descriptor;
  std::uint64_t offset;
  std::uint64_t length;
  friend bool operator==(const Asked&, const Asked&) = default;
};

// What the write-back asked of the system, and on which thread, with a gate
// that holds a request under way until it is opened.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Asked> asked;
  std::vector<std::thread::id> threads;
  bool all_signals_blocked = true;
  bool gate_open = true;
  int under_way = 0;

  void Reset() {
    const std::lock_guard lock(mutex);
    asked.clear();
    threads.clear();
    all_signals_blocked = true;
    gate_open = true;
    under_way = 0;
  }
  std::vector<Asked> Taken() {
    const std::lock_guard lock(mutex);
    return asked;
  }
  // Counts requests that have begun, not ended: RecordingStart adds its entry before it waits at
  // the gate.
  void WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asked.size() >= count; });
  }
};

Recorder recorder;

void RecordingStart(int descriptor, std::uint64_t offset, std::uint64_t length) {
  sigset_t mask;
  // With no new set given, the call changes nothing and only reads the mask of the thread it runs
  // on.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  std::unique_lock lock(recorder.mutex);
  recorder.asked.push_back(Asked{descriptor, offset, length});
  recorder.threads.push_back(std::this_thread::get_id());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1}) {
    if (sigismember(&mask, signal) != 1) recorder.all_signals_blocked = false;
  }
  ++recorder.under_way;
  recorder.changed.notify_all();
  // The wait lets go of the mutex, so a test can read the records or open the gate while this
  // request is held.
  recorder.changed.wait(lock, [] { return recorder.gate_open; });
  --recorder.under_way;
}

class PosixWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder.Reset(); }
};

TEST_F(PosixWriteBackTest, AsksForEachStepOfBytesInTurnFromTheFilesFirstByte) {
  std::vector<Asked> asked;
  {
    PosixWriteBack write_back(RecordingStart, 8);
    write_back.Track(5);
    for (int write = 0; write < 10; ++write) write_back.Wrote(5, 3);
    // Forget drops whatever is still queued, so all three requests must have begun before it is
    // called.
    recorder.WaitFor(3);
    write_back.Forget(5);
    asked = recorder.Taken();
  }
  // At 9, 18 and 27 bytes; the last 3 are left to the sync.
  EXPECT_EQ(asked, (std::vector<Asked>{{5, 0, 9}, {5, 9, 9}, {5, 18, 9}}));
}

TEST_F(PosixWriteBackTest, AsksOnItsOwnThreadThatTakesNoSignal) {
  {
    PosixWriteBack write_back(RecordingStart, 4);
    write_back.Track(7);
    write_back.Wrote(7, 4);
    write_back.Wrote(7, 4);
    recorder.WaitFor(2);
    write_back.Forget(7);
  }
  // Read without the mutex: the write-back is gone by now and its thread joined.
  ASSERT_EQ(recorder.threads.size(), 2u);
  EXPECT_NE(recorder.threads[0], std::this_thread::get_id());
  EXPECT_EQ(recorder.threads[0], recorder.threads[1]);
  EXPECT_TRUE(recorder.all_signals_blocked);
  // The program's own thread keeps its signals.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0);
}

TEST_F(PosixWriteBackTest, AsksNothingForFilesItDoesNotTrackOrForgot) {
  {
    PosixWriteBack write_back(RecordingStart, 4);
    write_back.Wrote(3, 100);  // never tracked: a file that was read, say
    write_back.Track(4);
    // Two bytes stay under the step of 4. The 100 after Forget would be enough for a request if
    // the entry were still there.
    write_back.Wrote(4, 2);
    write_back.Forget(4);
    write_back.Wrote(4, 100);  // after its sync or its close
  }
  EXPECT_TRUE(recorder.Taken().empty());
}

// A descriptor may be closed once Forget returns: nothing asked for it is
// under way any more, and what was still queued is never asked.
TEST_F(PosixWriteBackTest, ForgetWaitsForTheRequestUnderWayAndDropsTheQueuedOnes) {
  PosixWriteBack write_back(RecordingStart, 4);
  write_back.Track(6);
  {
    const std::lock_guard lock(recorder.mutex);
    recorder.gate_open = false;
  }
  write_back.Wrote(6, 4);
  // With the first request held at the gate the thread can take no other, so the next two, for
  // bytes 4 to 8 and 8 to 12, stay queued until Forget erases them.
  recorder.WaitFor(1);
  write_back.Wrote(6, 4);
  write_back.Wrote(6, 4);
  auto forgotten = std::async(std::launch::async, [&] { write_back.Forget(6); });
  // The time-out is the wanted answer: Forget must still be waiting. It runs on a thread of its
  // own so that this one is free to open the gate.
  EXPECT_EQ(forgotten.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  {
    const std::lock_guard lock(recorder.mutex);
    recorder.gate_open = true;
  }
  recorder.changed.notify_all();
  forgotten.get();
  {
    const std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.under_way, 0);
  }
  EXPECT_EQ(recorder.Taken(), (std::vector<Asked>{{6, 0, 4}}));
}

TEST_F(PosixWriteBackTest, KeepsTheFilesApart) {
  {
    PosixWriteBack write_back(RecordingStart, 4);
    write_back.Track(8);
    write_back.Track(9);
    write_back.Wrote(8, 3);
    write_back.Wrote(9, 5);
    write_back.Wrote(8, 3);
    recorder.WaitFor(2);
    write_back.Forget(8);
    write_back.Forget(9);
  }
  // Descriptor 8 has only 3 bytes when 9 passes the step with 5, and passes it itself at 6, so 9
  // is asked for first.
  EXPECT_EQ(recorder.Taken(), (std::vector<Asked>{{9, 0, 5}, {8, 0, 6}}));
}

}  // namespace
}  // namespace kelda::runtime
