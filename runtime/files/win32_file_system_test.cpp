/*
 * Checks the Windows file system on pure path and name conversions, on a real temporary directory
 * made for each test, and on scripted answers to the calls that flush, show, name and give up a
 * file. Much of it follows one protocol: a file is created under a temporary name, written, synced
 * and closed, and only then renamed to its final name, which must not exist yet. The handle of
 * such a file outlives Close, so that the rename or the removal can work through it.
 * ScriptedFileCalls records the order of those steps and the pauses between tries, while the
 * channel tests go through the same protocol from above and check the error numbers a program
 * gets. Tests that move the working directory must move it back before the fixture removes its
 * directory.
 */
#include "runtime/files/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/win32_error.h"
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
  // EXPECT lets the loop go on, so one run shows every row that fails.
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramPathFor(c.windows), c.program);
  }
}

// In the long form, which no length of a path keeps from working; read
// back, it is the program path again.
TEST(Win32PathTest, ProgramPathsGiveTheWindowsPathsBack) {
  // A root gets its backslash in the long form whether or not the program path ends with a slash:
  // /C: and /C:/ both give \\?\C:\. In the last row the count 10 is the four characters of the
  // prefix and the six of the path, the lone surrogate being one of them.
  const struct {
    std::string_view program;
    std::wstring_view windows;
  } cases[] = {
      {"/C:/Work/Scenery/SCENERY.NEW", L"\\\\?\\C:\\Work\\Scenery\\SCENERY.NEW"},
      {"/C:", L"\\\\?\\C:\\"},
      {"/C:/", L"\\\\?\\C:\\"},
      {"/\\\\server\\share/dir/F", L"\\\\?\\UNC\\server\\share\\dir\\F"},
      {"/\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
      {"/C:/J\xC3\xBCrgen/\xF0\x9F\x98\x80", L"\\\\?\\C:\\J\u00fcrgen\\\U0001F600"},
      {"/C:/a\xED\xA0\x80z", std::wstring_view(L"\\\\?\\C:\\a\xD800z", 10)},
  };
  for (const auto& c : cases) {
    std::wstring windows;
    // The result is a Win32 error code, 0 for success, and not an errno value as the file system's
    // methods return. ASSERT ends the test here, since the lines below would look at a path that
    // was not made.
    ASSERT_EQ(WindowsPathFor(c.program, windows), 0u) << c.program;
    EXPECT_EQ(windows, c.windows) << c.program;
    std::string program(c.program);
    // The way back yields no final slash, so /C:/ has to be compared as /C:.
    if (program.ends_with("/")) program.pop_back();
    EXPECT_EQ(ProgramPathFor(windows), program);
  }
}

TEST(Win32PathTest, RefusesAPathWithoutRootAndBytesThatAreNoWtf8) {
  // The first component must be a drive or a server together with its share. The last row names a
  // server alone, so F is not taken for a file on it.
  const std::string_view without_root[] = {"/", "", "/SCENERY.NEW", "/Work/F", "/\\\\server/F"};
  for (std::string_view path : without_root) {
    std::wstring windows;
    EXPECT_EQ(WindowsPathFor(path, windows), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND))
        << path;
  }
  // C0 AF would decode to 2F, a slash that no search for separators in the bytes would find, and
  // F4 90 80 80 to 110000 hex, one past the last code point. The three bytes of a lone surrogate
  // are not in this list, because the conversions above accept them.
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
  // What counts is the part before the first dot, without its trailing spaces and in any letter
  // case: lpt9.SCENERY.NEW is the device lpt9, and "CON .TXT" is CON. The last two names end in a
  // superscript one and a superscript three, which count as digits here.
  const std::string_view devices[] = {
      "CON",      "con",    "Con.txt", "NUL",         "nul.cfg",      "PRN",
      "AUX.NEW",  "COM1",   "com9.x",  "COM0",        "LPT1",         "lpt9.SCENERY.NEW",
      "CON .TXT", "CONIN$", "CONOUT$", "COM\xC2\xB9", "LPT\xC2\xB3.a"};
  for (std::string_view name : devices) EXPECT_TRUE(IsDeviceName(name)) << name;
  // Near misses: two digits after COM, no digit at all, a letter in place of the digit, a digit
  // after AUX, or nothing before the first dot as in .CON.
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
    // Static because the framework builds a new fixture object for each test. The process id keeps
    // test programs that run at the same time apart, the count keeps the tests of one process
    // apart.
    static int made = 0;
    directory =
        fs::temp_directory_path() /
        ("kelda-files-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    // Process ids come round again, so an aborted earlier run may have left a directory of this
    // name. A missing one is no error for remove_all.
    fs::remove_all(directory);
    // A fatal failure in SetUp skips the body of the test, so no test runs without its directory.
    ASSERT_TRUE(fs::create_directory(directory));
    program_directory = ProgramPathFor(directory.wstring());
  }
  // The files still being made are let go first.
  void TearDown() override {
    // A handle still open in the directory could keep it from being removed. From here on the
    // reference `files` dangles and must not be used.
    owned.reset();
    fs::remove_all(directory);
  }

  // The program's path of an entry of the directory.
  std::string PathOf(const std::string& name) const { return program_directory + "/" + name; }

  void MakeFile(const fs::path& name, const std::string& content) const {
    // Binary mode keeps the line ends as given. The stream is a temporary that closes at the end
    // of the statement, so the file is complete and no longer held when the next call opens or
    // renames it.
    std::ofstream(directory / name, std::ios::binary) << content;
  }

  std::string ContentOf(const fs::path& name) const {
    // A missing file reads as an empty string, so a test that expects empty content must check
    // separately that the file exists.
    std::ifstream file(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Lists through the file system under test, so temporary files show up too. The names are sorted
  // by their bytes, since the order of the listing is not relied on; capitals therefore come
  // before small letters in the expected lists.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    EXPECT_EQ(files.ListDirectory(kAnyFolder, program_directory, names), 0);
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
  std::string program_directory;
  std::unique_ptr<Win32FileSystem> owned = std::make_unique<Win32FileSystem>();
  // Members are initialised in the order of their declaration, so this must stay below `owned`,
  // which it dereferences.
  Win32FileSystem& files = *owned;
};

TEST_F(Win32FileSystemTest, ListsTheEntriesOfADirectoryWithTheirNamesAsWtf8) {
  MakeFile("one", "");
  MakeFile(L"J\u00fcrgen", "");
  fs::create_directory(directory / "two");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"J\xC3\xBCrgen", "one", "two"}));
  std::vector<std::string> names;
  // A missing directory and a file in the place of one give the same answer.
  EXPECT_EQ(files.ListDirectory(kAnyFolder, PathOf("missing"), names), ENOTDIR);
  EXPECT_EQ(files.ListDirectory(kAnyFolder, PathOf("one"), names), ENOTDIR);
}

