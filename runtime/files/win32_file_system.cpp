#include "runtime/files/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>

#include "runtime/base/utf8.h"
#include "runtime/base/win32_error.h"
#include "runtime/base/win32_made_files.h"
#include "runtime/base/win32_units.h"
#include "runtime/files/file_name.h"

namespace kelda::runtime {
namespace {

// Windows gives every kernel handle a value whose lower 32 bits are all that
// count (that is what lets 32- and 64-bit programs share handles), so a
// handle travels through the seam's int and is sign-extended back.
FileHandle ToFileHandle(HANDLE handle) {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE ToWindowsHandle(FileHandle handle) {
  // The step through the signed intptr_t copies the sign bit upwards: -1 becomes all ones in 64
  // bits again, which is INVALID_HANDLE_VALUE.
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

// 0 for ERROR_SUCCESS.
int Refusal(DWORD win32_error) {
  return win32_error == ERROR_SUCCESS ? 0 : ErrnoForWin32Error(win32_error);
}

// To be called straight after the call that failed, since a later API call may overwrite the
// thread's last error.
int LastRefusal() {
  return Refusal(GetLastError());
}

// --- WTF-8 -------------------------------------------------------------

// False for bytes that are no WTF-8: a stray or missing continuation byte,
// a sequence longer than it must be, a value past the last code point.
bool AppendWide(std::wstring& wide, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::optional<utf8::Decoded> decoded = utf8::DecodeFirst(bytes);
    if (!decoded) return false;
    AppendUtf16(decoded->code_point, wide);
    bytes.remove_prefix(decoded->length);
  }
  return true;
}

// --- Paths -------------------------------------------------------------

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root of a Windows path: "C:", "\\server\share", or 0.
std::size_t RootLength(std::wstring_view path) {
  if (path.size() >= 2 && path[1] == L':') return 2;
  if (path.substr(0, kUncPrefix.size()) != kUncPrefix) return 0;
  std::size_t end = kUncPrefix.size();
  for (int part = 0; part < 2; ++part) {
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Steps over the one separator between server and share. For \\server\share\dir the result is
    // 14, the place of the backslash before "dir".
    if (part == 0 && end < path.size()) ++end;
  }
  return end;
}

// "C:" or "\\server\share", as the root level of a program path.
bool IsRootLevel(std::string_view level) {
  if (level.size() == 2 && IsDriveLetter(level[0]) && level[1] == ':') return true;
  if (level.substr(0, 2) != "\\\\") return false;
  const std::size_t separator = level.find('\\', 2);
  return separator != std::string_view::npos && separator > 2 && separator + 1 < level.size();
}

// The Windows path of a file the program names, a device name refused.
DWORD FilePathFor(std::string_view path, std::wstring& wide) {
  if (IsDeviceName(path.substr(path.rfind('/') + 1))) return ERROR_INVALID_NAME;
  return WindowsPathFor(path, wide);
}

// A new file, until it gets its name.
constexpr DWORD kNewFileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// FILE_SHARE_DELETE lets others rename or delete the file while it is open. While it is being
// written, nobody else may open it for writing.
constexpr DWORD kShareWhileReading = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kShareWhileWriting = FILE_SHARE_READ | FILE_SHARE_DELETE;

// 0 for a handle of a file on a disk.
DWORD RefuseOtherThanDiskFile(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK) return ERROR_SUCCESS;
  // FILE_TYPE_UNKNOWN is the answer both for a type the system does not know and for a failed
  // call; only the last error tells them apart.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return GetLastError();
  return ERROR_INVALID_NAME;
}

// The layout that SetFileInformationByHandle takes for FileRenameInfo and
// FileRenameInfoEx (the class added with Windows 10), declared here for the
// headers that lack the latter; flags of 0 replace nothing in either.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

struct RenameInfo {
  union {
    BOOLEAN replace_if_exists;
    DWORD flags;
  };
  HANDLE root_directory;
  DWORD file_name_length;  // in bytes, without the closing zero
  WCHAR file_name[1];
};

// The attributes without those of a new file; FILE_ATTRIBUTE_NORMAL when
// nothing is left, 0 when there is nothing to take away.
DWORD ShownAttributes(DWORD attributes) {
  if ((attributes & kNewFileAttributes) == 0) return 0;
  const DWORD shown = attributes & ~kNewFileAttributes;
  return shown == 0 ? FILE_ATTRIBUTE_NORMAL : shown;
}

class SystemCalls final : public Win32FileCalls {
 public:
  unsigned long Flush(void* handle) override {
    return FlushFileBuffers(handle) ? ERROR_SUCCESS : GetLastError();
  }
  unsigned long ShowByHandle(void* handle) override {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
      return GetLastError();
    }
    const DWORD shown = ShownAttributes(info.FileAttributes);
    if (shown == 0) return ERROR_SUCCESS;
    FILE_BASIC_INFO change{};  // times of 0 stay as they are
    change.FileAttributes = shown;
    return SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)
               ? ERROR_SUCCESS
               : GetLastError();
  }
  unsigned long RenameByHandle(void* handle, const wchar_t* to, bool extended) override {
    const std::size_t bytes = std::wcslen(to) * sizeof(wchar_t);
    std::vector<std::max_align_t> buffer(
        (offsetof(RenameInfo, file_name) + bytes + sizeof(wchar_t)) / sizeof(std::max_align_t) + 1);
    auto* const info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->flags = 0;
    info->root_directory = nullptr;
    info->file_name_length = static_cast<DWORD>(bytes);
    std::memcpy(info->file_name, to, bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(handle, extended ? kRenameInfoEx : FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size() * sizeof buffer[0]))
               ? ERROR_SUCCESS
               : GetLastError();
  }
  unsigned long MarkForDeletion(void* handle, bool posix) override {
    return made_files::MarkForDeletion(handle, posix);
  }
  unsigned long Close(void* handle) override {
    return CloseHandle(handle) ? ERROR_SUCCESS : GetLastError();
  }
  unsigned long Move(const wchar_t* from, const wchar_t* to) override {
    return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS : GetLastError();
  }
  unsigned long ShowFile(const wchar_t* path) override {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    // A file system that keeps neither attribute has nothing to take away.
    const DWORD shown = ShownAttributes(attributes);
    if (shown == 0) return ERROR_SUCCESS;
    return SetFileAttributesW(path, shown) ? ERROR_SUCCESS : GetLastError();
  }
  void Pause(unsigned long milliseconds) override { Sleep(milliseconds); }
  bool EndPending() override { return made_files::EndPending(); }
};

