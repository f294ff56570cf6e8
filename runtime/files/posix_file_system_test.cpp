/*
 * Checks the POSIX file layer against a real temporary directory, first call by call and then
 * through ChannelTable, which turns its errno answers into run-time errors. Most calls get
 * AT_FDCWD with a full path; the last tests instead move the working directory and use bare names,
 * so that the folder handle itself is put to the test. Calls answer 0 or an errno value, which the
 * tests compare directly, while channel failures are caught through ErrorOf. Umask, signal handler
 * and working directory belong to the whole process, so a test that changes one puts it back.
 */
#include "runtime/files/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/folder_tree.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

using testing::ErrorOf;

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and a file system without a wake-up descriptor, so
// that only a signal can interrupt its reads.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelda-files-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so the pattern must be a writable string and
    // holds the real name afterwards. `directory` is set only after success, so TearDown never
    // works on the bare pattern.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override { fs::remove_all(directory); }

  std::string PathOf(const std::string& name) const { return (directory / name).string(); }

  void MakeFile(const std::string& name, const std::string& content) const {
    // Binary mode keeps CR LF as given. The stream is a temporary, so it is flushed and closed at
    // the end of this statement and the content can be read as soon as the call returns.
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }

  // A file that cannot be opened gives an empty string, just as an empty file does; where
  // existence matters, check the names as well.
  std::string ContentOf(const std::string& name) const {
    std::ifstream file(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path directory;
  PosixFileSystem files;
};

// The names in the directory, sorted.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  // The iterator leaves out "." and ".." but gives other names that begin with a dot, so an
  // unfinished temporary file shows up in the result.
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The listing comes in the order of readdir, which promises none, hence the sort. ENOTDIR for a
// plain file comes from O_DIRECTORY at the open, before anything is read.
TEST_F(PosixFileSystemTest, ListsTheEntriesOfADirectory) {
  MakeFile("one", "");
  fs::create_directory(directory / "two");
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(AT_FDCWD, directory.string(), names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(files.ListDirectory(AT_FDCWD, PathOf("missing"), names), ENOENT);
  EXPECT_EQ(files.ListDirectory(AT_FDCWD, PathOf("one"), names), ENOTDIR);
}

TEST_F(PosixFileSystemTest, WritesSyncsAndReadsAFile) {
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(AT_FDCWD, PathOf("F"), OpenMode::kCreateNew, handle), 0);
  std::size_t count = 0;
  ASSERT_EQ(files.Write(handle, "abcdef", 6, count), 0);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(files.Sync(handle), 0);
  ASSERT_EQ(files.Close(handle), 0);
  EXPECT_EQ(files.SyncDirectory(AT_FDCWD, directory.string()), 0);

  ASSERT_EQ(files.Open(AT_FDCWD, PathOf("F"), OpenMode::kReadOnly, handle), 0);
  char buffer[8];
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "abcdef");
  // The first read took all 6 bytes although the buffer holds 8; the end of the file is an answer
  // of 0 with a count of 0, not an error.
  ASSERT_EQ(files.Read(handle, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files.Close(handle), 0);
}

// A channel's full block reaches the file within the write that filled it,
// and a write the system refuses is raised at that write, with its number.
TEST_F(PosixFileSystemTest, AFullBlockIsWrittenAtTheWriteThatFillsIt) {
  const int file = open(PathOf("F").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_NE(file, -1);
  // Not asserted, because not every system has /dev/full. Where it exists, each write to it fails
  // with ENOSPC; where it does not, the second half of the test is left out.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ChannelTable channels(files, 16);
  channels.AttachForWriting(file, 1);
  const auto size = [&] {
    struct stat status {};
    fstat(file, &status);
    return status.st_size;
  };
  // With CR LF each line takes 8 bytes, so two lines make exactly the 16 of the block and the file
  // is still empty. The third line sends those 16 out, and its own 8 follow at CloseChannel, 24 in
  // all.
  channels.WritingSide(1).WriteLine("line 1");
  channels.WritingSide(1).WriteLine("line 2");
  EXPECT_EQ(size(), 0);
  channels.WritingSide(1).WriteLine("line 3");
  EXPECT_EQ(size(), 16);
  channels.CloseChannel(1);
  EXPECT_EQ(ContentOf("F"), "line 1\r\nline 2\r\nline 3\r\n");
  if (full != -1) {
    channels.AttachForWriting(full, 2);
    channels.WritingSide(2).WriteLine("line 1");
    channels.WritingSide(2).WriteLine("line 2");
    // The first two lines only fill the block, so the third is the first to reach the device and
    // to meet its refusal.
    EXPECT_EQ(ErrorOf([&] { channels.WritingSide(2).WriteLine("line 3"); }), error::kDiskFull);
    EXPECT_FALSE(channels.AnyOpen()) << "a full disk frees the channel";
    close(full);
  }
  close(file);
}

// The two modes fail at different steps. Opening a directory read-only succeeds in openat and is
// turned down afterwards by RefuseDirectory; creation fails in openat itself, since O_EXCL refuses
// a name of whatever kind.
TEST_F(PosixFileSystemTest, RefusesADirectoryAsAFile) {
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(AT_FDCWD, directory.string(), OpenMode::kReadOnly, handle), EISDIR);
  EXPECT_EQ(files.Open(AT_FDCWD, directory.string(), OpenMode::kCreateNew, handle), EEXIST);
}

TEST_F(PosixFileSystemTest, ExclusiveCreationLeavesAnExistingFileAlone) {
  MakeFile("F", "old");
  FileHandle handle = -1;
  EXPECT_EQ(files.Open(AT_FDCWD, PathOf("F"), OpenMode::kCreateNew, handle), EEXIST);
  EXPECT_EQ(ContentOf("F"), "old");
}

TEST_F(PosixFileSystemTest, NewFilesAreNotInheritedAndGetTheModeTheUmaskLeaves) {
  const mode_t umask_before = umask(022);
  FileHandle handle = -1;
  ASSERT_EQ(files.Open(AT_FDCWD, PathOf("F"), OpenMode::kCreateNew, handle), 0);
  // The mode is fixed at creation, 0666 without 022 giving 0644, so the umask can go back before
  // the checks.
  umask(umask_before);
  // Close-on-exec is a flag of the descriptor (F_GETFD), non-blocking one of the open file
  // (F_GETFL). Open asks for both, and MakeBlocking must have cleared the second by now.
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
  // No writer exists, so an open without O_NONBLOCK would hang here for good.
  ASSERT_EQ(files.Open(AT_FDCWD, PathOf("PIPE"), OpenMode::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

// The type that a signal handler may write while the interrupted code reads it.
volatile std::sig_atomic_t interruptions = 0;
void CountInterruption(int) {
  interruptions = interruptions + 1;
}

// A read of a FIFO whose writer stays silent ends with EINTR when a signal
// interrupts it (a handler that asks for no restarted calls) or when the
// wake-up pipe is written to, and is never entered again here: the reader
// above decides. The next read gets the byte that came meanwhile.
TEST_F(PosixFileSystemTest, AReadThatASignalInterruptsOrWakesAnswersEintr) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  // With a non-blocking read end, emptying the pipe stops with EAGAIN once the byte is gone
  // instead of waiting for another.
  ASSERT_EQ(fcntl(wake[0], F_SETFL, O_NONBLOCK), 0);
  PosixFileSystem waking_files(wake[0]);
  ASSERT_EQ(mkfifo(PathOf("PIPE").c_str(), 0600), 0);
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = CountInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
  // Taken here because `disturb` runs on the other thread. The signal must go to the thread that
  // reads: one sent to the process could be handled by the helper thread and leave the read
  // waiting.
  const pthread_t reading = pthread_self();
  struct Case {
    const char* name;
    PosixFileSystem* files;
    std::function<void()> disturb;
    int interruptions;
  };
  // The last field is the number of handler runs expected: 1 for the signal, 0 for the pipe, which
  // shows that the pipe ended the read without any signal.
  const Case cases[] = {
      {"a signal", &files, [&] { pthread_kill(reading, SIGUSR2); }, 1},
      {"the wake-up pipe", &waking_files,
       [&] { [[maybe_unused]] const ssize_t n = write(wake[1], "w", 1); }, 0},
  };
  for (const Case& c : cases) {
    FileHandle reader = -1;
    // The reader must come first: opening a FIFO for writing waits until a reader exists. The
    // writer then stays open and silent, since without one the read would answer end of file
    // instead of waiting.
    ASSERT_EQ(c.files->Open(AT_FDCWD, PathOf("PIPE"), OpenMode::kReadOnly, reader), 0);
    const int writer = open(PathOf("PIPE").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    interruptions = 0;
    std::thread other([&] {
      // Gives the main thread time to enter the read. A signal that came before it would only be
      // counted, and the read would then wait with nothing left to end it.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      c.disturb();
    });
    char byte = 0;
    std::size_t count = 0;
    EXPECT_EQ(c.files->Read(reader, &byte, 1, count), EINTR) << c.name;
    // The thread refers to `c` and must end within this round; the join also makes sure that
    // `disturb` is over before the count is checked.
    other.join();
    EXPECT_EQ(interruptions, c.interruptions) << c.name;
    ASSERT_EQ(write(writer, "x", 1), 1);
    // Were the "w" still in the wake-up pipe, this read would answer EINTR again although a byte
    // is waiting in the FIFO.
    EXPECT_EQ(c.files->Read(reader, &byte, 1, count), 0) << c.name << ": the wake-up was drained";
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, 'x');
    close(writer);
    c.files->Close(reader);
  }
  sigaction(SIGUSR2, &before, nullptr);
  close(wake[0]);
  close(wake[1]);
}

// --- Names given without replacing anything -----------------------------------

// The rename of the system and the fallback for file systems that refuse its
// flag behave alike.
using Rename = int (*)(PosixFileSystem&, const std::string&, const std::string&);
// Runs each test once per way of renaming. The parameter pairs a label with a plain function
// pointer, which works because the lambdas below capture nothing.
class RenameTest : public PosixFileSystemTest,
                   public ::testing::WithParamInterface<std::pair<const char*, Rename>> {
 protected:
  int Renamed(const std::string& from, const std::string& to) {
    return GetParam().second(files, PathOf(from), PathOf(to));
  }
  std::vector<std::string> Names() const { return NamesIn(directory); }
};

TEST_P(RenameTest, GivesTheNameWhenItIsFree) {
  MakeFile(".NEW.TMP", "new");
  EXPECT_EQ(Renamed(".NEW.TMP", "NEW"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEW"}));
  EXPECT_EQ(ContentOf("NEW"), "new");
}

TEST_P(RenameTest, NeverReplacesAFileOrADirectory) {
  MakeFile(".NEW.TMP", "new");
  MakeFile("NEW", "theirs");
  fs::create_directory(directory / "DIR");
  // In the fallback linkat fails before anything is unlinked, so the old name survives; the
  // rename's EEXIST is not among the answers that lead to the fallback and is returned as it is.
  EXPECT_EQ(Renamed(".NEW.TMP", "NEW"), EEXIST);
  EXPECT_EQ(Renamed(".NEW.TMP", "DIR"), EEXIST);
  EXPECT_EQ(Names(), (std::vector<std::string>{".NEW.TMP", "DIR", "NEW"}));
  EXPECT_EQ(ContentOf("NEW"), "theirs");
  EXPECT_EQ(ContentOf(".NEW.TMP"), "new");
}

TEST_P(RenameTest, AMissingFileIsNotFound) {
  EXPECT_EQ(Renamed(".NONE", "NEW"), ENOENT);
  // Here the target's folder is missing too; both ways still answer ENOENT and create nothing.
  EXPECT_EQ(Renamed(".NONE", "NODIR/NEW"), ENOENT);
  EXPECT_TRUE(Names().empty());
}

// The first entry may itself end in LinkThenRemove where the file system refuses the flag; the
// second takes that path on every system. The labels become part of the test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PosixFileSystem, RenameTest,
    ::testing::Values(
        std::pair<const char*, Rename>{
            "Rename",
            [](PosixFileSystem& files, const std::string& from, const std::string& to) {
              return files.RenameNoReplace(AT_FDCWD, from, to);
            }},
        std::pair<const char*, Rename>{
            "LinkThenRemove",
            [](PosixFileSystem&, const std::string& from, const std::string& to) {
              return LinkThenRemove(AT_FDCWD, from, to);
            }}),
    [](const auto& test) { return std::string(test.param.first); });

// SyncDirectory opens its argument with O_DIRECTORY, so a plain file is refused with ENOTDIR
// before any fsync.
TEST_F(PosixFileSystemTest, RemovesAFileAndSyncsOnlyADirectory) {
  MakeFile("F", "");
  EXPECT_EQ(files.Remove(AT_FDCWD, PathOf("F")), 0);
  EXPECT_FALSE(fs::exists(directory / "F"));
  EXPECT_EQ(files.Remove(AT_FDCWD, PathOf("F")), ENOENT);
  MakeFile("G", "");
  EXPECT_EQ(files.SyncDirectory(AT_FDCWD, PathOf("G")), ENOTDIR);
  EXPECT_EQ(files.SyncDirectory(AT_FDCWD, PathOf("NONE")), ENOENT);
}

// --- The channels on a real directory -------------------------------------

TEST_F(PosixFileSystemTest, ChannelsFindANameInAnyLetterCase) {
  MakeFile("scenery.new", "[area.7]\r\n");
  ChannelTable channels(files);
  channels.OpenForReading(PathOf("SCENERY.NEW"), 1);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "[area.7]");
  // A third spelling, differing from both the name on disk and the one opened, must still be
  // recognised as the file that channel 1 holds.
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("Scenery.New"), 2); }),
            error::kFileAlreadyOpen);
  channels.CloseAllChannels();

  channels.CreateForWriting(PathOf("Scenery.Cfg"), 2);
  channels.WritingSide(2).WriteLine("x");
  channels.CloseChannel(2);
  EXPECT_EQ(ContentOf("SCENERY.CFG"), "x\r\n") << "a new file gets the upper-case name";
}

