/*
 * Counts the bytes written to each tracked file and, once a step's worth has gathered, queues the
 * new range for a background thread that passes it to the start function. Track, Wrote and Forget
 * keep the counts without a lock, since their callers take turns; the mutex guards what the thread
 * shares with them: the queue, the descriptor being served and the stop flag. One condition
 * variable carries the changes both ways, so each waiter checks its own predicate again after a
 * wake-up.
 */
#include "runtime/files/posix_write_back.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <algorithm>
#include <new>

#include "runtime/base/posix_quiet_thread.h"

namespace kelda::runtime {
namespace {

#if defined(__linux__)
// SYNC_FILE_RANGE_WRITE alone: the writing of the range's dirty pages is
// begun and not waited for. Its answer is of no use: a failure of the
// writing is kept for the file and answered by the sync.
void StartSystemWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length) {
  static_cast<void>(sync_file_range(descriptor, static_cast<off64_t>(offset),
                                    static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE));
}
#endif

}  // namespace

#if defined(__linux__)
const PosixWriteBack::Start PosixWriteBack::kSystemStart = StartSystemWriteBack;
#else
const PosixWriteBack::Start PosixWriteBack::kSystemStart = nullptr;
#endif

PosixWriteBack::~PosixWriteBack() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

PosixWriteBack::File* PosixWriteBack::Find(int descriptor) {
  const auto file = std::find_if(files_.begin(), files_.end(),
                                 [&](const File& each) { return each.descriptor == descriptor; });
  return file == files_.end() ? nullptr : &*file;
}

void PosixWriteBack::Track(int descriptor) noexcept {
  if (start_ == nullptr) return;
  // The system reuses descriptor numbers after a close; a leftover entry would carry the old
  // file's counts into the new one.
  Forget(descriptor);
  try {
    files_.push_back(File{descriptor, 0, 0});
  } catch (const std::bad_alloc&) {
  }
}

// A request that finds no memory is not asked; the next one takes its range
// with it.
void PosixWriteBack::Wrote(int descriptor, std::uint64_t count) noexcept {
  File* const file = Find(descriptor);
  if (file == nullptr) return;
  file->written += count;
  if (file->written - file->requested < step_ || unavailable_) return;
  if (!thread_.joinable() && !StartThread()) return;
  try {
    const std::lock_guard lock(mutex_);
    queue_.push_back(Request{descriptor, file->requested, file->written - file->requested});
  } catch (const std::bad_alloc&) {
    return;
  }
  // Moved on only once the request is queued, so that the ranges join without a gap or an overlap.
  file->requested = file->written;
  changed_.notify_all();
}

void PosixWriteBack::Forget(int descriptor) {
  File* const file = Find(descriptor);
  if (file == nullptr) return;
  files_.erase(files_.begin() + (file - files_.data()));
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  std::erase_if(queue_, [&](const Request& request) { return request.descriptor == descriptor; });
  // Emptying the queue is not enough: the thread calls the start function with the mutex released,
  // so a request already taken has to be waited for.
  changed_.wait(lock, [&] { return serving_ != descriptor; });
}

bool PosixWriteBack::StartThread() {
  unavailable_ = !StartQuietThread(thread_, [this] { Serve(); });
  return !unavailable_;
}

void PosixWriteBack::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Stopping comes before a filled queue: what is still queued at destruction is dropped.
    if (stopping_) return;
    const Request request = queue_.front();
    queue_.pop_front();
    serving_ = request.descriptor;
    lock.unlock();
    start_(request.descriptor, request.offset, request.length);
    lock.lock();
    serving_ = -1;
    changed_.notify_all();
  }
}

}  // namespace kelda::runtime
