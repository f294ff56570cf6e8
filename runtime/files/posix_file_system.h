// The file system of the operating system, through POSIX calls.
#pragma once

#include <string>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

// An interrupted close has released its handle all the same and is taken as
// done. A read answers EINTR when a signal interrupted it or woke it through
// `wake_fd` (the signal handlers' wake-up pipe, -1 for none), so that a read
// of a FIFO whose writer stays silent ends as soon as a signal asks the
// program to act. Handles are not inherited by other programs, and opening
// never waits for the other end of a FIFO: the first read waits for its
// writer, and a signal that asks the program to act ends that wait as any
// other. A folder is a descriptor of the directory, and every call on a name
// goes through it (openat, unlinkat, fdopendir ...): no path of the folder
// itself is ever built, so neither a move nor PATH_MAX matters.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(int wake_fd = -1) noexcept : wake_fd_(wake_fd) {}

  int OpenCurrentFolder(FolderHandle& folder) override;
  int CloseFolder(FolderHandle folder) override;
  int ListDirectory(FolderHandle folder, const std::string& directory,
                    std::vector<std::string>& names) override;
  // Opens the folder and lets it go: a folder that cannot be read does not
  // open.
  int ProbeFolder(FolderHandle folder, const std::string& path) override;
  int Open(FolderHandle folder, const std::string& path, OpenMode mode,
           FileHandle& handle) override;
  int IsRegularFile(FileHandle handle, bool& regular) override;
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override;
  int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) override;
  // A file system that has no way to make data durable (fsync answers
  // EINVAL) has nothing to do.
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  // renameat2 with RENAME_NOREPLACE on Linux, renameatx_np with RENAME_EXCL
  // on macOS; where the system or the file system has no such rename, a link
  // under the new name and the removal of the old one.
  int RenameNoReplace(FolderHandle folder, const std::string& from, const std::string& to) override;
  int Remove(FolderHandle folder, const std::string& path) override;
  int SyncDirectory(FolderHandle folder, const std::string& directory) override;

 private:
  int wake_fd_;
};

// The rename without replacing by a second name and the removal of the
// first, for file systems that refuse the rename's flag. When the first name
// cannot be removed, the second is taken back, so that the file has one name
// or the other.
int LinkThenRemove(FolderHandle folder, const std::string& from, const std::string& to);

}  // namespace kelda::runtime
