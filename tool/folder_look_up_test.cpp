/*
 * Drives a FolderLookUp over folders held in memory and checks the findings and notes that come
 * back. A test makes a LookUp, which builds the folders and then the look-up over them, and hands
 * it folders through Folder(); the two callbacks collect the results in told and notes. The order
 * of the calls matters: until one folder is found, missing ones are held, so the same missing
 * folder is told at once, told later or replaced by a note depending on what came before it. End()
 * settles what is still held.
 */
#include "tool/folder_look_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"

namespace kelda::tool {
namespace {

using testing::MemoryFileSystem;

// The files in memory with names made whole as Windows makes them: the
// drive D: is the folder /D:, the share \\server\share the folder
// /server/share, and a path from a drive's root ("\\x") is on the current
// drive, whose root is /.
class WindowsNamedFiles : public MemoryFileSystem {
 public:
  // The result is 0 for every name, so a drive or share that was not added shows only when the
  // path made here is used. For example "D:\Addons\X" becomes "/D:/Addons/X".
  int NameAsGiven(const std::string& name, std::string& path) override {
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.starts_with("//")) {
      // One of the two slashes goes: "\\server\share\X" becomes "/server/share/X".
      path = slashed.substr(1);
    } else if (slashed.size() >= 2 && slashed[1] == ':') {
      // A slash is put after the colon only where the name has none: "D:" gives "/D:/", which the
      // loop below cuts to "/D:".
      path = "/" + slashed.substr(0, 2) + (slashed.size() > 2 && slashed[2] == '/' ? "" : "/") +
             slashed.substr(2);
    } else {
      path = slashed;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return 0;
  }
};

// A simulator's folder /sim with a few scenery folders, and the findings
// and notes of a look-up from it.
struct LookUp {
  // The callbacks capture `this` and the look-up refers to `files`, so a LookUp has to stay where
  // it was made.
  explicit LookUp(FolderLookUp::Names names = FolderLookUp::Names::kPosix,
                  std::string base = "sim") {
    files.AddDirectory("/work/sim");
    files.AddDirectory("/work/sim/Addon Scenery");
    files.AddDirectory("/work/sim/Addon Scenery/Found");
    files.AddDirectory("/work/sim/Scenery");
    files.AddDirectory("/work/sim/Scenery/World");
    files.AddFile("/work/sim/Scenery/afile", "x");
    // Inner does exist, so its case fails because the parent cannot be listed, not because the
    // name is missing.
    files.AddDirectory("/work/sim/Locked");
    files.AddDirectory("/work/sim/Locked/Inner");
    files.DenyReading("/work/sim/Locked");
    EXPECT_EQ(files.OpenCurrentFolder(folder), 0);
    look_up.emplace(
        files, folder, std::move(base), names,
        [this](std::uint64_t line, std::string message) {
          told.push_back(std::to_string(line) + ": " + message);
        },
        [this](std::string note) { notes.push_back(std::move(note)); });
  }

