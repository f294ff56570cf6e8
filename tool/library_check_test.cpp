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

// Each finding goes out as soon as it is known: an area's missing layer line
// at the next header, after the findings of its own lines.
TEST(LibraryCheckTest, FindingsComeOutAsSoonAsTheyAreKnown) {
  CollectedCheck c;
  c.Header("[Area.1]", "[Area.001]");                 // 1: no layer line, told at line 5
  c.Other("Title=x", 2);                              // 2: NULs
  c.check.PlainLines("Local=a\r\nActive=TRUE\r\n");   // 3, 4
  c.Header("[Area.2] x", "[Area.002]");               // 5: text lost; no layer line
  c.Other("Local=A/", 1);                             // 6: NUL; the folder of line 3
  c.Layer("Layer=2", "Layer=2");                      // 7
  EXPECT_EQ(c.Lines(), (std::vector<std::uint64_t>{2, 1, 5, 6, 6})) << "before the end";
  c.Layer("Layer=2", "Layer=2");                      // 8: a second layer line
  c.check.End();
  EXPECT_EQ(c.Lines(), (std::vector<std::uint64_t>{2, 1, 5, 6, 6, 8}));
  EXPECT_EQ(c.findings[1].message, "area [Area.001] has no layer line");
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

// Many areas: each folder is found again whether it came just before (not
// yet in its slot), long before, or while the table of folders grew.
TEST(LibraryCheckTest, EveryFolderOfAManyAreaLibraryIsFoundAgainAndNoOtherIs) {
  constexpr int kAreas = 40000;
  CollectedCheck c;
  std::vector<std::uint64_t> expected;
  const auto area = [&c](int number) {
    const std::string header = "[Area." + std::to_string(number) + "]";
    c.Header(header, header);
    c.Layer("Layer=1", "Layer=1");
  };
  std::uint64_t line = 0;
  for (int i = 0; i < kAreas; ++i) {
    area(i);
    c.Other("Local=scenery\\world\\land" + std::to_string(i));
    line += 3;
    // Every 97th area repeats the folder of the area before it, every 1009th
    // that of area i / 2, in another letter case and separator.
    if (i % 97 == 96) {
      area(kAreas + i);
      c.Other("LOCAL = SCENERY/WORLD/LAND" + std::to_string(i - 1) + "/");
      line += 3;
      expected.push_back(line);
    }
    if (i % 1009 == 1008) {
      area(2 * kAreas + i);
      c.Other("local=scenery/world/Land" + std::to_string(i / 2));
      line += 3;
      expected.push_back(line);
    }
  }
  c.check.End();
  EXPECT_EQ(c.Lines(), expected);
  ASSERT_FALSE(c.findings.empty());
  EXPECT_EQ(c.findings.front().message,
            "area [Area.098] has the same Local= folder as area [Area.096] (line " +
                std::to_string(95 * 3 + 3) + ")");
}

// Long folders that differ at their start fill several blocks of the kept
// texts; each is found again however far back its first came, and a folder
// that differs only at its end is no other's.
TEST(LibraryCheckTest, LongFoldersAreFoundAgainAcrossTheWholeLibrary) {
  constexpr int kAreas = 9000;
  const std::string stem = "\\Addon Scenery\\" + std::string(300, 'x');
  CollectedCheck c;
  std::vector<std::uint64_t> expected;
  std::uint64_t line = 0;
  const auto area = [&](int number, const std::string& folder) {
    const std::string header = "[Area." + std::to_string(number) + "]";
    c.Header(header, header);
    c.Layer("Layer=1", "Layer=1");
    c.Other(folder);
    line += 3;
  };
  for (int i = 0; i < kAreas; ++i) {
    area(i, "Local=" + std::to_string(i) + stem);
    // Every third area repeats the folder of the one before it, and of
    // one long before.
    if (i % 3 == 2) {
      area(kAreas + i, "Local=" + std::to_string(i - 1) + stem + "\\");
      expected.push_back(line);
      area(2 * kAreas + i, "Local=" + std::to_string(i) + stem + "x");
      area(3 * kAreas + i, "Local=" + std::to_string(i / 7) + stem);
      expected.push_back(line);
    }
  }
  c.check.End();
  EXPECT_EQ(c.Lines(), expected);
  ASSERT_EQ(c.findings.size(), expected.size());
  EXPECT_EQ(c.findings[c.findings.size() - 2].message,
            "area [Area.17998] has the same Local= folder as area [Area.17996] (line " +
                std::to_string(8998 * 3 + 2999 * 9 + 3) + ")");
}

// The headers as the pass writes them, past three digits.
TEST(LibraryCheckTest, TheAreasOfTheSameFolderAreNamedByTheirHeaders) {
  CollectedCheck c;
  for (int number = 1; number <= 1200; ++number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    c.Header("[Area.1]", "[Area." + digits + "]");
    c.Layer("Layer=1", "Layer=" + std::to_string(number));
    c.Other(number == 1200 ? "Local=world\\7" : "Local=world\\" + std::to_string(number));
  }
  c.check.End();
  ASSERT_EQ(c.findings.size(), 1u);
  EXPECT_EQ(c.findings[0].line, 3600u);
  EXPECT_EQ(c.findings[0].message,
            "area [Area.1200] has the same Local= folder as area [Area.007] (line 21)");
}

// A read that fails: the findings before it are out; the area that it cuts
// short is not judged as a whole (no finding for its missing layer line).
TEST(LibraryCheckTest, AnAbandonedCheckHasToldItsFindingsButNotTheCutAreasEnd) {
  CollectedCheck c;
  c.Header("[Area.1]", "[Area.001]");                 // 1
  c.check.PlainLines("Local=a\r\n");                  // 2
  c.Layer("Layer=1 x", "Layer=1");                    // 3: text lost
  c.Header("[Area.2]", "[Area.002]");                 // 4
  c.Other("Local=A");                                 // 5: the folder of line 2
  c.Layer("Layer=2", "Layer=2");                      // 6
  c.Header("[Area.3]", "[Area.003]");                 // 7: no layer line yet
  c.Other("Local=a", 1);                              // 8: NUL; the folder of line 2
  c.check.Abandon();
  EXPECT_EQ(c.Lines(), (std::vector<std::uint64_t>{3, 5, 8, 8}));
  EXPECT_EQ(c.findings[1].message,
            "area [Area.002] has the same Local= folder as area [Area.001] (line 2)");
  c.check.End();
  EXPECT_EQ(c.findings.size(), 4u) << "nothing more after the end";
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

// The pass hands the plain lines between two marked lines over as one run;
// the run is looked at 64 bytes at a time. The same lines one by one must
// give the same findings on the same lines, wherever in a window a line
// begins: lines of every length, folders after blanks and in either case,
// lines that begin with "L" or a blank and hold no folder, and a run before
// the first area, whose folders count for nothing.
TEST(LibraryCheckTest, RunsOfPlainLinesGiveTheFindingsOfTheSameLinesOneByOne) {
  const auto area_lines = [](int area) {
    std::vector<std::string> lines;
    for (int filler = 0; filler < area % 5; ++filler) {
      lines.push_back("Title=" + std::string(static_cast<std::size_t>((area * 13 + filler * 7) % 90), 'x'));
    }
    lines.push_back(area % 4 == 1 ? "Lx=not a folder" : " \tTitle=indented");
    const std::string key = area % 3 == 0 ? "Local" : area % 3 == 1 ? "local" : "LOCAL";
    lines.push_back(std::string(static_cast<std::size_t>(area % 4), ' ') + key + "=f" +
                    std::to_string(area % 7));
    lines.push_back("Active=" + std::string(static_cast<std::size_t>(area % 61), 'T'));
    return lines;
  };
  const auto plain_run = [](const std::vector<std::string>& lines) {
    std::string run;
    for (const std::string& line : lines) run += line + "\r\n";
    return run;
  };
  const std::vector<std::string> before_areas = {"Local=f1", "  local=f2", std::string(70, 'y')};

  CollectedCheck by_runs;
  CollectedCheck one_by_one;
  by_runs.check.PlainLines(plain_run(before_areas));
  for (const std::string& line : before_areas) one_by_one.Other(line);
  for (int area = 1; area <= 60; ++area) {
    const std::string header = "[Area." + std::to_string(area) + "]";
    for (CollectedCheck* c : {&by_runs, &one_by_one}) {
      c->Header(header, header);
      c->Layer("Layer=1", "Layer=1");
    }
    const std::vector<std::string> lines = area_lines(area);
    by_runs.check.PlainLines(plain_run(lines));
    for (const std::string& line : lines) one_by_one.Other(line);
  }
  by_runs.check.End();
  one_by_one.check.End();

  ASSERT_EQ(one_by_one.findings.size(), 53u) << "every area after the first seven repeats a folder";
  EXPECT_EQ(by_runs.Lines(), one_by_one.Lines());
  for (std::size_t i = 0; i < one_by_one.findings.size(); ++i) {
    EXPECT_EQ(by_runs.findings[i].message, one_by_one.findings[i].message) << i;
  }
  EXPECT_EQ(by_runs.check.Summary("S"), one_by_one.check.Summary("S"));
}

TEST(LibraryCheckTest, QuotedLinesShowControlAndHighBytesAsHexAndAreCut) {
  EXPECT_EQ(Quoted("Title=a\"b\\c"), "\"Title=a\"b\\c\"");
  EXPECT_EQ(Quoted("M\x81nchen\t\x7F\x1b"), "\"M\\x81nchen\\x09\\x7F\\x1B\"");
  EXPECT_EQ(Quoted(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
  EXPECT_EQ(Quoted(std::string(61, 'x')), "\"" + std::string(60, 'x') + "\"...");
}

}  // namespace
}  // namespace kelda::tool