// Another program has the file open for a moment.
bool HeldByAnother(DWORD failure) {
  // A lasting lack of rights also answers ERROR_ACCESS_DENIED, so whoever retries on this must set
  // a limit.
  return failure == ERROR_SHARING_VIOLATION || failure == ERROR_ACCESS_DENIED;
}

// A search handle must be given back with FindClose; CloseHandle is not meant for it.
struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};

}  // namespace

std::string Wtf8Of(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t point = static_cast<char16_t>(wide[i]);
    if (IsHighSurrogate(point) && i + 1 < wide.size() &&
        IsLowSurrogate(static_cast<char16_t>(wide[i + 1]))) {
      const char32_t low = static_cast<char16_t>(wide[++i]);
      point = 0x10000 + ((point - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
    }
    utf8::Append(point, bytes);
  }
  return bytes;
}

std::string ProgramPathFor(std::wstring_view windows_path) {
  std::wstring plain;
  if (windows_path.substr(0, kLongUncPrefix.size()) == kLongUncPrefix) {
    plain = std::wstring(kUncPrefix) + std::wstring(windows_path.substr(kLongUncPrefix.size()));
  } else if (windows_path.substr(0, kLongPrefix.size()) == kLongPrefix) {
    plain = windows_path.substr(kLongPrefix.size());
  } else {
    plain = windows_path;
  }
  const std::wstring_view path = plain;
  const std::size_t root_length = RootLength(path);
  std::wstring root(path.substr(0, root_length));
  std::replace(root.begin(), root.end(), L'/', L'\\');
  std::string program_path;
  if (!root.empty()) program_path = "/" + Wtf8Of(root);
  std::size_t start = root_length;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) program_path += "/" + Wtf8Of(path.substr(start, end - start));
    start = end + 1;
  }
  return program_path.empty() ? "/" : program_path;
}

