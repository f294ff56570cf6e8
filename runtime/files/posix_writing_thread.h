// A block sink whose blocks are written by a thread of their own while the
// program fills the next ones: on a large SCENERY.CFG the system's copy of
// each block into the file then runs beside the pass instead of between its
// steps.
//
// The first `direct_bytes` go to the system at once, in the caller's thread,
// as a direct sink's do: a small file never starts the thread. After that
// each block is queued, and the caller goes on with a free one of `ring`
// blocks, waiting only while all of them are queued. A write the system
// refuses is raised at the next HandOver or Settle with the number a direct
// write would have, and the blocks queued behind it are not written: a
// direct sink would never have come to them. The caller settles before it
// reports anything else (see ChannelTable's copy), so that no failure is
// told at another place than without the thread. The thread takes no signal
// (posix_quiet_thread.h); where none can be started, every block goes
// straight to the system.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/files/block_sink.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

class PosixWritingThread final : public BlockSink {
 public:
  // Four blocks: with two the program waited for the system about as often
  // as it did without the thread (measured on 1,000,000 areas).
  static constexpr std::size_t kRing = 4;
  static constexpr std::size_t kDirectBytes = std::size_t{2} << 20;

  // `file_system.Write` is called from the thread. The `ring` - 1 blocks
  // beside the caller's own are taken from the free store when the thread
  // starts (none then without memory for them).
  PosixWritingThread(FileSystem& file_system, FileHandle handle, std::size_t block_size,
                     std::size_t ring = kRing, std::size_t direct_bytes = kDirectBytes) noexcept
      : file_system_(file_system),
        handle_(handle),
        direct_(file_system, handle),
        block_size_(block_size),
        ring_(ring),
        direct_bytes_(direct_bytes) {}
  ~PosixWritingThread() override { Stop(); }
  PosixWritingThread(const PosixWritingThread&) = delete;
  PosixWritingThread& operator=(const PosixWritingThread&) = delete;

  char* HandOver(char* block, std::size_t size) override;
  void Settle() override;
  // Once this returns nothing is written any more, and what was still
  // queued never is; blocks handed over later go straight to the system.
  void Stop() noexcept;

 private:
  struct Piece {
    char* block;
    std::size_t size;
  };

  bool Start();
  void Serve();
  [[noreturn]] void RaiseRefusal(std::unique_lock<std::mutex>& lock);

  FileSystem& file_system_;
  FileHandle handle_;
  DirectBlockSink direct_;  // before the thread starts, and where it cannot
  std::size_t block_size_;
  std::size_t ring_;
  std::size_t direct_bytes_;
  std::size_t handed_ = 0;  // bytes, while they go straight to the system
  bool started_ = false;
  bool unavailable_ = false;
  std::vector<std::unique_ptr<char[]>> owned_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;
  std::vector<char*> free_;
  bool writing_ = false;
  bool stopping_ = false;
  int refusal_ = 0;  // errno value of the first refused write not yet raised
};

}  // namespace kelda::runtime
