// The thin seam between the channels and the operating system's files.
// Every call answers with 0 or an errno value; the channels turn errno values
// into error numbers (os_error.h). The POSIX form is posix_file_system.h; tests
// use an in-memory double that can fail any call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelda::runtime {

using FileHandle = int;

enum class OpenMode {
  kReadOnly,   // an existing file; a directory is refused with EISDIR
  kWriteOnly,  // an existing file, its content kept
  kCreate,     // a new file of length zero (an existing one is cut), write-only
  kCreateNew,  // a new file of length zero, write-only; EEXIST when the name exists
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current directory as an absolute path.
  virtual int CurrentDirectory(std::string& path) = 0;
  // The entry names of `directory`, without "." and "..".
  virtual int ListDirectory(const std::string& directory, std::vector<std::string>& names) = 0;
  virtual int Open(const std::string& path, OpenMode mode, FileHandle& handle) = 0;
  // Reads up to `size` bytes; `count` 0 means the end of the file.
  virtual int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) = 0;
  // Writes up to `size` bytes; `count` tells how many the system took.
  virtual int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) = 0;
  // Cuts the file at the current position (a write of zero bytes).
  virtual int TruncateHere(FileHandle handle) = 0;
  // Closes the handle; it is gone afterwards even when this fails.
  virtual int Close(FileHandle handle) = 0;
};

}  // namespace kelda::runtime