unsigned long WindowsPathFor(std::string_view program_path, std::wstring& windows_path) {
  std::vector<std::string_view> levels = PathLevels(program_path);
  std::erase(levels, std::string_view());
  if (levels.empty() || !IsRootLevel(levels.front())) return ERROR_PATH_NOT_FOUND;
  // The long form: \\?\ before the drive, \\?\UNC\ in the place of the
  // two backslashes of a share.
  const bool share = levels.front().starts_with("\\\\");
  std::wstring path(share ? kLongUncPrefix : kLongPrefix);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i > 0 && path.back() != L'\\') path += L'\\';
    const std::string_view level = i == 0 && share ? levels[0].substr(2) : levels[i];
    if (!AppendWide(path, level)) return ERROR_INVALID_NAME;
  }
  // The root alone is the drive's or the share's top directory.
  if (levels.size() == 1) path += L'\\';
  windows_path = std::move(path);
  return ERROR_SUCCESS;
}

bool IsDeviceName(std::string_view name) {
  std::string base = AsciiUpperCase(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  constexpr std::array<std::string_view, 7> kDevices = {"CON",    "PRN",     "AUX",   "NUL",
                                                        "CONIN$", "CONOUT$", "CLOCK$"};
  if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
  if (base.size() < 4) return false;
  const std::string_view port = std::string_view(base).substr(0, 3);
  if (port != "COM" && port != "LPT") return false;
  const std::string_view number = std::string_view(base).substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // The superscript digits one to three, in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

namespace {

// The program path of the Windows path that `get` writes into a buffer of
// the size it asks for (the answer to a size of 0); asked again when the
// path has grown meanwhile (the current directory changed to a longer one).
int ProgramPathOf(const std::function<DWORD(DWORD, wchar_t*)>& get, std::string& path) {
  DWORD size = get(0, nullptr);
  for (;;) {
    if (size == 0) return LastRefusal();
    std::wstring buffer(size, L'\0');
    const DWORD length = get(size, buffer.data());
    if (length == 0) return LastRefusal();
    if (length < size) {
      buffer.resize(length);
      path = ProgramPathFor(buffer);
      return 0;
    }
    size = length;
  }
}

DWORD Flushed(Win32FileCalls& calls, HANDLE handle) {
  const DWORD failure = calls.Flush(handle);
  return failure == ERROR_INVALID_FUNCTION || failure == ERROR_NOT_SUPPORTED ? ERROR_SUCCESS
                                                                             : failure;
}

// The relative `path` joined to the program path `base`, with "." and ".."
// folded away (never above the root level).
std::string Joined(const std::string& base, const std::string& path) {
  std::vector<std::string> levels;
  for (const std::string& whole : {base, path}) {
    for (const std::string_view level : PathLevels(whole)) {
      if (level == "..") {
        if (levels.size() > 1) levels.pop_back();
      } else if (!level.empty() && level != ".") {
        levels.emplace_back(level);
      }
    }
  }
  std::string joined;
  for (const std::string& level : levels) joined += "/" + level;
  return joined.empty() ? "/" : joined;
}

}  // namespace

bool Win32FileSystem::InFolder(FolderHandle folder, const std::string& path,
                               std::string& program_path) {
  if (!path.empty() && path.front() == '/') {
    program_path = path;
    return true;
  }
  const std::string* const base = FolderPath(folder);
  if (base != nullptr) program_path = Joined(*base, path);
  return base != nullptr;
}

std::string* Win32FileSystem::FolderPath(FolderHandle folder) {
  const auto at = static_cast<std::size_t>(folder);
  return folder < 0 || at >= folders_.size() || folders_[at].empty() ? nullptr : &folders_[at];
}

int Win32FileSystem::NameAsGiven(const std::string& name, std::string& path) {
  const bool rooted =
      (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':') || name.starts_with('\\');
  if (!rooted) {
    // Found from the folder, which folds "." and ".." (InFolder); the
    // backslash separates levels as the slash does.
    path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return 0;
  }
  std::wstring wide;
  if (!AppendWide(wide, name)) return Refusal(ERROR_INVALID_NAME);
  return ProgramPathOf(
      [&](DWORD size, wchar_t* buffer) {
        return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
      },
      path);
}

int Win32FileSystem::OpenCurrentFolder(FolderHandle& folder) {
  std::string path;
  const auto current = [](DWORD size, wchar_t* buffer) {
    return GetCurrentDirectoryW(size, buffer);
  };
  if (const int failure = ProgramPathOf(current, path)) return failure;
  folders_.push_back(path);
  folder = static_cast<FolderHandle>(folders_.size() - 1);
  return 0;
}

int Win32FileSystem::CloseFolder(FolderHandle folder) {
  std::string* const path = FolderPath(folder);
  if (path == nullptr) return Refusal(ERROR_INVALID_HANDLE);
  path->clear();
  return 0;
}

int Win32FileSystem::ListDirectory(FolderHandle in, const std::string& path,
                                   std::vector<std::string>& names) {
  std::string directory;
  if (!InFolder(in, path, directory)) return Refusal(ERROR_INVALID_HANDLE);
  std::wstring folder;
  if (const DWORD refusal = WindowsPathFor(directory, folder)) return Refusal(refusal);
  std::wstring pattern = folder;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  names.clear();
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    // The systems differ in what they answer for a file that is no
    // directory; its attributes tell.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Refusal(failure);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Refusal(ERROR_DIRECTORY);
    // A directory without any entry, not even "." (the top of a drive).
    return failure == ERROR_FILE_NOT_FOUND ? 0 : Refusal(failure);
  }
  const std::unique_ptr<void, FindCloser> listing(first);
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(Wtf8Of(name));
  } while (FindNextFileW(first, &entry));
  const DWORD failure = GetLastError();
  return failure == ERROR_NO_MORE_FILES ? 0 : Refusal(failure);
}