TEST_F(Win32FileSystemTest, WritesAndReadsTheBytesAsTheyAre) {
  // The length is given because the text holds a zero byte. The bytes are those that a text mode
  // would change or stop at: a CR LF pair, a lone CR, a lone LF and 1A, the old end-of-file mark.
  const std::string bytes("a\r\nb\rc\n\x1A\0\x84\xFF", 11);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("F.TMP"), OpenMode::kCreateNew, handle), 0);
  std::size_t count = 0;
  ASSERT_EQ(files.Write(handle, bytes.data(), bytes.size(), count), 0);
  EXPECT_EQ(count, bytes.size());
  ASSERT_EQ(files.Sync(handle), 0);
  ASSERT_EQ(files.Close(handle), 0);
  // Close has left the system's handle of the new file open, and the rename finishes with it. The
  // scripted tests further down show this, where "close" is recorded only during the rename.
  ASSERT_EQ(files.RenameNoReplace(kAnyFolder, PathOf("F.TMP"), PathOf("F")), 0);
  EXPECT_EQ(ContentOf("F"), bytes);

  ASSERT_EQ(files.Open(kAnyFolder, PathOf("f"), OpenMode::kReadOnly, handle), 0)
      << "any letter case";
  char buffer[16];
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), bytes);
  // The end of the file is a success with a count of zero, not an error.
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(Win32FileSystemTest, NamesMissingFilesAndPaths) {
  FileHandle handle = -1;
  // ENOENT means that only the last name is missing, ENOTDIR that the way to it is. A program path
  // without a drive or share, such as /F, falls under the second. The channels turn the two into
  // different error numbers.
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, handle), ENOENT);
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("NONE/F"), OpenMode::kReadOnly, handle), ENOTDIR);
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("NONE/F"), OpenMode::kCreateNew, handle), ENOTDIR);
  EXPECT_EQ(files.Open(kAnyFolder, "/F", OpenMode::kReadOnly, handle), ENOTDIR);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Win32FileSystemTest, RefusesADirectoryAsAFile) {
  fs::create_directory(directory / "SUB");
  FileHandle handle = -1;
  // The answer depends on the mode: opening a directory for reading says that it is one, while
  // creating says only that the name is taken, in any letter case.
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("SUB"), OpenMode::kReadOnly, handle), EISDIR);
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
      // The refusal must come out as a bad file name whichever step it is reported for, so each
      // result is run through both mappings.
      const int refusal = files.Open(kAnyFolder, PathOf(name), mode, handle);
      EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kOpenForReading), error::kBadFileName) << name;
      EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kCreate), error::kBadFileName) << name;
    }
  }
  MakeFile("F", "x");
  // Neither end of a rename nor a removal may reach a device, and the error value is the same for
  // both. The source file stays in place because the refusal comes before anything is moved.
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, PathOf("F"), PathOf("NUL")), ENAMETOOLONG);
  EXPECT_EQ(files.Remove(kAnyFolder, PathOf("nul")), ENAMETOOLONG);
  EXPECT_EQ(ContentOf("F"), "x");
}

