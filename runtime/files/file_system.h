// The thin seam between the channels and the operating system's files.
// Every call answers with 0 or an errno value; the channels turn errno values
// into error numbers (os_error.h). An interrupted call is repeated by the
// adapter, all but Read: it answers EINTR, and the reader, which knows what
// a signal may ask of it, decides whether to read again. The POSIX form is
// posix_file_system.h; tests use an in-memory double that can fail any call.
//
// Names are taken in a folder held open (FolderHandle): a path that does not
// begin with "/" is found from that folder, wherever it has been moved or
// renamed meanwhile and however deep it lies; "." is the folder itself. An
// absolute path is taken as it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelda::runtime {

using FileHandle = int;
using FolderHandle = int;

enum class OpenMode {
  kReadOnly,   // an existing file; a directory is refused with EISDIR
  kCreateNew,  // a new file of length zero, write-only, with the mode a new file gets
               // (0666 less the umask); EEXIST when the name exists in any form
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Holds the current directory open as a folder for the names to come.
  virtual int OpenCurrentFolder(FolderHandle& folder) = 0;
  // Lets the folder go; its handle is gone afterwards even when this fails.
  virtual int CloseFolder(FolderHandle folder) = 0;
  // The path by which a file is opened that a user names (on the command
  // line): the name itself, found from the folder when it does not begin
  // with "/". Windows gives a name with a drive or a share its absolute form.
  virtual int NameAsGiven(const std::string& name, std::string& path) {
    path = name;
    return 0;
  }
  // The entry names of `directory`, without "." and "..".
  virtual int ListDirectory(FolderHandle folder, const std::string& directory,
                            std::vector<std::string>& names) = 0;
  // Whether `path` is a folder that can be read: 0; ENOTDIR for something
  // else in its place; ENOENT for nothing there (a link that leads nowhere
  // too); otherwise why it cannot be read.
  virtual int ProbeFolder(FolderHandle folder, const std::string& path) = 0;
  virtual int Open(FolderHandle folder, const std::string& path, OpenMode mode,
                   FileHandle& handle) = 0;
  // Whether the open file is a regular file, not a pipe or a device. By
  // default every file is.
  virtual int IsRegularFile(FileHandle handle, bool& regular) {
    (void)handle;
    regular = true;
    return 0;
  }
  // Reads up to `size` bytes; `count` 0 means the end of the file. EINTR
  // when a signal interrupted the read or the wait for bytes.
  virtual int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) = 0;
  // Writes up to `size` bytes; `count` tells how many the system took.
  virtual int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) = 0;
  // Makes what the file was given durable: it survives a crash of the
  // system from here on.
  virtual int Sync(FileHandle handle) = 0;
  // Closes the handle; it is gone afterwards even when this fails.
  virtual int Close(FileHandle handle) = 0;
  // Gives the file `from` the name `to` in the same directory, in one step
  // and without replacing anything: EEXIST when `to` exists, and then both
  // stay as they are.
  virtual int RenameNoReplace(FolderHandle folder, const std::string& from,
                              const std::string& to) = 0;
  // Removes the name of a file.
  virtual int Remove(FolderHandle folder, const std::string& path) = 0;
  // Makes the entries of a directory durable (a name just given or removed).
  virtual int SyncDirectory(FolderHandle folder, const std::string& directory) = 0;
};

}  // namespace kelda::runtime