int Win32FileSystem::Open(FolderHandle folder, const std::string& name, OpenMode mode,
                          FileHandle& handle) {
  std::string path;
  if (!InFolder(folder, name, path)) return Refusal(ERROR_INVALID_HANDLE);
  std::wstring wide;
  if (const DWORD refusal = FilePathFor(path, wide)) return Refusal(refusal);
  // A new file's own DELETE access keeps out every later opener that does
  // not share the deletion (a scanner, an indexer, a backup agent), so that
  // the file can be renamed and given up by its handle whoever else reads it.
  const HANDLE file =
      mode == OpenMode::kReadOnly
          ? CreateFileW(wide.c_str(), GENERIC_READ, kShareWhileReading, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)
          : CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                        kShareWhileWriting, nullptr, CREATE_NEW, kNewFileAttributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    // The system answers a directory opened as a file with access denied.
    if (failure == ERROR_ACCESS_DENIED && mode == OpenMode::kReadOnly) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
      }
    }
    return Refusal(failure);
  }
  if (const DWORD refusal = RefuseOtherThanDiskFile(file)) {
    CloseHandle(file);
    return Refusal(refusal);
  }
  if (mode == OpenMode::kCreateNew) {
    made_.push_back(Made{path, file, made_files::Hold(file)});
  }
  handle = ToFileHandle(file);
  return 0;
}

