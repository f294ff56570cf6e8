#include "runtime/console/line_echo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/console/line_editor.h"

namespace kelda::runtime {
namespace {

// What a terminal that knows only printable characters, spaces and BS shows
// after `bytes`: the row, and the cursor's column from 0.
struct Row {
  std::string cells;
  std::size_t cursor = 0;

  void Take(std::string_view bytes) {
    for (char byte : bytes) {
      if (byte == '\b') {
        ASSERT_GT(cursor, 0u) << "BS at the start of the row";
        --cursor;
        continue;
      }
      ASSERT_GE(byte, ' ') << "control code " << int{byte};
      if (cursor == cells.size()) cells += ' ';
      cells[cursor++] = byte;
    }
  }
  std::string Shown() const { return cells.substr(0, cells.find_last_not_of(' ') + 1); }
};

struct Step {
  const char* line;
  std::size_t position;
  const char* bytes;  // what the echo sends for it
};

// The line editor's states one after the other, as keys make them.
TEST(LineEchoTest, EachEditSendsTheFewBytesThatShowIt) {
  const std::vector<Step> steps = {
      {"j", 1, "j"},             // typed
      {"ja", 2, "a"},            // typed
      {"j", 1, "\b \b"},         // Backspace at the end
      {"j", 1, ""},              // nothing changed
      {"jx", 2, "x"},            //
      {"jx", 0, "\b\b"},         // Home
      {"jx", 1, "j"},            // Right: the character again
      {"jax", 2, "ax\b"},        // inserted inside: the rest again, back to the place
      {"jbx", 2, "\bb"},         // overwritten before the cursor
      {"", 0, "\b\b   \b\b\b"},  // Esc: all blanked
      {"nein", 4, "nein"},       //
      {"nEin", 2, "\b\b\bE"},    // an earlier character changed: from there on
      {"nEin", 4, "in"},         // End
  };
  LineEcho echo;
  Row row;
  for (const Step& step : steps) {
    const std::string bytes = echo.Draw(step.line, step.position);
    EXPECT_EQ(bytes, step.bytes) << step.line << " at " << step.position;
    row.Take(bytes);
    EXPECT_EQ(row.Shown(), step.line);
    EXPECT_EQ(row.cursor, step.position) << step.line;
  }
}

TEST(LineEchoTest, MoveBehindTextPrintsTheRestAgain) {
  LineEcho echo;
  Row row;
  row.Take(echo.Draw("ja", 0));
  const std::string bytes = echo.MoveBehindText();
  EXPECT_EQ(bytes, "ja");
  row.Take(bytes);
  EXPECT_EQ(row.cursor, 2u);
  EXPECT_EQ(echo.MoveBehindText(), "");
}

TEST(LineEchoTest, ShorterLineFromTheMiddleBlanksTheRestAndComesBack) {
  LineEcho echo;
  Row row;
  row.Take(echo.Draw("abcdef", 6));
  const std::string bytes = echo.Draw("abf", 2);  // Ctrl+End after two Lefts, say
  row.Take(bytes);
  EXPECT_EQ(bytes, "\b\b\b\bf   \b\b\b\b");
  EXPECT_EQ(row.Shown(), "abf");
  EXPECT_EQ(row.cursor, 2u);
}

// Whatever the line editor does, the row shows its line with the cursor at
// its editing position.
TEST(LineEchoTest, RowFollowsTheLineEditorThroughManyEdits) {
  const Key keys[] = {
      Key::Character('a'),      Key::Character('b'),        Key::Character('c'),
      Key{KeyCode::kBackspace}, Key{KeyCode::kDelete},      Key{KeyCode::kTab},
      Key{KeyCode::kInsert},    Key{KeyCode::kLeft},        Key{KeyCode::kRight},
      Key{KeyCode::kHome},      Key{KeyCode::kEnd},         Key{KeyCode::kWordLeft},
      Key{KeyCode::kWordRight}, Key{KeyCode::kDeleteToEnd}, Key{KeyCode::kErase},
      Key::Character(' '),
  };
  std::uint32_t state = 12345;
  for (int run = 0; run < 50; ++run) {
    LineEditor editor;
    LineEcho echo;
    Row row;
    for (int step = 0; step < 200; ++step) {
      state = state * 1664525u + 1013904223u;
      const Key key = keys[(state >> 16) % std::size(keys)];
      editor.Apply(key);
      row.Take(echo.Draw(editor.line(), editor.position()));
      ASSERT_EQ(row.Shown(), editor.line().substr(0, editor.line().find_last_not_of(' ') + 1))
          << "run " << run << ", step " << step;
      ASSERT_EQ(row.cursor, editor.position()) << "run " << run << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace kelda::runtime
