#include <unistd.h>

#include <cerrno>

#include "runtime/files/posix_file_system.h"
#include "runtime/start/system_parts.h"

namespace kelda::runtime {
namespace {

// False when the descriptor did not take all of `bytes`.
bool WriteAll(int descriptor, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::unique_ptr<FileSystem> OpenSystemFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

void WriteBeforeTheConsole(std::string_view bytes) noexcept {
  // Nowhere left to tell when standard error fails too; the exit code says it.
  if (!WriteAll(STDOUT_FILENO, bytes)) WriteAll(STDERR_FILENO, bytes);
}

}  // namespace kelda::runtime
