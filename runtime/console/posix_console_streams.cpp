/*
 * Hands each request to one system call, which may move fewer bytes than asked; failures answer
 * errno.
 */
#include "runtime/console/posix_console_streams.h"

#include <unistd.h>

#include <cerrno>

namespace kelda::runtime {

int DescriptorOutput::Write(std::string_view bytes, std::size_t& count) {
  const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
  if (written < 0) return errno;
  count = static_cast<std::size_t>(written);
  return 0;
}

int DescriptorInput::Read(char* buffer, std::size_t size, std::size_t& count) {
  const ssize_t got = ::read(descriptor_, buffer, size);
  if (got < 0) return errno;
  // At the end of input this is 0, without an error.
  count = static_cast<std::size_t>(got);
  return 0;
}

}  // namespace kelda::runtime