TEST_F(PosixFileSystemTest, ChannelsRefuseADirectoryAndAMissingDirectoryPart) {
  fs::create_directory(directory / "SUB");
  ChannelTable channels(files);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading(PathOf("sub"), 1); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("SUB"), 1); }),
            error::kPathFileAccessError);
  // A missing folder part and a missing last part raise different errors. Channel 1 is used for
  // all four attempts, so each failure must leave it free.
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
  // The existing name differs in letter case, so on a case-sensitive file system an exclusive
  // create of SCENERY.CFG would succeed; the refusal has to come from the search that ignores
  // case.
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("SCENERY.CFG"), 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting(PathOf("SUB/SCENERY.CFG"), 2); }),
            error::kPathFileAccessError);
  EXPECT_EQ(ContentOf("scenery.cfg"), "keep");
  EXPECT_TRUE(fs::is_directory(directory / "SUB" / "SCENERY.CFG"));
  EXPECT_FALSE(channels.AnyOpen());
}

TEST_F(PosixFileSystemTest, ANewFileAppearsCompleteWithTheModeOfANewFile) {
  const mode_t umask_before = umask(027);
  ChannelTable channels(files);
  channels.CreateForWriting(PathOf("scenery.cfg"), 2);
  // The temporary file already exists and keeps its mode through the later rename: 0666 without
  // 027 is 0640, as checked at the end.
  umask(umask_before);
  const std::vector<std::string> names = NamesIn(directory);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with(".SCENERY.CFG.")) << names[0];
  channels.WritingSide(2).WriteLine(std::string(1000, 'x'));
  EXPECT_EQ(NamesIn(directory), names) << "no SCENERY.CFG while it is written";

  channels.CloseChannel(2);
  EXPECT_EQ(NamesIn(directory), (std::vector<std::string>{"SCENERY.CFG"}));
  EXPECT_EQ(ContentOf("SCENERY.CFG"), std::string(1000, 'x') + "\r\n");
  EXPECT_EQ(fs::status(PathOf("SCENERY.CFG")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PosixFileSystemTest, AFileThatAppearsMeanwhileStaysAndTheNewOneIsGone) {
  ChannelTable channels(files);
  channels.CreateForWriting(PathOf("SCENERY.CFG"), 2);
  channels.WritingSide(2).WriteLine("ours");
  // Appears after the name was found free at creation, so only a second look at closing can notice
  // it. With its lower-case name it would not stop a case-sensitive rename to SCENERY.CFG.
  MakeFile("scenery.cfg", "theirs");
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(2); }), error::kPathFileAccessError);
  EXPECT_EQ(NamesIn(directory), (std::vector<std::string>{"scenery.cfg"}));
  EXPECT_EQ(ContentOf("scenery.cfg"), "theirs");
}