int Win32FileSystem::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) {
  DWORD taken = 0;
  if (!ReadFile(ToWindowsHandle(handle), buffer, TransferSize(size), &taken, nullptr)) {
    const DWORD failure = GetLastError();
    // The other end of a pipe is gone: the data has ended.
    if (failure != ERROR_HANDLE_EOF && failure != ERROR_BROKEN_PIPE) return Refusal(failure);
    taken = 0;
  }
  // A count of 0 together with the answer 0 is how the end of the data is told.
  count = taken;
  return 0;
}

int Win32FileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                           std::size_t& count) {
  DWORD written = 0;
  if (!WriteFile(ToWindowsHandle(handle), data, TransferSize(size), &written, nullptr)) {
    return LastRefusal();
  }
  count = written;
  return 0;
}

int Win32FileSystem::Close(FileHandle handle) {
  const HANDLE file = ToWindowsHandle(handle);
  const auto made = std::find_if(made_.begin(), made_.end(),
                                 [&](const Made& m) { return m.handle == file && !m.let_go; });
  if (made == made_.end()) return CloseHandle(file) ? 0 : LastRefusal();
  // A file being made stays open until it has its name or is given up.
  if (!made->done) {
    made->let_go = true;
    return 0;
  }
  return Refusal(CloseMade(made));
}

Win32FileCalls& SystemFileCalls() noexcept {
  // Made at the first call and shared by all callers; the language makes that first construction
  // happen once even with several threads.
  static SystemCalls calls;
  return calls;
}

int Win32FileSystem::Sync(FileHandle handle) {
  return Refusal(Flushed(calls_, ToWindowsHandle(handle)));
}

unsigned long Win32FileSystem::Retried(const std::function<unsigned long()>& step) {
  DWORD failure = step();
  unsigned long paused = 0;
  for (unsigned long pause = kFirstPauseMs; HeldByAnother(failure); pause *= 2) {
    const unsigned long limit = calls_.EndPending() ? kPausesOnceEndingMs : kBlockedPausesMs;
    if (paused >= limit) break;
    const unsigned long this_pause = std::min(pause, limit - paused);
    calls_.Pause(this_pause);
    paused += this_pause;
    failure = step();
  }
  return failure;
}

std::vector<Win32FileSystem::Made>::iterator Win32FileSystem::MadeAt(const std::string& path) {
  return std::find_if(made_.begin(), made_.end(),
                      [&](const Made& m) { return m.path == path && !m.done; });
}

unsigned long Win32FileSystem::GiveUp(Made& made) {
  const DWORD failure = made_files::GiveUp(made.slot, [&] {
    const DWORD posix = calls_.MarkForDeletion(made.handle, true);
    return made_files::LacksTheCall(posix) ? calls_.MarkForDeletion(made.handle, false) : posix;
  });
  if (failure == ERROR_SUCCESS) made.done = true;
  return failure;
}

// A file that the caller has closed already is closed once named or given up.
unsigned long Win32FileSystem::Finished(std::vector<Made>::iterator made, unsigned long failure) {
  if (!made->let_go) return failure;
  const DWORD closing = CloseMade(made);
  return failure == ERROR_SUCCESS ? closing : failure;
}

unsigned long Win32FileSystem::CloseMade(std::vector<Made>::iterator made) {
  made_files::Release(made->slot);
  const DWORD failure = calls_.Close(made->handle);
  made_.erase(made);
  return failure;
}

