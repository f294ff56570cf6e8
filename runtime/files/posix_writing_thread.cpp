#include "runtime/files/posix_writing_thread.h"

#include <new>

#include "runtime/base/os_error.h"
#include "runtime/base/posix_quiet_thread.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The thread has handed back unwritten what was queued behind the refused
// block while it held the lock; the blocks handed over from here on are
// written.
void PosixWritingThread::RaiseRefusal(std::unique_lock<std::mutex>& lock) {
  const int refusal = refusal_;
  refusal_ = 0;
  lock.unlock();
  RaiseRunTimeError(ErrorNumberFor(refusal, FileStep::kWrite));
}

char* PosixWritingThread::HandOver(char* block, std::size_t size) {
  if (!started_ && (unavailable_ || handed_ < direct_bytes_ || !Start())) {
    handed_ += size;
    return direct_.HandOver(block, size);
  }
  std::unique_lock lock(mutex_);
  if (refusal_ != 0) RaiseRefusal(lock);
  queue_.push_back(Piece{block, size});
  changed_.notify_all();
  changed_.wait(lock, [&] { return !free_.empty(); });
  char* const next = free_.back();
  free_.pop_back();
  return next;
}

void PosixWritingThread::Settle() {
  if (!started_) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
  if (refusal_ != 0) RaiseRefusal(lock);
}

void PosixWritingThread::Stop() noexcept {
  if (!started_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  started_ = false;
  unavailable_ = true;  // anything after this goes straight to the system
}

// Without the ring's memory or a thread, the blocks go straight to the
// system from here on, and the ring is let go again.
bool PosixWritingThread::Start() {
  try {
    for (std::size_t block = 1; block < ring_; ++block) {
      owned_.emplace_back(new char[block_size_]);
      free_.push_back(owned_.back().get());
    }
    started_ = StartQuietThread(thread_, [this] { Serve(); });
  } catch (const std::bad_alloc&) {
    started_ = false;
  }
  unavailable_ = !started_;
  if (unavailable_) {
    free_.clear();
    owned_.clear();
  }
  return started_;
}

// Once a write is refused, the blocks queued behind it are handed back
// unwritten until the refusal has been raised; the lock is held from the
// refusal on until the queue is empty.
void PosixWritingThread::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const Piece piece = queue_.front();
    queue_.pop_front();
    if (refusal_ == 0) {
      writing_ = true;
      lock.unlock();
      const int failure = WriteBlock(file_system_, handle_, piece.block, piece.size);
      lock.lock();
      writing_ = false;
      refusal_ = failure;
    }
    free_.push_back(piece.block);
    changed_.notify_all();
  }
}

}  // namespace kelda::runtime
