#include "runtime/files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kelda::runtime {
namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes away what it must

int FlagsFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kWriteOnly:
      return O_WRONLY;
    case OpenMode::kCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kCreateNew:
      break;
  }
  return O_WRONLY | O_CREAT | O_EXCL;
}

// 0 when the handle refers to no directory.
int RefuseDirectory(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? EISDIR : 0;
}

// Opening was done without waiting; reading and writing wait as usual.
int MakeBlocking(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) return errno;
  return 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

int PosixFileSystem::CurrentDirectory(std::string& path) {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  path.assign(buffer.c_str());
  return 0;
}

int PosixFileSystem::ListDirectory(const std::string& directory, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
  if (!listing) return errno;
  names.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) return errno;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
}

int PosixFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& handle) {
  const int flags = FlagsFor(mode) | O_CLOEXEC | O_NONBLOCK;
  int descriptor = -1;
  do {
    descriptor = open(path.c_str(), flags, kNewFileMode);
  } while (descriptor == -1 && errno == EINTR);
  if (descriptor == -1) return errno;

  int refusal = mode == OpenMode::kReadOnly ? RefuseDirectory(descriptor) : 0;
  if (refusal == 0) refusal = MakeBlocking(descriptor);
  if (refusal != 0) {
    close(descriptor);
    return refusal;
  }
  handle = descriptor;
  return 0;
}

int PosixFileSystem::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) {
  ssize_t result = -1;
  do {
    result = read(handle, buffer, size);
  } while (result == -1 && errno == EINTR);
  if (result == -1) return errno;
  count = static_cast<std::size_t>(result);
  return 0;
}

int PosixFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                           std::size_t& count) {
  ssize_t result = -1;
  do {
    result = write(handle, data, size);
  } while (result == -1 && errno == EINTR);
  if (result == -1) return errno;
  count = static_cast<std::size_t>(result);
  return 0;
}

// Only a regular file has a length to cut; on a device or a pipe the cut has
// nothing to do.
int PosixFileSystem::TruncateHere(FileHandle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return 0;
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position == -1) return errno;
  while (ftruncate(handle, position) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixFileSystem::Close(FileHandle handle) {
  return close(handle) == 0 ? 0 : errno;
}

}  // namespace kelda::runtime