unsigned long Win32FileSystem::Name(Made& made, const std::wstring& from, const std::wstring& to) {
  const auto held = [&](auto call, bool names) {
    return Retried([&] { return made_files::WhileHeld(made.slot, names, call); });
  };
  if (const DWORD shown = held([&] { return calls_.ShowByHandle(made.handle); }, false)) {
    return shown;
  }
  DWORD failure = held([&] { return calls_.RenameByHandle(made.handle, to.c_str(), true); }, true);
  if (made_files::LacksTheCall(failure)) {
    failure = held([&] { return calls_.RenameByHandle(made.handle, to.c_str(), false); }, true);
  }
  if (made_files::LacksTheCall(failure)) {
    failure = held([&] { return calls_.Move(from.c_str(), to.c_str()); }, true);
  }
  return failure;
}

int Win32FileSystem::RenameNoReplace(FolderHandle folder, const std::string& from_name,
                                     const std::string& to_name) {
  std::string from;
  std::string to;
  if (!InFolder(folder, from_name, from) || !InFolder(folder, to_name, to)) {
    return Refusal(ERROR_INVALID_HANDLE);
  }
  std::wstring wide_from;
  std::wstring wide_to;
  const auto made = MadeAt(from);
  DWORD refusal = FilePathFor(from, wide_from);
  if (refusal == ERROR_SUCCESS) refusal = FilePathFor(to, wide_to);
  if (made == made_.end()) {
    if (refusal != ERROR_SUCCESS) return Refusal(refusal);
    return Refusal(RenameByPath(wide_from, wide_to));
  }
  if (refusal == ERROR_SUCCESS) refusal = Name(*made, wide_from, wide_to);
  if (refusal == ERROR_SUCCESS) {
    made->done = true;
    refusal = Flushed(calls_, made->handle);
  } else {
    GiveUp(*made);
  }
  return Refusal(Finished(made, refusal));
}

// A file that this file system did not make: shown under its temporary
// name, so that the move is the one step that makes the new file.
unsigned long Win32FileSystem::RenameByPath(const std::wstring& from, const std::wstring& to) {
  if (const DWORD shown = calls_.ShowFile(from.c_str())) return shown;
  return Retried([&] { return calls_.Move(from.c_str(), to.c_str()); });
}

int Win32FileSystem::Remove(FolderHandle folder, const std::string& name) {
  std::string path;
  if (!InFolder(folder, name, path)) return Refusal(ERROR_INVALID_HANDLE);
  const auto made = MadeAt(path);
  if (made != made_.end()) {
    return Refusal(Finished(made, GiveUp(*made)));
  }
  std::wstring wide;
  if (const DWORD refusal = FilePathFor(path, wide)) return Refusal(refusal);
  return DeleteFileW(wide.c_str()) ? 0 : LastRefusal();
}

Win32FileSystem::~Win32FileSystem() {
  while (!made_.empty()) CloseMade(made_.begin());
}

// Succeeds without looking at its arguments; a rename reaches the disk through the write-through
// flag of the move itself.
int Win32FileSystem::SyncDirectory(FolderHandle, const std::string&) {
  return 0;
}

// --- The folders of a library ----------------------------------------------

namespace {

// A folder's probe: a missing path on the way, like a name that no file can
// have, is the folder that is not there.
int ProbeRefusal(DWORD failure) {
  const bool nothing_there = failure == ERROR_PATH_NOT_FOUND || failure == ERROR_INVALID_NAME ||
                             failure == ERROR_BAD_PATHNAME;
  return Refusal(nothing_there ? ERROR_FILE_NOT_FOUND : failure);
}

}  // namespace

int Win32FileSystem::ProbeFolder(FolderHandle in, const std::string& path) {
  std::string directory;
  if (!InFolder(in, path, directory)) return Refusal(ERROR_INVALID_HANDLE);
  std::wstring folder;
  if (const DWORD refusal = WindowsPathFor(directory, folder)) return ProbeRefusal(refusal);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ProbeRefusal(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Refusal(ERROR_DIRECTORY);
  const HANDLE opened = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, kShareWhileReading,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return ProbeRefusal(GetLastError());
  CloseHandle(opened);
  return 0;
}

}  // namespace kelda::runtime
