#include "tool/tool_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::tool::texts {
namespace {

using Texts = std::vector<std::string_view>;

Texts Of(const Row& row) {
  return {row.texts().begin(), row.texts().end()};
}

// The one place where the dialogue's texts are written out byte for byte,
// each text of a row on its own; every other test takes them from the table.
// "\"" is the double quote shown as a text of its own; 0x81, 0x84 and 0x94
// are u, a and o umlaut in code page 850.
TEST(ToolTexts, StartScreenIsSpelledExactlyTextByText) {
  const std::vector<Texts> expected{
      {},
      {},
      {"           ", "Programm zum umnumerieren von SCENERY.CFG Eintr\x84gen "},
      {"                       ", "von Velmarsch "},
      {"                            ", "Oktober 2000"},
      {},
      {},
      {},
      {"Dieses Programm nummeriert die Zeilen ", "\"", "[Area=.xxx]", "\""},
      {"\"", "und Layer=xxx", "\"", " in der Datei ", "\"", "SCENERY.NEW", "\"",
       " der Reihenfolge nach um"},
      {"wobei eine neue Datei ", "\"", "SCENERY.CFG", "\"", " erzeugt wird "},
      {},
      {"Benenne die alte  SCENERY.CFG-Datei in (z.B.) ", "\"", "SCENERY.OLD", "\"", " um "},
      {"Erstelle eine Datei ", "\"", "SCENERY.NEW", "\"", " in der sich alle gew\x81nschten "},
      {"Eintr\x84ge in der richtigen Reihenfolge befinden"},
      {"Wechsle in das Verzeichnis in dem sich die beiden Dateien befinden!"},
      {},
  };
  std::vector<Texts> table;
  for (const Row& row : kStartScreen) table.push_back(Of(row));
  EXPECT_EQ(table, expected);
  // The leading spaces of the banner are counted, not read off the line.
  EXPECT_EQ(kStartScreen[2].texts()[0].size(), 11u);
  EXPECT_EQ(kStartScreen[3].texts()[0].size(), 23u);
  EXPECT_EQ(kStartScreen[4].texts()[0].size(), 28u);
}

TEST(ToolTexts, QuestionNoticesAndEndScreenAreSpelledExactly) {
  EXPECT_EQ(kConfirmationPrompt, "Ist alles soweit OK (n)");
  EXPECT_EQ(kEnterPrompt, "");
  EXPECT_EQ(Of(kRefusal), Texts{"Solange nicht alles OK ist r\x81hre ich hier keinen Finger!!"});
  EXPECT_EQ(Of(kOutputExists), (Texts{"Die Datei ", "\"", "SCENERY.CFG", "\"", " gibt es schon!!!!"}));
  EXPECT_EQ(Of(kOutputExistsAdvice), Texts{"Bitte die Datei umbenennen oder l\x94schen !!!"});
  // Three spaces on each side of the file name.
  EXPECT_EQ(Of(kInputMissing), Texts{"Die Datei   SCENERY.NEW   fehlt !!"});
  EXPECT_EQ(kRetry, "Eingabe korrigieren");
  const std::string thirty_three_spaces(33, ' ');
  EXPECT_EQ(Of(kEndScreen), (Texts{thirty_three_spaces, "FERTIG!"}));
  EXPECT_EQ(kEmptyRowsBeforeEnd, 6);
  EXPECT_EQ(kEmptyRowsAfterEnd, 3);
}

// What the usage says of the dialogue is what the dialogue shows.
TEST(ToolTexts, UsageQuotesTheDialoguesOwnQuestionAndEndWord) {
  EXPECT_NE(kUsage.find("\"" + std::string(kConfirmationPrompt) + "?\""), std::string_view::npos);
  EXPECT_NE(kUsage.find("\"" + std::string(kEndScreen.texts().back()) + "\""),
            std::string_view::npos);
}

}  // namespace
}  // namespace kelda::tool::texts