TEST_F(PosixFileSystemTest, DiscardedFilesLeaveNothingBehind) {
  MakeFile("SCENERY.NEW", "in\r\n");
  ChannelTable channels(files);
  channels.OpenForReading(PathOf("SCENERY.NEW"), 1);
  channels.CreateForWriting(PathOf("SCENERY.CFG"), 2);
  channels.WritingSide(2).WriteLine(std::string(2000, 'x'));
  // Drops only the file being written; channel 1 stays open and can still be read.
  channels.DiscardUnfinishedFiles();
  EXPECT_EQ(NamesIn(directory), (std::vector<std::string>{"SCENERY.NEW"}));
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "in");
}

// Restores the working directory of the process after a test moved it.
class WorkingDirectoryGuard {
 public:
  // Declare the guard before the ChannelTable, so that it is destroyed after it. It also runs
  // before TearDown, so the process has left the temporary directory when that is removed.
  WorkingDirectoryGuard() : before_(fs::current_path()) {}
  ~WorkingDirectoryGuard() { fs::current_path(before_); }
  // A copy would move the process back a second time, perhaps after another change.
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  fs::path before_;
};

TEST_F(PosixFileSystemTest, ChannelsWorkInTheCurrentDirectoryAndFindNothingOnceItIsRemoved) {
  WorkingDirectoryGuard guard;
  fs::create_directory(directory / "HERE");
  fs::current_path(directory / "HERE");
  ChannelTable channels(files);
  channels.CreateForWriting("scenery.cfg", 2);
  channels.CloseChannel(2);
  EXPECT_TRUE(fs::exists(directory / "HERE" / "SCENERY.CFG"));

  fs::remove_all(directory / "HERE");
  // With the folder gone, reading reports a missing file and OpenIfPresent simply answers false,
  // but creating reports a missing path, as there is nowhere to put the file.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("SCENERY.CFG", 1); }), error::kFileNotFound);
  EXPECT_FALSE(channels.OpenIfPresent("SCENERY.CFG", 1));
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SCENERY.CFG", 2); }), error::kPathNotFound);
  EXPECT_FALSE(channels.AnyOpen());
}

