// A system call repeated until no signal interrupts it.
#pragma once

#include <cerrno>

namespace kelda::runtime {

// Runs `call`, which answers -1 and sets errno on failure, until it is not
// interrupted (EINTR); 0 or the errno value of its failure.
template <typename Call>
int Repeated(Call call) {
  while (call() == -1) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace kelda::runtime
