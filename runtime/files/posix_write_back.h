// The system's write-back of a new file, started while the program is still
// writing it, so that the sync at the end finds little left to do: on a
// large file that sync was a fifth of the whole run, spent while nothing
// else happened.
//
// Every `step` bytes a file has been given, the range written since the last
// request is asked to go to the disk, from a thread of its own: the request
// costs the system a good part of the sync's work, which then runs beside
// the program's own. The request only starts the writing (it neither waits
// for it nor takes a failure of it for itself), so the sync at the end still
// waits for every byte and answers every failure of the write-back. The
// thread is started with the first request (a small file never sees one),
// takes no signals, and is stopped and waited for when this ends. Where it
// cannot be started, nothing is asked: the sync does it all, as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kelda::runtime {

class PosixWriteBack {
 public:
  // Asks the system to start writing bytes [offset, offset + length) of the
  // file to the disk. Must not wait for the writing.
  using Start = void (*)(int descriptor, std::uint64_t offset, std::uint64_t length);

  // The system's request (Linux), or nothing where there is none.
  static const Start kSystemStart;
  // 1, 2, 4 and 8 MiB measured alike on 1,000,000 areas; on 100,000 the
  // smaller steps paid. A file under 2 MiB is left to the sync alone.
  static constexpr std::uint64_t kStep = std::uint64_t{2} << 20;

  explicit PosixWriteBack(Start start = kSystemStart, std::uint64_t step = kStep) noexcept
      : start_(start), step_(step) {}
  ~PosixWriteBack();
  PosixWriteBack(const PosixWriteBack&) = delete;
  PosixWriteBack& operator=(const PosixWriteBack&) = delete;

  // The calls come one at a time: Wrote from whichever thread writes the
  // file, the others while no write of it is under way.
  //
  // A file just made, whose writes are counted from its first byte on. With
  // no memory for it, the file is left to the sync alone.
  void Track(int descriptor) noexcept;
  // `count` more bytes of `descriptor` were written (nothing when it is not
  // tracked).
  void Wrote(int descriptor, std::uint64_t count) noexcept;
  // Before the descriptor is synced or closed: no request for it is asked
  // any more, and none is under way when this returns.
  void Forget(int descriptor);

 private:
  struct File {
    int descriptor;
    std::uint64_t written;
    std::uint64_t requested;
  };
  struct Request {
    int descriptor;
    std::uint64_t offset;
    std::uint64_t length;
  };

  File* Find(int descriptor);
  bool StartThread();
  void Serve();

  Start start_;
  std::uint64_t step_;
  std::vector<File> files_;  // touched by the program's thread alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Request> queue_;
  int serving_ = -1;  // the descriptor of the request being done
  bool stopping_ = false;
  bool unavailable_ = false;
  std::thread thread_;
};

}  // namespace kelda::runtime
