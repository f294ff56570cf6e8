#include "tool/library_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::tool {
namespace {

// A check whose findings are collected in the order they come out.
struct CollectedCheck {
  std::vector<Finding> findings;
  LibraryCheck check{[this](const Finding& finding) { findings.push_back(finding); }};

  void Header(std::string_view read, std::string_view written) {
    check.Line(read, LineMarker::kAreaHeader, written, 0);
  }
  void Layer(std::string_view read, std::string_view written) {
    check.Line(read, LineMarker::kLayer, written, 0);
  }
  void Other(std::string_view read, std::size_t nuls = 0) {
    check.Line(read, LineMarker::kNone, read, nuls);
  }
  std::vector<std::uint64_t> Lines() const {
    std::vector<std::uint64_t> lines;
    for (const Finding& finding : findings) lines.push_back(finding.line);
    return lines;
  }
};

TEST(LibraryCheckTest, FindingsComeOutInTheOrderOfTheirLines) {
  CollectedCheck c;
  c.Header("[Area.1]", "[Area.001]");                 // 1: no layer line, told at the next header
  c.Other("Title=x", 2);                              // 2: NULs
  c.check.PlainLines("Local=a\r\nActive=TRUE\r\n");   // 3, 4
  c.Header("[Area.2] x", "[Area.002]");               // 5: text lost; no layer line
  c.Other("Local=A/", 1);                             // 6: NUL; the folder of line 3
  c.Layer("Layer=2", "Layer=2");                      // 7
  c.Layer("Layer=2", "Layer=2");                      // 8: a second layer line
  c.check.End();
  EXPECT_EQ(c.Lines(), (std::vector<std::uint64_t>{1, 2, 5, 6, 6, 8}));
  EXPECT_EQ(c.findings[0].message, "area [Area.001] has no layer line");
  EXPECT_EQ(c.findings[4].message,
            "area [Area.002] has the same Local= folder as area [Area.001] (line 3)");
  EXPECT_EQ(c.check.findings(), 6u);
  EXPECT_EQ(c.check.Summary("lib.new"), "lib.new: 2 areas, 2 layer lines, 6 findings");
}

TEST(LibraryCheckTest, AnAreaCutShortByAStopIsNotJudged) {
  CollectedCheck c;
  c.Header("[Area.1]", "[Area.001]");
  c.Other("Title=x", 1);
  c.check.Stopped(LibraryCheck::Stop::kLineTooLong);
  c.check.End();
  EXPECT_EQ(c.Lines(), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(c.check.Summary("S"), "S: 1 area, 0 layer lines, 2 findings");
}

TEST(LibraryCheckTest, OneOfEachCountIsSingular) {
  CollectedCheck c;
  c.Header("[Area.1]", "[Area.001]");
  c.Layer("Layer=1 x", "Layer=1");
  c.check.End();
  EXPECT_EQ(c.check.Summary("S"), "S: 1 area, 1 layer line, 1 finding");
  CollectedCheck none;
  none.check.End();
  EXPECT_EQ(none.check.Summary("S"), "S: 0 areas, 0 layer lines, 0 findings");
}

TEST(LibraryCheckTest, FoldersAreTheSameRegardlessOfCaseSeparatorsAndTrailingSeparators) {
  struct FolderCase {
    std::string first;
    std::string second;
    bool same;
  };
  const std::vector<FolderCase> cases{
      {"Local=Scenery\\World", "Local=scenery/world", true},
      {"Local=Scenery\\World\\", "Local=SCENERY\\WORLD//", true},
      {"  local = Addon Scenery\\M\x81nchen ", "LOCAL=ADDON SCENERY\\M\x9Anchen", true},
      {"Local=Scenery\\World", "Local=Scenery\\World2", false},
      {"Local=Scenery\\World", "Local=Scenery\\Wor ld", false},
      {"Local=\\", "Local=/", false},  // no folder at all
      {"Local=", "Local=", false},
      {"Local=a", "LocalPath=a", false},
      {"Local=a", "Remote=a", false},
  };
  for (const FolderCase& folder : cases) {
    CollectedCheck c;
    c.Header("[Area.1]", "[Area.001]");
    c.Layer("Layer=1", "Layer=1");
    c.Other(folder.first);
    c.Header("[Area.2]", "[Area.002]");
    c.Layer("Layer=2", "Layer=2");
    c.Other(folder.second);
    c.check.End();
    EXPECT_EQ(c.check.findings(), folder.same ? 1u : 0u) << folder.first << " " << folder.second;
  }
}

TEST(LibraryCheckTest, TwoFoldersInOneAreaAndFoldersBeforeTheFirstAreaAreNoFinding) {
  CollectedCheck c;
  c.Other("Local=a");
  c.Header("[Area.1]", "[Area.001]");
  c.Other("Local=a");
  c.Other("Local=a");
  c.Layer("Layer=1", "Layer=1");
  c.check.End();
  EXPECT_EQ(c.check.findings(), 0u);
}

TEST(LibraryCheckTest, QuotedLinesShowControlAndHighBytesAsHexAndAreCut) {
  EXPECT_EQ(Quoted("Title=a\"b\\c"), "\"Title=a\"b\\c\"");
  EXPECT_EQ(Quoted("M\x81nchen\t\x7F\x1b"), "\"M\\x81nchen\\x09\\x7F\\x1B\"");
  EXPECT_EQ(Quoted(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
  EXPECT_EQ(Quoted(std::string(61, 'x')), "\"" + std::string(60, 'x') + "\"...");
}

}  // namespace
}  // namespace kelda::tool
