#include "runtime/files/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

using testing::ErrorOf;

namespace fs = std::filesystem;

// --- Paths and names, without the file system ------------------------------

TEST(Win32PathTest, WindowsPathsReadAsProgramPaths) {
  const struct {
    std::wstring_view windows;
    std::string_view program;
  } cases[] = {
      {L"C:\\Work\\Scenery", "/C:/Work/Scenery"},
      {L"C:\\Work\\Scenery\\", "/C:/Work/Scenery"},
      {L"C:\\", "/C:"},
      {L"d:/mixed\\slashes", "/d:/mixed/slashes"},
      {L"\\\\?\\C:\\Long\\Form", "/C:/Long/Form"},
      {L"\\\\server\\share\\dir", "/\\\\server\\share/dir"},
      {L"\\\\server\\share", "/\\\\server\\share"},
      {L"\\\\?\\UNC\\server\\share\\dir", "/\\\\server\\share/dir"},
      {L"C:\\J\u00fcrgen\\\u6587", "/C:/J\xC3\xBCrgen/\xE6\x96\x87"},
      {L"C:\\\U0001F600", "/C:/\xF0\x9F\x98\x80"},
      // A lone surrogate, which Windows names may hold, as its three bytes.
      {std::wstring_view(L"C:\\a\xD800z", 6), "/C:/a\xED\xA0\x80z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramPathFor(c.windows), c.program);
  }
}

TEST(Win32PathTest, ProgramPathsGiveTheWindowsPathsBack) {
  const struct {
    std::string_view program;
    std::wstring_view windows;
  } cases[] = {
      {"/C:/Work/Scenery/SCENERY.NEW", L"C:\\Work\\Scenery\\SCENERY.NEW"},
      {"/C:", L"C:\\"},
      {"/C:/", L"C:\\"},
      {"/\\\\server\\share/dir/F", L"\\\\server\\share\\dir\\F"},
      {"/\\\\server\\share", L"\\\\server\\share\\"},
      {"/C:/J\xC3\xBCrgen/\xF0\x9F\x98\x80", L"C:\\J\u00fcrgen\\\U0001F600"},
      {"/C:/a\xED\xA0\x80z", std::wstring_view(L"C:\\a\xD800z", 6)},
  };
  for (const auto& c : cases) {
    std::wstring windows;
    ASSERT_EQ(WindowsPathFor(c.program, windows), 0u) << c.program;
    EXPECT_EQ(windows, c.windows) << c.program;
  }
}

TEST(Win32PathTest, RefusesAPathWithoutRootAndBytesThatAreNoWtf8) {
  const std::string_view without_root[] = {"/", "", "/SCENERY.NEW", "/Work/F", "/\\\\server/F"};
  for (std::string_view path : without_root) {
    std::wstring windows;
    EXPECT_EQ(WindowsPathFor(path, windows), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND))
        << path;
  }
  const std::string_view not_wtf8[] = {
      "/C:/\x84",              // a code page 850 byte alone
      "/C:/\xC3",              // a sequence cut short
      "/C:/\xC0\xAF",          // a sequence longer than it must be
      "/C:/\xF4\x90\x80\x80",  // past the last code point
      "/C:/\xBF",              // a continuation byte alone
  };
  for (std::string_view path : not_wtf8) {
    std::wstring windows;
    EXPECT_EQ(WindowsPathFor(path, windows), static_cast<unsigned long>(ERROR_INVALID_NAME));
  }
}

TEST(Win32PathTest, TellsTheDeviceNames) {
  const std::string_view devices[] = {
      "CON",      "con",    "Con.txt", "NUL",         "nul.cfg",      "PRN",
      "AUX.NEW",  "COM1",   "com9.x",  "COM0",        "LPT1",         "lpt9.SCENERY.NEW",
      "CON .TXT", "CONIN$", "CONOUT$", "COM\xC2\xB9", "LPT\xC2\xB3.a"};
  for (std::string_view name : devices) EXPECT_TRUE(IsDeviceName(name)) << name;
  const std::string_view files[] = {"SCENERY.NEW", "CONSOLE", "COM10", "NULL", "XCON", ".CON",
                                    "COM",         "LPT",     "COMA",  "AUX1", "CO"};
  for (std::string_view name : files) EXPECT_FALSE(IsDeviceName(name)) << name;
}

// --- The file system of a real directory -----------------------------------

// Absolute paths need no folder.
constexpr FolderHandle kAnyFolder = -1;

