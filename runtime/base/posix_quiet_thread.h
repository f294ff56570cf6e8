// A thread of the program's own that takes no signal: it begins with every
// signal blocked, so that each one reaches the program's main thread and its
// handlers run there, where they expect to.
#pragma once

#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace kelda::runtime {

// False, and `thread` left as it was, when the system gives no thread.
template <typename Body>
bool StartQuietThread(std::thread& thread, Body&& body) noexcept {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    thread = std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace kelda::runtime
