#include "runtime/console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelda::runtime {
namespace {

void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

// A 4-column screen with a text window of two rows, rendered in byte mode;
// the first frame (which hides the cursor) is already sent.
class RendererTest : public ::testing::Test {
 protected:
  RendererTest() { renderer_.Render(screen_); }

  Screen screen_{ScreenSize{4, 3}};
  TerminalRenderer renderer_{screen_, GlyphMode::kBytes};
};

TEST(RendererFirstFrameTest, HidesTheCursorAndLeavesTheCellsAlone) {
  Screen screen{ScreenSize{4, 3}};
  TerminalRenderer renderer{screen, GlyphMode::kBytes};
  EXPECT_EQ(renderer.Render(screen), "\x1b[?25l");
  EXPECT_EQ(renderer.Render(screen), "");
}

TEST_F(RendererTest, WritesOnlyTheChangedRunOfARowAndPlacesTheCursor) {
  Show(screen_, "abc");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[1;1Habc\x1b[1;4H");
  screen_.PutCell(1, 2, 'X');
  screen_.PutCell(2, 3, 'Y');
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[1;2HX\x1b[2;3HY\x1b[1;4H");
}

TEST_F(RendererTest, CursorPastTheMarginShowsInTheLastColumn) {
  Show(screen_, "abcd");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[1;1Habcd\x1b[1;4H");
}

TEST_F(RendererTest, ScrollUsesTheTerminalsScrollAndLeavesTheKeyRow) {
  screen_.SetKeyLabels(true);
  Show(screen_, "ab");
  screen_.EndLine();
  Show(screen_, "cd");
  renderer_.Render(screen_);

  screen_.EndLine();
  Show(screen_, "e");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[1S\x1b[2;1He\x1b[2;2H");
}

TEST_F(RendererTest, MoreScrollsThanWindowRowsScrollTheWholeRegion) {
  Show(screen_, "ab");
  renderer_.Render(screen_);
  for (int i = 0; i < 3; ++i) screen_.ScrollWindow();
  Show(screen_, "c");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[2S\x1b[1;3Hc\x1b[1;4H");
}

TEST_F(RendererTest, ClearingErasesWhatTheTerminalShowedBeforeTheProgram) {
  screen_.SetKeyLabels(true);
  renderer_.Render(screen_);
  screen_.Clear();
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[2J\x1b[3;1H1\x1b[1;1H");
}

TEST_F(RendererTest, ScrollsAroundAClearingAreCoveredByTheErase) {
  Show(screen_, "ab");
  screen_.ScrollWindow();
  screen_.Clear();
  Show(screen_, "cd");
  screen_.EndLine();
  screen_.EndLine();
  Show(screen_, "e");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[2J\x1b[2;1He\x1b[2;2H");
}

TEST_F(RendererTest, FullRedrawSetsTheScrollRegionAndDrawsEveryRow) {
  Show(screen_, "ab");
  renderer_.Render(screen_);
  renderer_.RequestFullRedraw();
  EXPECT_EQ(renderer_.Render(screen_),
            "\x1b[?25l\x1b[0m\x1b[1;2r\x1b[1;1Hab  \x1b[2;1H    \x1b[3;1H    \x1b[1;3H");
  EXPECT_EQ(renderer_.Render(screen_), "");
}

TEST_F(RendererTest, FullRedrawSetsTheCursorAgain) {
  screen_.SetCursorVisible(true);
  renderer_.Render(screen_);
  renderer_.RequestFullRedraw();
  EXPECT_EQ(renderer_.Render(screen_),
            "\x1b[?25l\x1b[0m\x1b[1;2r\x1b[1;1H    \x1b[2;1H    \x1b[3;1H    \x1b[1;1H"
            "\x1b[4 q\x1b[?25h");
}

TEST_F(RendererTest, ResizeDrawsEverythingInTheNewSize) {
  screen_.Resize({2, 4});
  EXPECT_EQ(renderer_.Render(screen_),
            "\x1b[0m\x1b[1;3r\x1b[1;1H  \x1b[2;1H  \x1b[3;1H  \x1b[4;1H  \x1b[1;1H");
}

TEST_F(RendererTest, VisibleCursorGetsItsShapeAndHidesWhileCellsAreDrawn) {
  screen_.SetCursorVisible(true);
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[4 q\x1b[?25h");

  screen_.SetCursorShape(CursorShape::kBlock);
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[2 q");

  Show(screen_, "a");
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[?25l\x1b[1;1Ha\x1b[1;2H\x1b[?25h");

  screen_.SetCursorVisible(false);
  EXPECT_EQ(renderer_.Render(screen_), "\x1b[?25l");
}

TEST_F(RendererTest, EachBeepRingsTheBellOnce) {
  screen_.Beep();
  screen_.Beep();
  EXPECT_EQ(renderer_.Render(screen_), "\a\a");
  EXPECT_EQ(renderer_.Render(screen_), "");
}

TEST(RendererOneRowWindowTest, ScrollsAreDrawnAsCellsWithoutAScrollRegion) {
  Screen screen{ScreenSize{3, 2}};
  TerminalRenderer renderer{screen, GlyphMode::kBytes};
  Show(screen, "abc");
  renderer.Render(screen);
  Show(screen, "d");
  EXPECT_EQ(renderer.Render(screen), "\x1b[1;1Hd  \x1b[1;2H");
}

TEST(GlyphTest, Utf8ShowsTheCodePage850GlyphAndBytesPassUnchanged) {
  struct Case {
    std::uint8_t byte;
    std::string_view utf8;
    std::string_view bytes;
  };
  const Case cases[] = {
      {'A', "A", "A"},
      {0x84, "\xc3\xa4", "\x84"},      // ä
      {0xDB, "\xe2\x96\x88", "\xdb"},  // full block
      {0x01, "\xe2\x98\xba", "?"},     // smiley; a control code would act on the terminal
      {0x1B, "\xe2\x86\x90", "?"},     // left arrow, never an escape
      {0x7F, "\xe2\x8c\x82", "?"},     // house
      {0x00, " ", " "},
  };
  for (const Case& c : cases) {
    std::string utf8;
    std::string bytes;
    AppendGlyph(c.byte, GlyphMode::kUtf8, utf8);
    AppendGlyph(c.byte, GlyphMode::kBytes, bytes);
    EXPECT_EQ(utf8, c.utf8) << int{c.byte};
    EXPECT_EQ(bytes, c.bytes) << int{c.byte};
  }
}

TEST(GlyphTest, Utf8FramesCarryTheGlyphs) {
  Screen screen{ScreenSize{4, 3}};
  TerminalRenderer renderer{screen, GlyphMode::kUtf8};
  renderer.Render(screen);
  screen.PutCharacter(0x81);
  EXPECT_EQ(renderer.Render(screen), "\x1b[1;1H\xc3\xbc\x1b[1;2H");
}

}  // namespace
}  // namespace kelda::runtime