class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    directory =
        fs::temp_directory_path() /
        ("kelda-files-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    fs::remove_all(directory);
    ASSERT_TRUE(fs::create_directory(directory));
    program_directory = ProgramPathFor(directory.wstring());
  }
  void TearDown() override { fs::remove_all(directory); }

  // The program's path of an entry of the directory.
  std::string PathOf(const std::string& name) const { return program_directory + "/" + name; }

  void MakeFile(const fs::path& name, const std::string& content) const {
    std::ofstream(directory / name, std::ios::binary) << content;
  }

  std::string ContentOf(const fs::path& name) const {
    std::ifstream file(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    EXPECT_EQ(files.ListDirectory(kAnyFolder, program_directory, names), 0);
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
  std::string program_directory;
  Win32FileSystem files;
};

TEST_F(Win32FileSystemTest, ListsTheEntriesOfADirectoryWithTheirNamesAsWtf8) {
  MakeFile("one", "");
  MakeFile(L"J\u00fcrgen", "");
  fs::create_directory(directory / "two");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"J\xC3\xBCrgen", "one", "two"}));
  std::vector<std::string> names;
  EXPECT_EQ(files.ListDirectory(kAnyFolder, PathOf("missing"), names), ENOTDIR);
  EXPECT_EQ(files.ListDirectory(kAnyFolder, PathOf("one"), names), ENOTDIR);
}

TEST_F(Win32FileSystemTest, WritesAndReadsTheBytesAsTheyAre) {
  const std::string bytes("a\r\nb\rc\n\x1A\0\x84\xFF", 11);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kCreateNew, handle), 0);
  std::size_t count = 0;
  ASSERT_EQ(files.Write(handle, bytes.data(), bytes.size(), count), 0);
  EXPECT_EQ(count, bytes.size());
  ASSERT_EQ(files.Sync(handle), 0);
  ASSERT_EQ(files.Close(handle), 0);
  EXPECT_EQ(ContentOf("F"), bytes);

  ASSERT_EQ(files.Open(kAnyFolder, PathOf("f"), OpenMode::kReadOnly, handle), 0)
      << "any letter case";
  char buffer[16];
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), bytes);
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(Win32FileSystemTest, NamesMissingFilesAndPaths) {
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, handle), ENOENT);
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("NONE/F"), OpenMode::kReadOnly, handle), ENOTDIR);
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("NONE/F"), OpenMode::kCreateNew, handle), ENOTDIR);
  EXPECT_EQ(files.Open(kAnyFolder, "/F", OpenMode::kReadOnly, handle), ENOTDIR);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Win32FileSystemTest, RefusesADirectoryAsAFile) {
  fs::create_directory(directory / "SUB");
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("SUB"), OpenMode::kReadOnly, handle), EACCES);
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("sub"), OpenMode::kCreateNew, handle), EEXIST);
}

TEST_F(Win32FileSystemTest, ExclusiveCreationLeavesAnExistingFileInAnyCaseAlone) {
  MakeFile("scenery.cfg", "old");
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("SCENERY.CFG"), OpenMode::kCreateNew, handle), EEXIST);
  EXPECT_EQ(ContentOf("scenery.cfg"), "old");
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("NEW.CFG"), OpenMode::kCreateNew, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"NEW.CFG", "scenery.cfg"}));
}

TEST_F(Win32FileSystemTest, NeverOpensADeviceName) {
  const std::string names[] = {"NUL", "con", "CON.CFG", "com1.new", "LPT1", "aux.txt"};
  for (const std::string& name : names) {
    for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kCreateNew}) {
      FileHandle handle = -1;
      const int refusal = files.Open(kAnyFolder, PathOf(name), mode, handle);
      EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kOpenForReading), error::kBadFileName) << name;
      EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kCreate), error::kBadFileName) << name;
    }
  }
  MakeFile("F", "x");
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, PathOf("F"), PathOf("NUL")), ENAMETOOLONG);
  EXPECT_EQ(files.Remove(kAnyFolder, PathOf("nul")), ENAMETOOLONG);
  EXPECT_EQ(ContentOf("F"), "x");
}

TEST_F(Win32FileSystemTest, ASharingViolationIsNotAccessDenied) {
  MakeFile("F", "x");
  const HANDLE held = CreateFileW((directory / "F").wstring().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileHandle handle = -1;
  const int refusal = files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, handle);
  CloseHandle(held);
  EXPECT_EQ(refusal, EBUSY);
  EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kOpenForReading), error::kPermissionDenied);
}

TEST_F(Win32FileSystemTest, AFileBeingWrittenMayBeReadButNotWrittenElsewhere) {
  FileHandle writing = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kCreateNew, writing), 0);
  FileHandle reading = -1;
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, reading), 0);
  const HANDLE second = CreateFileW((directory / "F").wstring().c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  EXPECT_EQ(files.Close(reading), 0);
  EXPECT_EQ(files.Close(writing), 0);
}