TEST_F(Win32FileSystemTest, ASharingViolationIsNotAccessDenied) {
  MakeFile("F", "x");
  // A share mode of 0 makes each further open of the file fail with a sharing violation until this
  // handle is closed.
  const HANDLE held = CreateFileW((directory / "F").wstring().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileHandle handle = -1;
  const int refusal = files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, handle);
  // Closed before the checks, so that TearDown can remove the file whatever they find.
  CloseHandle(held);
  EXPECT_EQ(refusal, EBUSY);
  EXPECT_EQ(ErrorNumberFor(refusal, FileStep::kOpenForReading), error::kPermissionDenied);
}

TEST_F(Win32FileSystemTest, AFileBeingWrittenMayBeReadButNotWrittenElsewhere) {
  FileHandle writing = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kCreateNew, writing), 0);
  FileHandle reading = -1;
  EXPECT_EQ(files.Open(kAnyFolder, PathOf("F"), OpenMode::kReadOnly, reading), 0);
  // This open shares everything itself, so only the share modes of the handles already open can
  // refuse it; they let others read but not write.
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
  // The two names differ only in letter case, which Windows treats as the same name. A plain
  // comparison of strings would miss this.
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG")),
            EEXIST);
  EXPECT_EQ(ContentOf("scenery.cfg"), "old");
  EXPECT_EQ(ContentOf(".SCENERY.CFG.1"), "new");

  // With the old file gone the same rename succeeds, and the entry takes the spelling of the
  // rename's target, not that of the file removed.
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
  // The name must be gone once the last handle is closed, although the removal was asked for while
  // the file was still open.
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(files.Remove(kAnyFolder, PathOf("TEMP")), ENOENT);
}

// Restores the working directory of the process after a test moved it.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : before_(fs::current_path()) {}
  // Runs when the test body ends and so before TearDown, which could not remove a directory that
  // is still the current one of the process.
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
  // Moving away shows that the names below are found from the folder taken and not from wherever
  // the process stands now.
  fs::current_path(directory);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(folder, "IN.TXT", OpenMode::kCreateNew, handle), 0);
  files.Close(handle);
  // From inside the folder this goes up, back into it and over a single dot, so the file lands
  // beside IN.TXT, as the listing confirms.
  ASSERT_EQ(files.Open(folder, "../Gr\xC3\xBCn/./OUT.TXT", OpenMode::kCreateNew, handle), 0);
  files.Close(handle);
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(folder, ".", names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));
  // The rename that fails gives the file being made up.
  EXPECT_EQ(files.RenameNoReplace(folder, "IN.TXT", "OUT.TXT"), EEXIST);
  // IN.TXT was made through this file system, so the failed rename has deleted it. A file from
  // elsewhere keeps its old name, as the rename tests on files from MakeFile show.
  EXPECT_EQ(files.Remove(folder, "IN.TXT"), ENOENT);
  EXPECT_EQ(files.SyncDirectory(folder, "."), 0);
  EXPECT_EQ(files.CloseFolder(folder), 0);
  // A folder handle that has been closed is refused, and the relative name does not fall back to
  // the current directory.
  EXPECT_EQ(files.Open(folder, "OUT.TXT", OpenMode::kReadOnly, handle), EBADF);
  // OUT.TXT was made but never renamed. Neither the failed rename onto it nor the closing of the
  // folder gives it up.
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
  // The table compares the files and not the spellings, and the refusal leaves channel 1 where it
  // was: the next read gives the second line.
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("Scenery.New", 2); }), error::kFileAlreadyOpen);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "Layer=3");
  EXPECT_TRUE(channels.ReadingSide(1).IsAtEnd());
  channels.CloseAllChannels();

  channels.CreateForWriting("Scenery.Cfg", 2);
  channels.WritingSide(2).WriteLine("x");
  // Until the channel is closed, what is written lives in a temporary file, and SCENERY.CFG
  // appears only with the rename that the closing does.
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
  // Channel 1 is used again after each failure, which works only because a failed open leaves the
  // channel free.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("F.TXT", 1); }), error::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("NONE/F.TXT", 1); }), error::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("NONE/F.TXT", 1); }), error::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("sub", 1); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SUB", 1); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("CON", 1); }), error::kBadFileName);
  // A device name is refused when the new file would get it.
  channels.CreateForWriting("nul.cfg", 1);
  // Only the rename at the closing meets the device name. The failure must still free the channel
  // and remove the temporary file, which the checks at the end confirm.
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(1); }), error::kBadFileName);
  // An existing file is refused already at the creation and not at the closing, so nothing is
  // written in vain and the old content stays.
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SCENERY.CFG", 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ContentOf("scenery.cfg"), "keep");
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"SUB", "scenery.cfg"}));
}

// --- Answers of the system that a test directory does not give ---------------

