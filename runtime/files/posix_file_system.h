// The file system of the operating system, through POSIX calls.
#pragma once

#include "runtime/files/file_system.h"

namespace kelda::runtime {

// Interrupted calls are repeated, except a close. Handles are not inherited by
// other programs, and opening never waits for the other end of a FIFO.
class PosixFileSystem final : public FileSystem {
 public:
  int CurrentDirectory(std::string& path) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>& names) override;
  int Open(const std::string& path, OpenMode mode, FileHandle& handle) override;
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override;
  int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) override;
  int TruncateHere(FileHandle handle) override;
  int Close(FileHandle handle) override;
};

}  // namespace kelda::runtime
