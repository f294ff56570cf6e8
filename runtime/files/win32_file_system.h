// The file system of Windows, through the Win32 calls.
//
// Paths. The channels work with paths of the form "/<root>/<dir>/.../<name>",
// levels joined by "/". The root level is the drive ("C:") or, for a network
// share, the share's own name ("\\server\share"); neither can come from a
// name the program gives, because the name rules refuse the colon and a
// backslash never climbs a level. So the current directory C:\Work\Scenery
// reads "/C:/Work/Scenery", and "/C:/Work/Scenery/SCENERY.NEW" opens
// C:\Work\Scenery\SCENERY.NEW. A path without a drive or share ("/NAME", what
// is left when ".." climbs past the drive) is a path that is not found.
// The system is given the long form of every path (\\?\C:\..., or
// \\?\UNC\server\share\...), so that no path fails for being longer than
// the 260 characters of the short form; the program's paths have no "." or
// ".." levels left, which the long form would take as names.
//
// Folders. A folder is the current directory's path, taken when it is
// opened; a relative path is joined to it. Windows holds the current
// directory of a process open without letting anyone move or rename it, and
// the program never changes its own, so the path stays the folder's.
//
// Bytes of the names. Windows names are UTF-16; the program's names are bytes.
// They are converted as WTF-8: UTF-8, with a lone surrogate (which Windows
// names may hold) written as the three bytes it would have as a code point.
// So every name Windows gives turns into bytes and back into the same name, and
// the ASCII names of the program are the same bytes on both sides. Bytes that
// are no such sequence make a name that the system refuses (ERROR_INVALID_NAME,
// error 64).
//
// Devices. The names that Windows takes as devices in every directory (CON,
// PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, also with any extension, and
// CONIN$, CONOUT$, CLOCK$) are never opened: Open, RenameNoReplace and Remove
// refuse them as names the system refuses (error 64, "Dateiname falsch"). A
// handle that turns out to be no disk file is closed again and refused the
// same way, and a directory is refused with EISDIR: every file that Open
// gives is a regular one, as IsRegularFile answers by default.
//
// Letter case. The system's own lookup ignores the case of names already.
//
// New files. A file created new is the temporary file of a new file
// (channels.h): it is hidden and left out of the search index
// (FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) until
// RenameNoReplace gives it its name, and it is open with DELETE access,
// which keeps out any other program that would not share its deletion.
// Closing it leaves it open all the same: RenameNoReplace shows it and
// names it by its handle (FileRenameInfoEx, else FileRenameInfo, else
// MoveFileExW by its path where the system has neither), flushes it again
// and closes it; Remove, and every failure of the naming, marks the handle
// for deletion (made_files::MarkForDeletion) and closes it, so that no
// temporary file outlives a run that failed. Which of the two comes first
// is one state with the handlers of an ending (win32_made_files.h).
//
// Every call answers 0 or an errno-like value (win32_error.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

// The calls whose answers the file system turns into waits and outcomes,
// behind a seam so that tests can give any answer. Each answers
// ERROR_SUCCESS (0) or the Win32 error of the call.
class Win32FileCalls {
 public:
  virtual ~Win32FileCalls() = default;
  // FlushFileBuffers.
  virtual unsigned long Flush(void* handle) = 0;
  // Takes FILE_ATTRIBUTE_HIDDEN and FILE_ATTRIBUTE_NOT_CONTENT_INDEXED away
  // (FileBasicInfo).
  virtual unsigned long ShowByHandle(void* handle) = 0;
  // Gives the open file the Windows path `to`, never replacing:
  // FileRenameInfoEx when `extended`, else FileRenameInfo.
  virtual unsigned long RenameByHandle(void* handle, const wchar_t* to, bool extended) = 0;
  // FileDispositionInfoEx with POSIX semantics when `posix`, else
  // FileDispositionInfo.
  virtual unsigned long MarkForDeletion(void* handle, bool posix) = 0;
  // CloseHandle.
  virtual unsigned long Close(void* handle) = 0;
  // MoveFileExW, never replacing, returning once the move is on the disk.
  virtual unsigned long Move(const wchar_t* from, const wchar_t* to) = 0;
  // ShowByHandle by the path of a file.
  virtual unsigned long ShowFile(const wchar_t* path) = 0;
  // Sleep.
  virtual void Pause(unsigned long milliseconds) = 0;
  // An ending is pending (made_files::EndPending).
  virtual bool EndPending() = 0;
};

Win32FileCalls& SystemFileCalls() noexcept;