// Answers each call from a script (a call beyond its script succeeds) and
// records the calls in their order. Handles are really closed.
class ScriptedFileCalls final : public Win32FileCalls {
 public:
  // A scripted call does nothing to the file on disk; the caller sees only a Win32 code, with
  // ERROR_SUCCESS for done.
  unsigned long Flush(void*) override { return Answer("flush", flushes); }
  unsigned long ShowByHandle(void*) override { return Answer("show", handle_shows); }
  // The target is recorded for both forms, while each form has its own script and its own name in
  // `calls`, so a test can make one fail and let the other succeed.
  unsigned long RenameByHandle(void*, const wchar_t* to, bool extended) override {
    renamed_to.emplace_back(to);
    return Answer(extended ? "rename-ex" : "rename", extended ? renames_ex : renames);
  }
  unsigned long MarkForDeletion(void*, bool posix) override {
    return Answer(posix ? "mark-posix" : "mark", posix ? posix_marks : marks);
  }
  // Not scripted, because the handles belong to files that really exist: one left open could keep
  // the fixture from removing its directory.
  unsigned long Close(void* handle) override {
    calls.emplace_back("close");
    return CloseHandle(handle) ? ERROR_SUCCESS : GetLastError();
  }
  unsigned long Move(const wchar_t* from, const wchar_t* to) override {
    moved.emplace_back(std::wstring(from) + L" -> " + to);
    return Answer("move", moves);
  }
  unsigned long ShowFile(const wchar_t* path) override {
    shown.emplace_back(path);
    return Answer("show-path", shows);
  }
  // Only notes the time asked for, so a wait of five seconds costs a test nothing. Pauses are kept
  // apart from `calls`, whose expected lists hold no waits.
  void Pause(unsigned long milliseconds) override {
    pauses.push_back(milliseconds);
    // With 3 the ending becomes pending during the third pause. With 0 the first test fails, so
    // the count stays at 0 and no ending comes.
    if (end_after_pauses > 0 && --end_after_pauses == 0) ending = true;
  }
  bool EndPending() override { return ending; }

  // Each script is used up from the front: {ERROR_SHARING_VIOLATION} fails the first call and lets
  // the second succeed. A step that must fail for good needs more answers than there will be
  // tries.
  std::vector<unsigned long> flushes, handle_shows, renames_ex, renames, posix_marks, marks,
      moves, shows;
  std::vector<std::string> calls;
  std::vector<std::wstring> moved, shown, renamed_to;
  std::vector<unsigned long> pauses;
  bool ending = false;
  int end_after_pauses = 0;  // an ending comes with this pause

 private:
  // Takes the script by reference to use it up, and records the call before looking at the answer,
  // so failed tries are counted too.
  unsigned long Answer(const char* call, std::vector<unsigned long>& script) {
    calls.emplace_back(call);
    if (script.empty()) return ERROR_SUCCESS;
    const unsigned long answer = script.front();
    script.erase(script.begin());
    return answer;
  }
};

TEST(Win32FileSystemAnswersTest, AFlushThatTheDriveCannotDoCountsAsDone) {
  // Two codes mean that the drive has no flush, and they count as success; otherwise no file could
  // be finished on such a drive. The other failures are passed on, since the data may not have
  // been written.
  const struct {
    unsigned long answer;
    int result;
  } cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_INVALID_FUNCTION, 0},
      {ERROR_NOT_SUPPORTED, 0},
      {ERROR_DISK_FULL, ErrnoForWin32Error(ERROR_DISK_FULL)},
      {ERROR_WRITE_FAULT, ErrnoForWin32Error(ERROR_WRITE_FAULT)},
      {ERROR_ACCESS_DENIED, ErrnoForWin32Error(ERROR_ACCESS_DENIED)},
      {ERROR_INVALID_HANDLE, ErrnoForWin32Error(ERROR_INVALID_HANDLE)},
  };
  for (const auto& c : cases) {
    ScriptedFileCalls calls;
    calls.flushes = {c.answer};
    Win32FileSystem files(calls);
    // Handle 4 was never opened. The result rests on the scripted answer alone.
    EXPECT_EQ(files.Sync(FileHandle{4}), c.result) << c.answer;
  }
}