TEST_F(Win32FileSystemTest, RenameNeverReplacesAFileOfTheNameInAnyCase) {
  MakeFile(".SCENERY.CFG.1", "new");
  MakeFile("scenery.cfg", "old");
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG")),
            EEXIST);
  EXPECT_EQ(ContentOf("scenery.cfg"), "old");
  EXPECT_EQ(ContentOf(".SCENERY.CFG.1"), "new");

  ASSERT_EQ(files.Remove(kAnyFolder, PathOf("scenery.cfg")), 0);
  ASSERT_EQ(files.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG")), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"SCENERY.CFG"}));
  EXPECT_EQ(ContentOf("SCENERY.CFG"), "new");
  EXPECT_EQ(files.SyncDirectory(kAnyFolder, program_directory), 0);
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, PathOf("GONE"), PathOf("OTHER")), ENOENT);
}

TEST_F(Win32FileSystemTest, RemovesAFileEvenWhileItIsOpen) {
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("TEMP"), OpenMode::kCreateNew, handle), 0);
  EXPECT_EQ(files.Remove(kAnyFolder, PathOf("TEMP")), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(files.Remove(kAnyFolder, PathOf("TEMP")), ENOENT);
}

// Restores the working directory of the process after a test moved it.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : before_(fs::current_path()) {}
  ~WorkingDirectoryGuard() { fs::current_path(before_); }
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  fs::path before_;
};

// The folder is the current directory as it was when taken; relative names
// are found from it, ".." folded.
TEST_F(Win32FileSystemTest, RelativeNamesAreTakenInTheFolder) {
  WorkingDirectoryGuard guard;
  fs::create_directory(directory / L"Gr\u00fcn");
  fs::current_path(directory / L"Gr\u00fcn");
  FolderHandle folder = -1;
  ASSERT_EQ(files.OpenCurrentFolder(folder), 0);
  fs::current_path(directory);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(folder, "IN.TXT", OpenMode::kCreateNew, handle), 0);
  files.Close(handle);
  ASSERT_EQ(files.Open(folder, "../Gr\xC3\xBCn/./OUT.TXT", OpenMode::kCreateNew, handle), 0);
  files.Close(handle);
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(folder, ".", names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));
  EXPECT_EQ(files.RenameNoReplace(folder, "IN.TXT", "OUT.TXT"), EEXIST);
  EXPECT_EQ(files.Remove(folder, "IN.TXT"), 0);
  EXPECT_EQ(files.SyncDirectory(folder, "."), 0);
  EXPECT_EQ(files.CloseFolder(folder), 0);
  EXPECT_EQ(files.Open(folder, "OUT.TXT", OpenMode::kReadOnly, handle), EBADF);
  EXPECT_TRUE(fs::exists(directory / L"Gr\u00fcn" / "OUT.TXT"));
}

// --- The channels on a real directory ----------------------------------------

TEST_F(Win32FileSystemTest, ChannelsWorkInTheCurrentDirectory) {
  WorkingDirectoryGuard guard;
  fs::current_path(directory);
  MakeFile("scenery.new", "[area.7]\r\nLayer=3\r\n");
  ChannelTable channels(files);
  channels.OpenForReading("SCENERY.NEW", 1);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "[area.7]");
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("Scenery.New", 2); }), error::kFileAlreadyOpen);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "Layer=3");
  EXPECT_TRUE(channels.ReadingSide(1).IsAtEnd());
  channels.CloseAllChannels();

  channels.CreateForWriting("Scenery.Cfg", 2);
  channels.WritingSide(2).WriteLine("x");
  EXPECT_EQ(Entries().size(), 2u) << "the temporary file beside SCENERY.NEW";
  channels.CloseChannel(2);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"SCENERY.CFG", "scenery.new"}))
      << "a new file gets the upper-case name";
  EXPECT_EQ(ContentOf("SCENERY.CFG"), "x\r\n");
}

TEST_F(Win32FileSystemTest, ChannelsRaiseTheNumbersOfTheTables) {
  WorkingDirectoryGuard guard;
  fs::current_path(directory);
  fs::create_directory(directory / "SUB");
  MakeFile("scenery.cfg", "keep");
  ChannelTable channels(files);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("F.TXT", 1); }), error::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("NONE/F.TXT", 1); }), error::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("NONE/F.TXT", 1); }), error::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("sub", 1); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SUB", 1); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("CON", 1); }), error::kBadFileName);
  // A device name is refused when the new file would get it.
  channels.CreateForWriting("nul.cfg", 1);
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(1); }), error::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SCENERY.CFG", 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ContentOf("scenery.cfg"), "keep");
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"SUB", "scenery.cfg"}));
}

}  // namespace
}  // namespace kelda::runtime