// The table holds the directory it began in: moved or renamed meanwhile, it
// still gets the new file, and a file given up goes from it too.
TEST_F(PosixFileSystemTest, ChannelsStayWithTheirFolderWhenItIsMoved) {
  WorkingDirectoryGuard guard;
  fs::create_directory(directory / "HERE");
  fs::current_path(directory / "HERE");
  MakeFile("HERE/SCENERY.NEW", "in\r\n");
  ChannelTable channels(files);
  channels.OpenForReading("SCENERY.NEW", 1);
  channels.CreateForWriting("SCENERY.CFG", 2);
  channels.CreateForWriting("OTHER.CFG", 3);
  fs::rename(directory / "HERE", directory / "THERE");
  // Takes over the old path, so that work done by path instead of by handle would land here and be
  // seen by the last check.
  fs::create_directory(directory / "HERE");  // a new directory of the old name

  channels.WritingSide(2).WriteLine(channels.ReadingSide(1).ReadLine());
  channels.CloseChannel(2);
  // Channel 2 is finished and keeps its file; channel 3 is not, so the temporary file of OTHER.CFG
  // must vanish from THERE, where the move took it.
  channels.DiscardUnfinishedFiles();
  EXPECT_EQ(ContentOf("THERE/SCENERY.CFG"), "in\r\n");
  EXPECT_EQ(NamesIn(directory / "THERE"), (std::vector<std::string>{"SCENERY.CFG", "SCENERY.NEW"}));
  EXPECT_TRUE(NamesIn(directory / "HERE").empty());
}