// A file this file system did not make is shown and moved by its path.
TEST(Win32FileSystemAnswersTest, ARenameByPathIsTriedAgainWhileAnotherProgramHoldsTheFile) {
  constexpr unsigned long kHeld = ERROR_SHARING_VIOLATION;
  // The pauses double from 10 ms. The first eight, up to 1280, add up to 2550, so the ninth is cut
  // from 2560 to 2450 to end at exactly 5000. A sharing violation and a denied access are waited
  // for; a taken name or a missing path would not change with time and is reported at once.
  const struct {
    const char* name;
    std::vector<unsigned long> moves;
    std::vector<unsigned long> pauses;
    int result;
  } cases[] = {
      {"AtOnce", {}, {}, 0},
      {"AfterThreePauses", {kHeld, ERROR_ACCESS_DENIED, kHeld}, {10, 20, 40}, 0},
      // Held for longer than five seconds: the last pause fills them, and
      // the failure is the last one met.
      {"NeverLetGo",
       std::vector<unsigned long>(20, kHeld),
       {10, 20, 40, 80, 160, 320, 640, 1280, 2450},
       ErrnoForWin32Error(kHeld)},
      {"ExistsIsNoWait", {ERROR_ALREADY_EXISTS}, {}, EEXIST},
      {"OtherFailureIsNoWait",
       {ERROR_PATH_NOT_FOUND},
       {},
       ErrnoForWin32Error(ERROR_PATH_NOT_FOUND)},
  };
  for (const auto& c : cases) {
    ScriptedFileCalls calls;
    calls.moves = c.moves;
    Win32FileSystem files(calls);
    EXPECT_EQ(files.RenameNoReplace(kAnyFolder, "/C:/D/.SCENERY.CFG.1", "/C:/D/SCENERY.CFG"), c.result)
        << c.name;
    EXPECT_EQ(calls.pauses, c.pauses) << c.name;
    // One move comes first and one more follows each pause: nine pauses make ten moves, well
    // within the twenty scripted answers.
    EXPECT_EQ(calls.moved.size(), c.pauses.size() + 1) << c.name;
    // Equality with a list of one shows that the retries repeat the move only and do not show the
    // file again.
    EXPECT_EQ(calls.shown, (std::vector<std::wstring>{L"\\\\?\\C:\\D\\.SCENERY.CFG.1"})) << c.name;
  }
}

// The file is shown before the move, so that nothing is removed by name
// after it: a file that cannot be shown keeps its temporary name, which the
// failed run removes.
TEST(Win32FileSystemAnswersTest, AFileThatCannotBeShownIsNotMoved) {
  ScriptedFileCalls calls;
  // One refusal is enough here. A second try would find the script used up and succeed, so the
  // failure expected below also shows that showing by path is not repeated, unlike showing by
  // handle.
  calls.shows = {ERROR_ACCESS_DENIED};
  Win32FileSystem files(calls);
  EXPECT_EQ(files.RenameNoReplace(kAnyFolder, "/C:/D/.SCENERY.CFG.1", "/C:/D/SCENERY.CFG"),
            ErrnoForWin32Error(ERROR_ACCESS_DENIED));
  EXPECT_EQ(calls.shown, (std::vector<std::wstring>{L"\\\\?\\C:\\D\\.SCENERY.CFG.1"}));
  EXPECT_TRUE(calls.moved.empty());
}

// A file made by the file system, on a real directory, with the answers of
// the calls that name it and give it up from a script.
class Win32MadeFileTest : public Win32FileSystemTest {
 protected:
  // Makes the temporary file and closes it as a channel does.
  void Make(Win32FileSystem& made) {
    // ASSERT in a helper leaves only the helper and not the test that called it; a failure here
    // then shows up again in the steps that follow.
    FileHandle handle = -1;
    ASSERT_EQ(made.Open(kAnyFolder, PathOf(".SCENERY.CFG.1"), OpenMode::kCreateNew, handle), 0);
    std::size_t count = 0;
    ASSERT_EQ(made.Write(handle, "x\r\n", 3, count), 0);
    ASSERT_EQ(made.Sync(handle), 0);
    ASSERT_EQ(made.Close(handle), 0);
    // Forgets the flush of the making, so that the recorded steps begin with the rename or the
    // removal under test.
    calls.calls.clear();
  }
  // New answers, and no file left by the case before, which the double
  // neither named nor gave up.
  void Fresh() {
    // Also resets the pauses and a pending ending, which would otherwise shorten the waits of the
    // next case. It has to run before the next file system is built and its scripts are filled.
    calls = ScriptedFileCalls();
    DeleteFileW((directory / ".SCENERY.CFG.1").wstring().c_str());
  }
  int Rename(Win32FileSystem& made) {
    return made.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG"));
  }

  // Used only by the local file systems that the tests build on it and that end before it does.
  // The fixture's own `files` works with the real calls.
  ScriptedFileCalls calls;
};

using Calls = std::vector<std::string>;

