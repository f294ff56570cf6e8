// An in-memory file system for tests that can fail any call: the Nth call of a
// kind with an errno value, or a write that takes fewer bytes than it was
// given. Open handles keep their file when its name is moved or removed, as
// on POSIX. A folder stands for the directory that was current when it was
// opened.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/file_system.h"

namespace kelda::testing {

class MemoryFileSystem : public runtime::FileSystem {
 public:
  enum class Call {
    kOpenFolder,
    kListDirectory,
    kOpen,
    kRead,
    kWrite,
    kSync,
    kClose,
    kRename,
    kRemove,
    kSyncDirectory,
  };

  // Starts with the empty current directory "/work".
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Paths are absolute, or relative to the current directory.
  void AddFile(const std::string& path, std::string content);
  void AddDirectory(const std::string& path);
  // A file that cannot be opened for reading, a directory that cannot be
  // listed (EACCES).
  void DenyReading(const std::string& path);
  void SetCurrentDirectory(const std::string& path);

  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  // The absolute paths of every file and directory but "/", sorted.
  std::vector<std::string> Paths() const;
  // Whether everything written to the file has been made durable since.
  bool IsDurable(const std::string& path) const;

  // The `nth` call (counted from 1) of `call` fails with `error`.
  void FailCall(Call call, int nth, int error);
  // The `nth` write takes only `accepted` bytes (and reports no error).
  void ShortenWrite(int nth, std::size_t accepted);
  // Runs `action` just before the `nth` call of `call` is served, as another
  // program may act in between.
  void BeforeCall(Call call, int nth, std::function<void()> action);

  // How many calls of a kind were made, failed ones included.
  int calls(Call call) const;
  // Every call in the order made, failed ones included.
  const std::vector<Call>& history() const;
  // The bytes each successful write call handed over, in order.
  const std::vector<std::string>& transfers() const;
  int open_handles() const;
  int open_folders() const;

  int OpenCurrentFolder(runtime::FolderHandle& folder) override;
  int CloseFolder(runtime::FolderHandle folder) override;
  int ListDirectory(runtime::FolderHandle folder, const std::string& directory,
                    std::vector<std::string>& names) override;
  int Open(runtime::FolderHandle folder, const std::string& path, runtime::OpenMode mode,
           runtime::FileHandle& handle) override;
  int Read(runtime::FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override;
  int Write(runtime::FileHandle handle, const char* data, std::size_t size,
            std::size_t& count) override;
  int Sync(runtime::FileHandle handle) override;
  int Close(runtime::FileHandle handle) override;
  int RenameNoReplace(runtime::FolderHandle folder, const std::string& from,
                      const std::string& to) override;
  int Remove(runtime::FolderHandle folder, const std::string& path) override;
  int SyncDirectory(runtime::FolderHandle folder, const std::string& directory) override;
  int ProbeFolder(runtime::FolderHandle folder, const std::string& path) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ProbeFolder through the listings of `files`: of the folder and, when that
// fails with ENOTDIR, of its parent.
int ProbeByListing(runtime::FileSystem& files, runtime::FolderHandle folder,
                   const std::string& path);

}  // namespace kelda::testing
