#include "tool/renumber_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/line_reader.h"
#include "testing/memory_file_system.h"
#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

struct Step {
  std::string line;
  std::string becomes;
};

// One rule over lines in file order: what each becomes, and the numbers it
// leaves behind.
TEST(RenumberRuleTest, SaysWhatEachLineBecomesInFileOrder) {
  const std::vector<Step> steps = {
      {"Layer=5", "Layer=7"},  // before the first header: the number left behind
      {"[Area.017] x", "[Area.012]"},
      {"title=[area", "title=[area"},
      {"lAyEr=99", "Layer=12"},
      {"\x98"
       "=LAYER= [aREA.",
       "[Area.013]"},  // both markers: the header wins
      {"Local=x", "Local=x"},
      {"", ""},
      {"\xA6LAYER=\x82", "Layer=13"},
  };
  ProgramVariables variables;
  variables.AreaNumberText = "7";
  variables.AreaCounter = 12;
  RenumberRule rule(variables);
  for (const Step& step : steps) {
    EXPECT_EQ(rule.Rewrite(step.line), step.becomes) << "line \"" << step.line << "\"";
  }
  EXPECT_EQ(variables.AreaCounter, 14u);
  EXPECT_EQ(variables.AreaNumberText, "13");
}

TEST(RenumberRuleTest, NumbersGainDigitsAndKeepAtLeastThree) {
  ProgramVariables variables;
  variables.AreaCounter = 98;
  RenumberRule rule(variables);
  const std::vector<std::string> headers = {"[Area.098]", "[Area.099]", "[Area.100]"};
  for (const std::string& header : headers) EXPECT_EQ(rule.Rewrite("[AREA.1]"), header);
  variables.AreaCounter = 999;
  RenumberRule later(variables);
  EXPECT_EQ(later.Rewrite("[area.]"), "[Area.999]");
  EXPECT_EQ(later.Rewrite("[area.]"), "[Area.1000]");
  EXPECT_EQ(later.Rewrite("layer="), "Layer=1000");
}

// Whether a trigger of the rule fires in the line, its neighbour in the line.
bool HoldsATrigger(const RenumberRule& rule, std::string_view line) {
  for (const runtime::LineTrigger& trigger : rule.Triggers()) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (static_cast<unsigned char>(line[at]) != trigger.anchor) continue;
      const bool before = trigger.side == runtime::LineTrigger::Side::kBefore;
      if (before ? at == 0 : at + 1 == line.size()) continue;
      if (trigger.neighbours.find(line[before ? at - 1 : at + 1]) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

// Every line that the rule changes holds a trigger: every byte value in the
// place of each byte of each marker, alone and beside the other marker.
TEST(RenumberRuleTest, EveryMarkedLineHoldsATrigger) {
  ProgramVariables variables;
  variables.AreaCounter = 1;
  RenumberRule rule(variables);
  for (const std::string marker : {"[AREA.", "LAYER="}) {
    for (std::size_t position = 0; position < marker.size(); ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string line = marker;
        line[position] = static_cast<char>(byte);
        for (const std::string& text : {line, "x" + line + "y", "Layer" + line, line + "[Area"}) {
          if (FindMarkers(text) == LineMarker::kNone) continue;
          ASSERT_TRUE(HoldsATrigger(rule, text)) << "line \"" << text << "\"";
        }
      }
    }
  }
}

// The usual lines of a scenery library pass in runs: they hold no trigger.
TEST(RenumberRuleTest, TheUsualOtherLinesHoldNoTrigger) {
  ProgramVariables variables;
  const RenumberRule rule(variables);
  for (const std::string line : {"Title=Landscape 12 (Europe west)", "Local=scenery\\world\\x",
                                 "Active=TRUE", "Required=FALSE", "", "TextureID=3"}) {
    EXPECT_FALSE(HoldsATrigger(rule, line)) << "line \"" << line << "\"";
  }
  for (const std::string line : {"[Area.1]", "[aREA", "Layer=", "lAYER=", "x=R=y", "[A"}) {
    EXPECT_TRUE(HoldsATrigger(rule, line)) << "line \"" << line << "\"";
  }
}

// The run of plain lines that the reader finds with the rule's triggers ends
// at the first line that holds one, wherever it stands in the windows of the
// read-ahead, and never after a marked line.
TEST(RenumberRuleTest, TheReaderEndsARunAtTheFirstLineWithATrigger) {
  ProgramVariables variables;
  const RenumberRule rule(variables);
  const runtime::TriggerFilter filter(rule.Triggers());
  const std::vector<std::string> lines = {"[Area.017]", "  [aReA.5] ; c", "Title=My [Area.x]",
                                          "[\xA6rea.1]",  "[\x83rea.1]",    "[Are",
                                          "Layer=17",    "AYER=",          "Title=PLAYER=X",
                                          "la\x98"
                                          "er=",
                                          "R=",          "=R",             "Active=TRUE"};
  for (const std::string& line : lines) {
    for (std::size_t offset = 0; offset < 140; ++offset) {
      const std::string before = offset < 2 ? "" : std::string(offset - 2, '=') + "\r\n";
      const std::string content = before + line + "\r\nLayer=7\r\n";
      testing::MemoryFileSystem files;
      files.AddFile("IN.TXT", content);
      runtime::FolderHandle folder = -1;
      ASSERT_EQ(files.OpenCurrentFolder(folder), 0);
      runtime::FileHandle handle = -1;
      ASSERT_EQ(files.Open(folder, "IN.TXT", runtime::OpenMode::kReadOnly, handle), 0);
      {
        const runtime::LineReader::BlockReadCheck no_check = nullptr;
        runtime::LineReader reader(files, handle, no_check);
        ASSERT_FALSE(reader.AtEnd());
        const std::size_t expected = HoldsATrigger(rule, line) ? before.size()
                                                                : before.size() + line.size() + 2;
        ASSERT_EQ(reader.PlainLines(&filter).size(), expected)
            << "line \"" << line << "\" after " << offset << " bytes";
        if (FindMarkers(line) != LineMarker::kNone) {
          ASSERT_EQ(expected, before.size());
        }
      }
      files.Close(handle);
      files.CloseFolder(folder);
    }
  }
}

}  // namespace
}  // namespace kelda::tool
