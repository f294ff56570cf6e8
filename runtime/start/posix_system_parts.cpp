#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/write_all.h"
#include "runtime/files/posix_file_system.h"
#include "runtime/signals/posix_pipe.h"
#include "runtime/start/system_parts.h"

namespace kelda::runtime {
namespace {

// False when the descriptor did not take all of `bytes`.
bool WriteAllTo(int descriptor, std::string_view bytes) noexcept {
  return WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
           for (;;) {
             const ssize_t written = write(descriptor, rest.data(), rest.size());
             if (written >= 0) {
               count = static_cast<std::size_t>(written);
               return 0;
             }
             if (errno != EINTR) return errno;
           }
         }) == 0;
}

}  // namespace

void HoldClosedStandardStreams() noexcept {
  // Opened the other way round from the stream's use: input that cannot be
  // read, output that cannot be written. open takes the lowest free number.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != stream) {
      dup2(held, stream);
      close(held);
    }
  }
}

std::unique_ptr<FileSystem> OpenSystemFileSystem() {
  return std::make_unique<PosixFileSystem>(SignalWakeFd());
}

void WriteBeforeTheConsole(std::string_view bytes) noexcept {
  // Nowhere left to tell when standard error fails too; the exit code says it.
  if (!WriteAllTo(STDOUT_FILENO, bytes)) WriteAllTo(STDERR_FILENO, bytes);
}

}  // namespace kelda::runtime