  WindowsNamedFiles files;
  runtime::FolderHandle folder = -1;
  // Optional because it can be made only once the constructor's body has filled `files` and opened
  // `folder`. Declared after `files`, it is also destroyed before them.
  std::optional<FolderLookUp> look_up;
  std::vector<std::string> told;
  std::vector<std::string> notes;
};

struct FolderCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* local;
  const char* finding;  // after "1: the folder "LOCAL" of area [Area.002] ", or "" for none
};

class FolderLookUpCases : public ::testing::TestWithParam<FolderCase> {};

// One folder found before, so that nothing is held.
TEST_P(FolderLookUpCases, AFolderIsJudgedAtItsLine) {
  LookUp c;
  c.look_up->Folder("Scenery\\World", 1, 3);
  c.look_up->Folder(GetParam().local, 2, 7);
  c.look_up->End();
  const std::string finding = GetParam().finding;
  if (finding.empty()) {
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(c.told.empty()) << c.told.front();
  } else {
    ASSERT_EQ(c.told.size(), 1u);
    EXPECT_EQ(c.told[0],
              "7: the folder \"" + std::string(GetParam().local) + "\" of area [Area.002] " + finding);
  }
  EXPECT_TRUE(c.notes.empty());
}

// An empty finding stands both for a folder that is there and for a path that is not looked up, as
// in the last three cases; either way nothing is told or noted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLookUpCases,
    ::testing::Values(FolderCase{"OtherLetterCase", "addon SCENERY\\found", ""},
                      FolderCase{"Slashes", "Addon Scenery/Found", ""},
                      FolderCase{"TrailingSeparators", "Addon Scenery\\Found\\/", ""},
                      FolderCase{"Dots", ".\\Scenery\\..\\Scenery\\World", ""},
                      FolderCase{"Missing", "Addon Scenery\\Missing One", "is not there"},
                      FolderCase{"MissingOnTheWay", "Nowhere\\World", "is not there"},
                      FolderCase{"AFileInItsPlace", "scenery\\AFILE", "is a file, not a folder"},
                      FolderCase{"UnderAFile", "Scenery\\afile\\x", "is not there"},
                      FolderCase{"UnreadableParent", "Locked\\Inner",
                                 "cannot be read: access denied, or not a file (error 75)"},
                      FolderCase{"UnreadableItself", "LOCKED",
                                 "cannot be read: access denied, or not a file (error 75)"},
                      FolderCase{"DriveLetterOnPosix", "D:\\Addons\\X", ""},
                      FolderCase{"ShareOnPosix", "\\\\server\\share\\X", ""},
                      FolderCase{"DriveRootOnPosix", "\\Addons\\X", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.name; });

TEST(FolderLookUpTest, EachFolderOnTheWayIsListedOnce) {
  LookUp c;
  for (int i = 0; i < 50; ++i) {
    c.look_up->Folder("Addon Scenery\\found", 1, 1);
    // A missing name is matched against the listing already in memory, so these 50 add no calls to
    // the count below.
    c.look_up->Folder("addon scenery\\Missing" + std::to_string(i), 1, 2);
  }
  // /work/sim and Addon Scenery, and the one look at each folder found.
  EXPECT_EQ(c.files.calls(MemoryFileSystem::Call::kListDirectory), 2 + 50);
  // All are told without End(), since the folder found first ended the holding.
  EXPECT_EQ(c.told.size(), 50u);
}

TEST(FolderLookUpTest, NoneOfManyThereIsOneNoteAndNoFinding) {
  LookUp c;
  for (std::uint64_t line = 1; line <= 40; ++line) c.look_up->Folder("Gone" + std::to_string(line), line, line);
  // This folder exists, but the look-up stopped at the 16th missing one. Were it still looked up,
  // it would release findings and list more than /work/sim.
  c.look_up->Folder("Scenery\\World", 41, 41);
  c.look_up->End();
  EXPECT_TRUE(c.told.empty());
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_NE(c.notes[0].find("not beside this file"), std::string::npos);
  EXPECT_EQ(c.files.calls(MemoryFileSystem::Call::kListDirectory), 1) << "nothing after the 16th";
}

TEST(FolderLookUpTest, TheMissingBeforeTheFirstFoundAreToldInOrder) {
  LookUp c;
  c.look_up->Folder("Gone1", 1, 4);
  c.look_up->Folder("Gone2", 2, 8);
  EXPECT_TRUE(c.told.empty()) << "held";
  c.look_up->Folder("Scenery\\World", 3, 12);
  // No longer held: Gone1 and Gone2 were told when Scenery\World was found, so this one follows
  // them as the third.
  c.look_up->Folder("Gone3", 4, 16);
  c.look_up->End();
  ASSERT_EQ(c.told.size(), 3u);
  EXPECT_EQ(c.told[0], "4: the folder \"Gone1\" of area [Area.001] is not there");
  EXPECT_EQ(c.told[2], "16: the folder \"Gone3\" of area [Area.004] is not there");
  EXPECT_TRUE(c.notes.empty());
}

// Fewer than three looked up, all missing: told; three or more: the note.
TEST(FolderLookUpTest, AFewMissingAtTheEndAreToldUnlessThereAreThree) {
  LookUp two;
  two.look_up->Folder("Gone1", 1, 4);
  two.look_up->Folder("Gone2", 2, 8);
  two.look_up->End();
  EXPECT_EQ(two.told.size(), 2u);
  EXPECT_TRUE(two.notes.empty());
  LookUp three;
  // One name three times still reaches the three needed for the note: look-ups count, not
  // different names.
  for (std::uint64_t line = 1; line <= 3; ++line) three.look_up->Folder("Gone", line, line);
  three.look_up->End();
  EXPECT_TRUE(three.told.empty());
  EXPECT_EQ(three.notes.size(), 1u);
}

TEST(FolderLookUpTest, ByWindowsNamesTheSystemIsAskedAndDevicesAreNeverOpened) {
  LookUp c(FolderLookUp::Names::kWindows);
  // Folders may be added after the look-up is made, as it asks the file system only when Folder()
  // is called.
  c.files.AddDirectory("/D:");
  c.files.AddDirectory("/D:/Addons");
  c.files.AddDirectory("/D:/Addons/X");
  c.files.AddDirectory("/Addons");
  c.files.AddDirectory("/Addons/OnTheCurrentDrive");
  c.look_up->Folder("Scenery\\World", 1, 1);
  c.look_up->Folder("Addon Scenery\\Found\\", 2, 2);
  c.look_up->Folder("Addon Scenery\\NUL", 3, 3);
  // An extension does not make a device name a plain one, and the letter case does not matter.
  c.look_up->Folder("Scenery\\com1.txt", 4, 4);
  c.look_up->Folder("Scenery\\afile", 5, 5);
  c.look_up->Folder("D:\\Addons\\X", 6, 6);
  c.look_up->Folder("d:/Addons/Y", 7, 7);
  c.look_up->Folder("\\\\server\\share\\X", 8, 8);
  // The same share as the line before in other letter case and slashes, so its root is not tried
  // again and no second note comes.
  c.look_up->Folder("//SERVER/share/Y", 9, 9);
  c.look_up->Folder("\\Addons\\OnTheCurrentDrive\\", 10, 10);
  c.look_up->Folder("/Addons/Missing", 11, 11);
  c.look_up->End();
  // Areas 1, 2, 6 and 10 are found and so absent here; 8 and 9 are absent because their share
  // cannot be reached.
  EXPECT_EQ(c.told, (std::vector<std::string>{
                        "3: the folder \"Addon Scenery\\NUL\" of area [Area.003] names a device, not a folder",
                        "4: the folder \"Scenery\\com1.txt\" of area [Area.004] names a device, not a folder",
                        "5: the folder \"Scenery\\afile\" of area [Area.005] is a file, not a folder",
                        "7: the folder \"d:/Addons/Y\" of area [Area.007] is not there",
                        "11: the folder \"/Addons/Missing\" of area [Area.011] is not there"}));
  ASSERT_EQ(c.notes.size(), 1u) << "the share, once";
  EXPECT_NE(c.notes[0].find("\"\\\\server\\share\" cannot be reached"), std::string::npos)
      << c.notes[0];
}

// The checked file's folder may be on another drive, named with its root:
// the folders are found from there, and a path from a drive's root is on
// that drive.
TEST(FolderLookUpTest, ByWindowsNamesAPathFromADrivesRootIsOnTheCheckedFilesDrive) {
  // With a base that has its own root, the look-up starts at /D:/Sim and not below /work.
  LookUp c(FolderLookUp::Names::kWindows, "D:\\Sim");
  c.files.AddDirectory("/D:");
  c.files.AddDirectory("/D:/Sim");
  c.files.AddDirectory("/D:/Sim/Scenery");
  c.files.AddDirectory("/D:/Addons");
  c.files.AddDirectory("/Elsewhere");  // on the current drive only
  c.look_up->Folder("Scenery", 1, 1);
  c.look_up->Folder("\\Addons", 2, 2);
  // Looked for as /D:/Elsewhere, which is missing; taken on the current drive it would be found
  // and the finding below would not come.
  c.look_up->Folder("\\Elsewhere", 3, 3);
  // Up from D:\Sim this leads to /D:/Addons; /work has no Addons folder.
  c.look_up->Folder("..\\Addons", 4, 4);
  c.look_up->End();
  EXPECT_EQ(c.told, (std::vector<std::string>{
                        "3: the folder \"\\Elsewhere\" of area [Area.003] is not there"}));
  EXPECT_TRUE(c.notes.empty());
}

}  // namespace
}  // namespace kelda::tool
