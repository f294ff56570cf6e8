#include "runtime/files/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

using testing::ErrorOf;

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelda-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override { fs::remove_all(directory); }

  std::string PathOf(const std::string& name) const { return (directory / name).string(); }

  void MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }

  std::string ContentOf(const std::string& name) const {
    std::ifstream file(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path directory;
  PosixFileSystem files;
};

TEST_F(PosixFileSystemTest, ListsTheEntriesOfADirectory) {
  MakeFile("one", "");
  fs::create_directory(directory / "two");
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(directory.string(), names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(files.ListDirectory(PathOf("missing"), names), ENOENT);
  EXPECT_EQ(files.ListDirectory(PathOf("one"), names), ENOTDIR);
}

TEST_F(PosixFileSystemTest, WritesCutsAndReadsAFile) {
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(PathOf("F"), OpenMode::kCreate, handle), 0);
  std::size_t count = 0;
  ASSERT_EQ(files.Write(handle, "abcdef", 6, count), 0);
  EXPECT_EQ(count, 6u);
  ASSERT_EQ(files.Close(handle), 0);

  ASSERT_EQ(files.Open(PathOf("F"), OpenMode::kWriteOnly, handle), 0);
  ASSERT_EQ(files.Write(handle, "XY", 2, count), 0);
  ASSERT_EQ(files.TruncateHere(handle), 0);
  ASSERT_EQ(files.Close(handle), 0);
  EXPECT_EQ(ContentOf("F"), "XY");

  ASSERT_EQ(files.Open(PathOf("F"), OpenMode::kReadOnly, handle), 0);
  char buffer[8];
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "XY");
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(PosixFileSystemTest, RefusesADirectoryAsAFile) {
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(directory.string(), OpenMode::kReadOnly, handle), EISDIR);
  EXPECT_EQ(files.Open(directory.string(), OpenMode::kWriteOnly, handle), EISDIR);
}

TEST_F(PosixFileSystemTest, ExclusiveCreationLeavesAnExistingFileAlone) {
  MakeFile("F", "old");
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(PathOf("F"), OpenMode::kCreateNew, handle), EEXIST);
  EXPECT_EQ(ContentOf("F"), "old");
}

TEST_F(PosixFileSystemTest, NewFilesAreNotInheritedAndGetTheModeTheUmaskLeaves) {
  const mode_t umask_before = umask(022);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(PathOf("F"), OpenMode::kCreateNew, handle), 0);
  umask(umask_before);
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  files.Close(handle);
  EXPECT_EQ(fs::status(PathOf("F")).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
}

TEST_F(PosixFileSystemTest, OpeningAFifoDoesNotWaitForTheOtherEnd) {
  ASSERT_EQ(mkfifo(PathOf("PIPE").c_str(), 0600), 0);
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(PathOf("PIPE"), OpenMode::kWriteOnly, handle), ENXIO);
  ASSERT_EQ(files.Open(PathOf("PIPE"), OpenMode::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

// --- The channels on a real directory -------------------------------------

TEST_F(PosixFileSystemTest, ChannelsFindANameInAnyLetterCase) {
  MakeFile("scenery.new", "[area.7]\r\n");
  ChannelTable channels(files);
  channels.OpenForReading(PathOf("SCENERY.NEW"), 1);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "[area.7]");
  EXPECT_EQ(ErrorOf([&] { channels.OpenForWriting(PathOf("Scenery.New"), 2); }),
            error::kFileAlreadyOpen);
  channels.CloseAllChannels();

  channels.OpenForWriting(PathOf("Scenery.Cfg"), 2);
  channels.WritingSide(2).WriteLine("x");
  channels.CloseChannel(2);
  EXPECT_EQ(ContentOf("SCENERY.CFG"), "x\r\n") << "a new file gets the upper-case name";
}

TEST_F(PosixFileSystemTest, ChannelsRefuseADirectoryAndAMissingDirectoryPart) {
  fs::create_directory(directory / "SUB");
  ChannelTable channels(files);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading(PathOf("sub"), 1); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForWriting(PathOf("SUB"), 1); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading(PathOf("NONE/F.TXT"), 1); }),
            error::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading(PathOf("F.TXT"), 1); }), error::kFileNotFound);
  EXPECT_FALSE(channels.AnyOpen());
}

TEST_F(PosixFileSystemTest, CreateForWritingNeverTouchesAnExistingName) {
  MakeFile("scenery.cfg", "keep");
  fs::create_directory(directory / "SUB");
  fs::create_directory(directory / "SUB" / "SCENERY.CFG");
  ChannelTable channels(files);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("SCENERY.CFG"), 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("SUB/SCENERY.CFG"), 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ContentOf("scenery.cfg"), "keep");
  EXPECT_TRUE(fs::is_directory(directory / "SUB" / "SCENERY.CFG"));
  EXPECT_FALSE(channels.AnyOpen());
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

TEST_F(PosixFileSystemTest, ChannelsWorkInTheCurrentDirectoryAndMissItOnceRemoved) {
  WorkingDirectoryGuard guard;
  fs::create_directory(directory / "HERE");
  fs::current_path(directory / "HERE");
  ChannelTable channels(files);
  channels.OpenForWriting("scenery.cfg", 2);
  channels.CloseChannel(2);
  EXPECT_TRUE(fs::exists(directory / "HERE" / "SCENERY.CFG"));

  fs::remove_all(directory / "HERE");
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("SCENERY.NEW", 1); }), error::kDeviceUnavailable);
}

}  // namespace
}  // namespace kelda::runtime
