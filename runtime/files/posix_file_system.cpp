#include "runtime/files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#elif defined(__APPLE__)
#include <stdio.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/base/posix_waking_read.h"

namespace kelda::runtime {
namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes away what it must

int FlagsFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kCreateNew:
      break;
  }
  return O_WRONLY | O_CREAT | O_EXCL;
}

// Runs a call that answers -1 and sets errno on failure until it is not
// interrupted; 0 or the errno value.
template <typename Call>
int Repeated(Call call) {
  while (call() == -1) {
    if (errno != EINTR) return errno;
  }
  return 0;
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

// A file system that cannot make data durable tells so with EINVAL; there
// is nothing to wait for then.
int Durable(int descriptor) {
#if defined(__APPLE__)
  // fsync leaves the data in the drive's cache here; only this asks the
  // drive to write it. File systems that do not know it get fsync.
  if (Repeated([&] { return fcntl(descriptor, F_FULLFSYNC); }) == 0) return 0;
#endif
  const int failure = Repeated([&] { return fsync(descriptor); });
  return failure == EINVAL ? 0 : failure;
}

// Answers of a rename that the system or the file system does not offer
// with the no-replace flag.
bool RenameFlagRefused(int failure) {
  return failure == EINVAL || failure == ENOSYS || failure == ENOTSUP || failure == EOPNOTSUPP;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  return Repeated([&] {
    return syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace);
  });
#elif defined(__APPLE__)
  return Repeated([&] { return renamex_np(from.c_str(), to.c_str(), RENAME_EXCL); });
#else
  static_cast<void>(from);
  static_cast<void>(to);
  return ENOSYS;
#endif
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
  std::unique_ptr<DIR, DirectoryCloser> listing;
  if (const int failure = Repeated([&] {
        listing.reset(opendir(directory.c_str()));
        return listing ? 0 : -1;
      })) {
    return failure;
  }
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
  if (const int failure = Repeated([&] {
        descriptor = open(path.c_str(), flags, kNewFileMode);
        return descriptor;
      })) {
    return failure;
  }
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
  return ReadUnlessWoken(handle, wake_fd_, buffer, size, count);
}

int PosixFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                           std::size_t& count) {
  ssize_t result = -1;
  if (const int failure = Repeated([&] { return result = write(handle, data, size); })) {
    return failure;
  }
  count = static_cast<std::size_t>(result);
  return 0;
}

int PosixFileSystem::Sync(FileHandle handle) {
  return Durable(handle);
}

// Linux and macOS release the descriptor even when close is interrupted, so
// it is never repeated: that could close a descriptor opened meanwhile.
int PosixFileSystem::Close(FileHandle handle) {
  if (close(handle) == 0 || errno == EINTR) return 0;
  return errno;
}

int PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  const int failure = RenameWithoutReplacing(from, to);
  return RenameFlagRefused(failure) ? LinkThenRemove(from, to) : failure;
}

int PosixFileSystem::Remove(const std::string& path) {
  return Repeated([&] { return unlink(path.c_str()); });
}

int PosixFileSystem::SyncDirectory(const std::string& directory) {
  int descriptor = -1;
  if (const int failure = Repeated([&] {
        descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return descriptor;
      })) {
    return failure;
  }
  const int failure = Durable(descriptor);
  close(descriptor);
  return failure;
}

int LinkThenRemove(const std::string& from, const std::string& to) {
  if (const int failure = Repeated([&] { return link(from.c_str(), to.c_str()); })) {
    return failure;
  }
  const int failure = Repeated([&] { return unlink(from.c_str()); });
  if (failure != 0) unlink(to.c_str());
  return failure;
}

}  // namespace kelda::runtime