// Shown and named by its handle while it is open, flushed again, closed;
// where the system lacks a way, the next is taken.
TEST_F(Win32MadeFileTest, IsNamedByItsHandleOrByItsPathWhereTheSystemLacksIt) {
  constexpr unsigned long kLacks = ERROR_INVALID_PARAMETER;
  // Three codes count as a way the system lacks: an invalid parameter, an unsupported request and
  // an invalid function. Even where the move goes by path, the handle stays open until after the
  // second flush.
  const struct {
    const char* name;
    std::vector<unsigned long> renames_ex, renames;
    Calls steps;
  } cases[] = {
      {"Extended", {}, {}, {"show", "rename-ex", "flush", "close"}},
      {"Classic", {kLacks}, {}, {"show", "rename-ex", "rename", "flush", "close"}},
      {"ByPath",
       {ERROR_NOT_SUPPORTED},
       {ERROR_INVALID_FUNCTION},
       {"show", "rename-ex", "rename", "move", "flush", "close"}},
  };
  for (const auto& c : cases) {
    Fresh();
    Win32FileSystem made(calls);
    Make(made);
    // Filled only after Make, so that the making itself runs with calls that succeed and uses up
    // none of the answers.
    calls.renames_ex = c.renames_ex;
    calls.renames = c.renames;
    EXPECT_EQ(Rename(made), 0) << c.name;
    EXPECT_EQ(calls.calls, c.steps) << c.name;
    // The handle-based calls must get the full long-form path of the target and not a bare name.
    // Where both forms were tried, both targets are checked.
    for (const std::wstring& to : calls.renamed_to) {
      EXPECT_EQ(to, L"\\\\?\\" + (directory / "SCENERY.CFG").wstring()) << c.name;
    }
    // The double answers without renaming: the file stays as it was, and
    // nothing gives it up afterwards.
    EXPECT_EQ(made.Remove(kAnyFolder, PathOf(".SCENERY.CFG.1")), 0) << c.name;
    // An unchanged list shows that the removal went by name. For a file still being made it would
    // have added "mark-posix".
    EXPECT_EQ(calls.calls, c.steps) << c.name;
  }
}

// Every failure before the rename gives the file up by its handle (with
// POSIX semantics where the system has them) before it is closed.
TEST_F(Win32MadeFileTest, AFailureBeforeTheRenameMarksTheFileForDeletion) {
  // The caller gets the failure that stopped the rename and not one from the clean-up: in the last
  // row the disk-full error survives the refused POSIX mark. A taken name does not lead on to the
  // older rename, which would only meet it again.
  const struct {
    const char* name;
    std::vector<unsigned long> handle_shows, renames_ex, posix_marks;
    int result;
    Calls steps;
  } cases[] = {
      {"NotShown",
       {ERROR_WRITE_FAULT},
       {},
       {},
       ErrnoForWin32Error(ERROR_WRITE_FAULT),
       {"show", "mark-posix", "close"}},
      {"NameTaken",
       {},
       {ERROR_ALREADY_EXISTS},
       {},
       EEXIST,
       {"show", "rename-ex", "mark-posix", "close"}},
      {"NoPosixSemantics",
       {},
       {ERROR_DISK_FULL},
       {ERROR_NOT_SUPPORTED},
       ErrnoForWin32Error(ERROR_DISK_FULL),
       {"show", "rename-ex", "mark-posix", "mark", "close"}},
  };
  for (const auto& c : cases) {
    Fresh();
    Win32FileSystem made(calls);
    Make(made);
    calls.handle_shows = c.handle_shows;
    calls.renames_ex = c.renames_ex;
    calls.posix_marks = c.posix_marks;
    EXPECT_EQ(Rename(made), c.result) << c.name;
    // No list holds a flush, because the second one belongs to a file that has got its name.
    EXPECT_EQ(calls.calls, c.steps) << c.name;
  }
}

// The channels' own clean-up (a failed flush, a full disk) gives the file
// up the same way; closing it first changes nothing.
TEST_F(Win32MadeFileTest, RemovingTheFileBeingMadeMarksItByItsHandle) {
  Win32FileSystem made(calls);
  FileHandle handle = -1;
  ASSERT_EQ(made.Open(kAnyFolder, PathOf(".SCENERY.CFG.1"), OpenMode::kCreateNew, handle), 0);
  EXPECT_EQ(made.Remove(kAnyFolder, PathOf(".SCENERY.CFG.1")), 0);
  // The channel's handle is still open, so the removal only marks the file, and the closing is
  // left to Close. The exact list also shows that creating the file uses none of the scripted
  // calls.
  EXPECT_EQ(calls.calls, (Calls{"mark-posix"}));
  EXPECT_EQ(made.Close(handle), 0);
  EXPECT_EQ(calls.calls, (Calls{"mark-posix", "close"}));
}

TEST_F(Win32MadeFileTest, ABlockedStepIsTriedAgainWithinTheGraceOnceAnEndingIsPending) {
  constexpr unsigned long kHeld = ERROR_SHARING_VIOLATION;
  // Twenty answers outlast the ten tries that fit into five seconds. With fewer, a late try would
  // succeed by itself, because an empty script does.
  const std::vector<unsigned long> held(20, kHeld);
  const struct {
    const char* name;
    std::vector<unsigned long> handle_shows, renames_ex;
    // For a pending ending the limit is one second, counted from the first pause. The pauses up to
    // 320 add up to 630, so the next is cut from 640 to 370.
    int end_after_pauses;
    std::vector<unsigned long> pauses;
    int result;
  } cases[] = {
      {"ShowHeldAMoment", {kHeld, ERROR_ACCESS_DENIED}, {}, 0, {10, 20}, 0},
      {"RenameHeldAMoment", {}, {kHeld}, 0, {10}, 0},
      {"HeldForGood",
       {},
       held,
       0,
       {10, 20, 40, 80, 160, 320, 640, 1280, 2450},
       ErrnoForWin32Error(kHeld)},
      // The ending comes with the third pause: the pauses stop at a second.
      {"EndingPending", {}, held, 3, {10, 20, 40, 80, 160, 320, 370}, ErrnoForWin32Error(kHeld)},
  };
  for (const auto& c : cases) {
    Fresh();
    Win32FileSystem made(calls);
    Make(made);
    calls.handle_shows = c.handle_shows;
    calls.renames_ex = c.renames_ex;
    calls.end_after_pauses = c.end_after_pauses;
    EXPECT_EQ(Rename(made), c.result) << c.name;
    EXPECT_EQ(calls.pauses, c.pauses) << c.name;
  }
}

