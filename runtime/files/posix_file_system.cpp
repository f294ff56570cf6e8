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
#include "runtime/files/posix_repeated.h"

namespace kelda::runtime {
namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes away what it must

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

// Answers of a rename that the system or the file system does not offer
// with the no-replace flag.
bool RenameFlagRefused(int failure) {
  return failure == EINVAL || failure == ENOSYS || failure == ENOTSUP || failure == EOPNOTSUPP;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

// A descriptor of its own for a directory in the folder ("." for the folder
// itself), with an offset of its own: a listing never moves another's.
int OpenDirectory(int folder, const std::string& directory, int& descriptor) {
  return Repeated([&] {
    descriptor = openat(folder, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor;
  });
}

}  // namespace

int PosixFileSystem::OpenCurrentFolder(FolderHandle& folder) {
  return OpenDirectory(AT_FDCWD, ".", folder);
}

int PosixFileSystem::CloseFolder(FolderHandle folder) {
  return Close(folder);
}

int PosixFileSystem::ListDirectory(FolderHandle folder, const std::string& directory,
                                   std::vector<std::string>& names) {
  int descriptor = -1;
  if (const int failure = OpenDirectory(folder, directory, descriptor)) return failure;
  const std::unique_ptr<DIR, DirectoryCloser> listing(fdopendir(descriptor));
  if (!listing) {
    const int failure = errno;
    close(descriptor);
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

int PosixFileSystem::ProbeFolder(FolderHandle folder, const std::string& path) {
  int descriptor = -1;
  if (const int failure = OpenDirectory(folder, path, descriptor)) return failure;
  close(descriptor);
  return 0;
}

int PosixFileSystem::IsRegularFile(FileHandle handle, bool& regular) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return errno;
  regular = S_ISREG(status.st_mode);
  return 0;
}

int PosixFileSystem::Open(FolderHandle folder, const std::string& path, OpenMode mode,
                          FileHandle& handle) {
  const int flags = (mode == OpenMode::kReadOnly ? O_RDONLY : O_WRONLY | O_CREAT | O_EXCL) |
                    O_CLOEXEC | O_NONBLOCK;
  int descriptor = -1;
  if (const int failure = Repeated([&] {
        descriptor = openat(folder, path.c_str(), flags, kNewFileMode);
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
#if defined(__APPLE__)
  // fsync leaves the data in the drive's cache here; only this asks the
  // drive to write it. File systems that do not know it get fsync.
  if (Repeated([&] { return fcntl(handle, F_FULLFSYNC); }) == 0) return 0;
#endif
  const int failure = Repeated([&] { return fsync(handle); });
  return failure == EINVAL ? 0 : failure;
}

// Linux and macOS release the descriptor even when close is interrupted, so
// it is never repeated: that could close a descriptor opened meanwhile.
int PosixFileSystem::Close(FileHandle handle) {
  if (close(handle) == 0 || errno == EINTR) return 0;
  return errno;
}

int PosixFileSystem::RenameNoReplace(FolderHandle folder, const std::string& from,
                                     const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  const int failure = Repeated([&] {
    return syscall(SYS_renameat2, folder, from.c_str(), folder, to.c_str(), kRenameNoReplace);
  });
#elif defined(__APPLE__)
  const int failure =
      Repeated([&] { return renameatx_np(folder, from.c_str(), folder, to.c_str(), RENAME_EXCL); });
#else
  const int failure = ENOSYS;
#endif
  return RenameFlagRefused(failure) ? LinkThenRemove(folder, from, to) : failure;
}

int PosixFileSystem::Remove(FolderHandle folder, const std::string& path) {
  return Repeated([&] { return unlinkat(folder, path.c_str(), 0); });
}

// The folder itself is synced through its own descriptor.
int PosixFileSystem::SyncDirectory(FolderHandle folder, const std::string& directory) {
  if (directory == ".") return Sync(folder);
  int descriptor = -1;
  if (const int failure = OpenDirectory(folder, directory, descriptor)) return failure;
  const int failure = Sync(descriptor);
  close(descriptor);
  return failure;
}

int LinkThenRemove(FolderHandle folder, const std::string& from, const std::string& to) {
  if (const int failure =
          Repeated([&] { return linkat(folder, from.c_str(), folder, to.c_str(), 0); })) {
    return failure;
  }
  const int failure = Repeated([&] { return unlinkat(folder, from.c_str(), 0); });
  if (failure != 0) unlinkat(folder, to.c_str(), 0);
  return failure;
}

}  // namespace kelda::runtime