// Sharing: a file open for reading lets others read, write and remove it, as
// on POSIX; a file open for writing lets others read it and remove it, not
// write it. Handles are not inherited by other programs.
class Win32FileSystem final : public FileSystem {
 public:
  // How long a step of the naming is tried again while another program
  // holds the file: the first pause, and all pauses together (each twice the
  // one before); once an ending is pending, all pauses together stay within
  // the grace that the control handler gives the program.
  static constexpr unsigned long kFirstPauseMs = 10;
  static constexpr unsigned long kBlockedPausesMs = 5000;
  static constexpr unsigned long kPausesOnceEndingMs = 1000;

  explicit Win32FileSystem(Win32FileCalls& calls = SystemFileCalls()) noexcept : calls_(calls) {}
  // The files still being made are closed as they are.
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  int OpenCurrentFolder(FolderHandle& folder) override;
  int CloseFolder(FolderHandle folder) override;
  // C:\dir\file, C:file, \\server\share\file and \dir\file in their absolute
  // form (GetFullPathNameW); dir\file, dir/file, .\file and ..\dir\file from
  // the folder, "." and ".." folded.
  int NameAsGiven(const std::string& name, std::string& path) override;
  int ListDirectory(FolderHandle folder, const std::string& directory,
                    std::vector<std::string>& names) override;
  int Open(FolderHandle folder, const std::string& path, OpenMode mode,
           FileHandle& handle) override;
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override;
  int Write(FileHandle handle, const char* data, std::size_t size, std::size_t& count) override;
  // What was written through the handle (FlushFileBuffers). A drive that
  // cannot flush (ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED: some network
  // and virtual drives) has nothing to make durable: that counts as done.
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  // Never replaces a file of that name in any letter case (EEXIST then, and
  // both files stay as they are). The call returns once the rename is on
  // the disk. The file named is shown again (not hidden, indexed) first; a
  // file this file system made is given up when either step fails. A virus
  // scanner or the indexer often opens a file for a moment: a sharing
  // violation or a denied access is tried again after growing pauses, for
  // some seconds in all, before the step fails with it.
  int RenameNoReplace(FolderHandle folder, const std::string& from, const std::string& to) override;
  // A file still open somewhere goes when its last handle is closed; a file
  // being made is given up by its handle.
  int Remove(FolderHandle folder, const std::string& path) override;
  // Nothing to do: Windows offers no flush of a directory to a program
  // without the rights over the whole volume, and the rename has already
  // waited until its entry was on the disk.
  int SyncDirectory(FolderHandle folder, const std::string& directory) override;

  // The folders of a library: from the path's attributes, then, for a
  // directory, an open of it for listing, which follows a link and is
  // refused where the listing would be. Nothing there: no such file, no
  // such path or a name that no file can have.
  int ProbeFolder(FolderHandle folder, const std::string& path) override;

 private:
  // The program path of `path` in the folder (an absolute path as it is);
  // false for a relative path and a folder not open.
  bool InFolder(FolderHandle folder, const std::string& path, std::string& program_path);
  // The path of an open folder, or nullptr.
  std::string* FolderPath(FolderHandle folder);

  // A file made new, open until it is named or given up.
  struct Made {
    std::string path;
    void* handle;
    int slot;              // in made_files
    bool let_go = false;   // closed by the caller
    bool done = false;     // named or given up
  };

  // `step` again while another program holds the file, with pauses.
  unsigned long Retried(const std::function<unsigned long()>& step);
  std::vector<Made>::iterator MadeAt(const std::string& path);
  unsigned long Name(Made& made, const std::wstring& from, const std::wstring& to);
  unsigned long GiveUp(Made& made);
  unsigned long Finished(std::vector<Made>::iterator made, unsigned long failure);
  unsigned long CloseMade(std::vector<Made>::iterator made);
  unsigned long RenameByPath(const std::wstring& from, const std::wstring& to);

  Win32FileCalls& calls_;
  std::vector<std::string> folders_;  // by handle; empty once closed
  std::vector<Made> made_;
};

// The WTF-8 bytes of a Windows name or text (see "Bytes of the names").
std::string Wtf8Of(std::wstring_view wide);
// The program's form of a Windows path, with the names as WTF-8; a path of
// the form \\?\C:\... or \\?\UNC\server\share\... counts as its plain form.
std::string ProgramPathFor(std::wstring_view windows_path);
// The Windows path of a program path: 0 (ERROR_SUCCESS), ERROR_PATH_NOT_FOUND
// when it has no drive or share, ERROR_INVALID_NAME when its bytes are no
// WTF-8.
unsigned long WindowsPathFor(std::string_view program_path, std::wstring& windows_path);
// True for a name (the last level of a path) that Windows takes as a device.
bool IsDeviceName(std::string_view name);

}  // namespace kelda::runtime
