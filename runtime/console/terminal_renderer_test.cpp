#include "runtime/console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/latin1_charset.h"

namespace kelda::runtime {
namespace {

using testing::Latin1Charset;

void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

// A 4-column screen with a text window of two rows, rendered in ASCII;
// the first frame (which hides the cursor) is already sent.
class RendererTest : public ::testing::Test {
 protected:
  RendererTest() { renderer_.Render(screen_); }

  Screen screen_{ScreenSize{4, 3}};
  TerminalRenderer renderer_{screen_, TerminalCharset::Ascii()};
};

TEST(RendererFirstFrameTest, HidesTheCursorAndLeavesTheCellsAlone) {
  Screen screen{ScreenSize{4, 3}};
  TerminalRenderer renderer{screen, TerminalCharset::Ascii()};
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
  TerminalRenderer renderer{screen, TerminalCharset::Ascii()};
  Show(screen, "abc");
  renderer.Render(screen);
  Show(screen, "d");
  EXPECT_EQ(renderer.Render(screen), "\x1b[1;1Hd  \x1b[1;2H");
}

// The terminal has one row, the screen two: the window's row is shown, the
// key row is not written over it, and no scroll region stays from before.
TEST(RendererOneRowTerminalTest, ShowsTheWindowRowAlone) {
  Screen screen{ScreenSize{3, 4}};
  TerminalRenderer renderer{screen, TerminalCharset::Ascii()};
  renderer.Render(screen);
  screen.SetKeyLabels(true);
  screen.Resize({3, 1});
  Show(screen, "ab");
  renderer.FitRows(1);
  EXPECT_EQ(renderer.Render(screen), "\x1b[0m\x1b[r\x1b[1;1Hab \x1b[1;3H");
  Show(screen, "c");
  EXPECT_EQ(renderer.Render(screen), "\x1b[1;3Hc\x1b[1;3H");
}

TEST(GlyphTest, FramesCarryTheCellsInTheTerminalsSet) {
  struct Case {
    TerminalCharset charset;
    std::string_view frame;
  };
  const Case cases[] = {
      {TerminalCharset::Utf8(), "\x1b[1;1H\xc3\xbc\xc3\xa4\x1b[1;3H"},
      {Latin1Charset(), "\x1b[1;1H\xfc\xe4\x1b[1;3H"},
      {TerminalCharset::Ascii(), "\x1b[1;1Hua\x1b[1;3H"},
  };
  for (const Case& c : cases) {
    Screen screen{ScreenSize{4, 3}};
    TerminalRenderer renderer{screen, c.charset};
    renderer.Render(screen);
    screen.PutCharacter(0x81);  // ü
    screen.PutCharacter(0x84);  // ä
    EXPECT_EQ(renderer.Render(screen), c.frame);
  }
}

// The bytes of `frame` that are not part of an escape sequence.
std::string CellBytesOf(std::string_view frame) {
  std::string cells;
  for (std::size_t index = 0; index < frame.size(); ++index) {
    if (frame[index] != '\x1b') {
      cells += frame[index];
      continue;
    }
    // Esc [ parameters and intermediates, then the final byte.
    index += 2;
    while (index < frame.size() && (frame[index] < 0x40 || frame[index] > 0x7E)) ++index;
  }
  return cells;
}

// Every byte of code page 850 on a screen, drawn as changes, scrolled and
// drawn whole: in a set of one byte a character each cell is one printable
// byte and no byte of a frame is a C1 code; in ASCII none is from 0x80 up.
TEST(GlyphTest, NoFrameOfASetOfOneByteACharacterCarriesAControlCode) {
  struct Case {
    TerminalCharset charset;
    std::uint8_t above;  // no byte of a frame lies in 0x80 .. above
  };
  const Case cases[] = {{Latin1Charset(), 0x9F}, {TerminalCharset::Ascii(), 0xFF}};
  for (const Case& c : cases) {
    Screen screen{ScreenSize{16, 18}};
    TerminalRenderer renderer{screen, c.charset};
    std::string frames = renderer.Render(screen);
    for (unsigned byte = 0; byte < 0x100; ++byte) {
      screen.PutCharacter(static_cast<std::uint8_t>(byte));
    }
    frames += renderer.Render(screen);
    screen.ScrollWindow();
    frames += renderer.Render(screen);
    renderer.RequestFullRedraw();
    frames += renderer.Render(screen);

    const std::string cells = CellBytesOf(frames);
    // One byte a cell: 255 changed cells (the blank 0x20 stood there
    // already), none after the scroll, then every cell of the screen.
    EXPECT_EQ(cells.size(), 255u + 16u * 18u);
    for (const char byte : cells) {
      const auto value = static_cast<std::uint8_t>(byte);
      EXPECT_TRUE((value >= 0x20 && value < 0x7F) || value >= 0xA0) << int{value};
    }
    for (const char byte : frames) {
      const auto value = static_cast<std::uint8_t>(byte);
      EXPECT_FALSE(value >= 0x80 && value <= c.above) << int{value};
    }
  }
}

}  // namespace
}  // namespace kelda::runtime