// --- What Wine shows of hidden files, held files and long paths -------------

// Wine keeps the hidden attribute (not the one of the index): a name without
// the leading dot, which Wine would show as hidden by itself.
TEST_F(Win32FileSystemTest, ANewFileIsHiddenUntilItGetsItsName) {
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(kAnyFolder, PathOf("NEW.TMP"), OpenMode::kCreateNew, handle), 0);
  // Asked by name while the file is still open, so the attribute was there from the creation and
  // was not added at the closing.
  const DWORD made = GetFileAttributesW((directory / "NEW.TMP").wstring().c_str());
  ASSERT_NE(made, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(made & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_EQ(files.Close(handle), 0);
  ASSERT_EQ(files.RenameNoReplace(kAnyFolder, PathOf("NEW.TMP"), PathOf("SCENERY.CFG")), 0);
  const DWORD named = GetFileAttributesW((directory / "SCENERY.CFG").wstring().c_str());
  ASSERT_NE(named, INVALID_FILE_ATTRIBUTES);
  // Both attributes must be off under the final name; one left behind would keep the finished file
  // out of sight or out of the search index.
  EXPECT_EQ(named & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED), 0u);
}

TEST_F(Win32FileSystemTest, TheRenameWaitsForAProgramThatHoldsTheFileForAMoment) {
  MakeFile(".SCENERY.CFG.1", "new");
  // A scanner opens the file just closed, without letting it be moved.
  const HANDLE held = CreateFileW((directory / ".SCENERY.CFG.1").wstring().c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Lets go after 150 ms, well within the five seconds for which the rename keeps trying.
  std::thread scanner([held] {
    Sleep(150);
    CloseHandle(held);
  });
  const ULONGLONG start = GetTickCount64();
  const int result = files.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG"));
  const ULONGLONG took = GetTickCount64() - start;
  // Joined before the function can end, since destroying a thread that is still joinable ends the
  // whole process.
  scanner.join();
  EXPECT_EQ(result, 0);
  // Less than the 150 ms slept, because the thread may start before the clock is read and the tick
  // count moves in coarse steps.
  EXPECT_GE(took, 100u);
  EXPECT_EQ(ContentOf("SCENERY.CFG"), "new");
}

TEST_F(Win32FileSystemTest, ARenameFailsWithItsNumberWhenTheFileStaysHeld) {
  MakeFile(".SCENERY.CFG.1", "new");
  const HANDLE held = CreateFileW((directory / ".SCENERY.CFG.1").wstring().c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ULONGLONG start = GetTickCount64();
  const int result = files.RenameNoReplace(kAnyFolder, PathOf(".SCENERY.CFG.1"), PathOf("SCENERY.CFG"));
  const ULONGLONG took = GetTickCount64() - start;
  CloseHandle(held);
  EXPECT_EQ(result, EBUSY);
  // The pauses add up to 5000 ms; the bounds leave room for the coarse clock below and a slow
  // machine above.
  EXPECT_GE(took, 4900u);
  EXPECT_LT(took, 10000u);
  // This file was not made through the file system, so the failed rename leaves it under its old
  // name and does not delete it.
  EXPECT_EQ(Entries(), (std::vector<std::string>{".SCENERY.CFG.1"}));
}

// A directory whose path is `length` characters long, made of levels of 60.
std::wstring MakeLongDirectory(const fs::path& under, std::size_t length) {
  // The long form is needed already to make the levels, as the short form stops near 260
  // characters. Its four characters are left out of each length below.
  std::wstring path = L"\\\\?\\" + under.wstring();
  while (path.size() - 4 < length) {
    // One character goes to the separator. From 40 to 400, five levels of 60 lead to 345, and the
    // last gets 400 - 345 - 1 = 54.
    const std::size_t left = length - (path.size() - 4) - 1;
    path += L'\\';
    path.append(std::min<std::size_t>(left, 60), L'd');
    // An empty path tells the caller of a failure; both tests check the result before they use it.
    if (!CreateDirectoryW(path.c_str(), nullptr)) return std::wstring();
  }
  return path.substr(4);
}

// Removes the files and levels of a long directory, up to `top`.
void RemoveLongDirectory(std::wstring path, const fs::path& top) {
  path = L"\\\\?\\" + path;
  const std::wstring stop = L"\\\\?\\" + top.wstring();
  // Comparing lengths is enough because the path lies under `top`. It gets shorter with each round
  // whether or not a removal worked, so the loop ends, and `top` itself is left to the fixture.
  while (path.size() > stop.size()) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // The entries "." and ".." are directories and are passed over by this test as well.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          DeleteFileW((path + L"\\" + entry.cFileName).c_str());
        }
      } while (FindNextFileW(find, &entry));
      // The search holds the directory open, so it has to end before the directory can be removed.
      FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
    // Cuts off the last level. Going from the deepest one up, each directory is empty of its child
    // when its turn comes.
    path.resize(path.find_last_of(L'\\'));
  }
}