// A directory far deeper than PATH_MAX: no path of it is ever built.
TEST_F(PosixFileSystemTest, ChannelsWorkInAFolderDeeperThanPathMax) {
  WorkingDirectoryGuard guard;
  const int top = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string level(101, 'd');
  // 45 levels of 101 characters and a slash make 4590 bytes, beyond the 4096 of PATH_MAX on Linux,
  // while each single name stays below the usual limit of 255.
  const int deep = testing::MakeNestedFolders(top, level, 45);
  ASSERT_GE(deep, 0);
  ASSERT_TRUE(testing::WriteFileAt(deep, "scenery.new", "[Area.9]\r\n"));
  // Only a descriptor leads there: chdir with the full path would fail with ENAMETOOLONG.
  ASSERT_EQ(fchdir(deep), 0);
  {
    // The inner block ends the table before the deep folder is closed and removed.
    ChannelTable channels(files);
    ASSERT_TRUE(channels.OpenIfPresent("SCENERY.NEW", 1));
    channels.CreateForWriting("SCENERY.CFG", 2);
    channels.WritingSide(2).WriteLine(channels.ReadingSide(1).ReadLine());
    channels.CloseAllChannels();
  }
  EXPECT_EQ(testing::ReadFileAt(deep, "SCENERY.CFG"), "[Area.9]\r\n");
  close(deep);
  // Leaves the deep folder before it is removed. The tree is then taken down from `top`, ahead of
  // TearDown, whose remove_all starts from a path.
  fs::current_path(directory);
  testing::RemoveTreeAt(top, level);
  close(top);
}

}  // namespace
}  // namespace kelda::runtime