TEST_F(Win32FileSystemTest, NamesLongerThanThe260CharactersOfTheShortFormWork) {
  const std::wstring deep = MakeLongDirectory(directory, 400);
  ASSERT_EQ(deep.size(), 400u);
  // A destructor does the clean-up because a failed ASSERT returns from the middle of the test. It
  // runs before TearDown, which then finds no long paths left.
  struct Removal {
    const std::wstring& deep;
    const fs::path& top;
    ~Removal() { RemoveLongDirectory(deep, top); }
  } removal{deep, directory};
  const std::string program = ProgramPathFor(deep);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(kAnyFolder, program + "/.SCENERY.CFG.1", OpenMode::kCreateNew, handle), 0);
  std::size_t count = 0;
  ASSERT_EQ(files.Write(handle, "x\r\n", 3, count), 0);
  ASSERT_EQ(files.Sync(handle), 0);
  ASSERT_EQ(files.Close(handle), 0);
  ASSERT_EQ(files.RenameNoReplace(kAnyFolder, program + "/.SCENERY.CFG.1", program + "/SCENERY.CFG"), 0);
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(kAnyFolder, program, names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"SCENERY.CFG"}));
  ASSERT_EQ(files.Open(kAnyFolder, program + "/scenery.cfg", OpenMode::kReadOnly, handle), 0);
  char buffer[8];
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "x\r\n");
  ASSERT_EQ(files.Close(handle), 0);
  EXPECT_EQ(files.Remove(kAnyFolder, program + "/SCENERY.CFG"), 0);
}

// Where SCENERY.CFG itself fits in the short form, its temporary file, whose
// name is longer, never fails.
TEST_F(Win32FileSystemTest, TheTemporaryFileWorksWhereTheNewFileFitsTheShortForm) {
  WorkingDirectoryGuard guard;
  // MAX_PATH counts the closing null, and \SCENERY.CFG takes 12 characters, so the directory has
  // 247 and the final path 259, the longest the short form allows. A temporary name even one
  // character longer goes past it.
  const std::wstring deep = MakeLongDirectory(directory, MAX_PATH - 1 - 12);
  ASSERT_FALSE(deep.empty());
  struct Removal {
    const std::wstring& deep;
    const fs::path& top;
    ~Removal() { RemoveLongDirectory(deep, top); }
  } removal{deep, directory};
  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()));
  ChannelTable channels(files);
  channels.CreateForWriting("SCENERY.CFG", 2);
  channels.WritingSide(2).WriteLine("[Area.001]");
  channels.CloseChannel(2);
  // Locals are destroyed in reverse order, so `removal` runs before `guard`. Without this step the
  // deepest directory would still be the current one and could not be removed.
  SetCurrentDirectoryW(directory.wstring().c_str());
  std::ifstream file(fs::path(deep + L"\\SCENERY.CFG"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
            "[Area.001]\r\n");
}

// --- The folders of a library ----------------------------------------------

TEST_F(Win32FileSystemTest, ProbesAFolderInAnyLetterCaseAndTellsWhatIsInItsPlace) {
  fs::create_directories(directory / "Addon Scenery" / "Found");
  MakeFile("afile", "x");
  struct Probe {
    const char* path;
    int answer;
  };
  // Only a file in the very place of the folder gives ENOTDIR. Anything missing on the way gives
  // ENOENT, unlike Open, which answers ENOTDIR there. A name that Windows does not allow, with its
  // question mark, counts as missing too.
  for (const Probe& probe : {Probe{"Addon Scenery/Found", 0}, Probe{"ADDON SCENERY/found", 0},
                             Probe{"addon scenery", 0}, Probe{"Addon Scenery/Missing", ENOENT},
                             Probe{"Missing/Deeper", ENOENT}, Probe{"afile", ENOTDIR},
                             Probe{"afile/below", ENOENT}, Probe{"bad?name", ENOENT}}) {
    EXPECT_EQ(files.ProbeFolder(kAnyFolder, PathOf(probe.path)), probe.answer) << probe.path;
  }
  // The first three characters of a path such as /C:/Users are /C:, the root without a final
  // slash.
  EXPECT_EQ(files.ProbeFolder(kAnyFolder, program_directory.substr(0, 3)), 0) << "a drive's root";
}

}  // namespace
}  // namespace kelda::runtime
