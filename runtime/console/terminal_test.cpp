#include "runtime/console/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {
namespace {

class FakeDevice : public TerminalDevice {
 public:
  void Write(std::string_view bytes) override {
    if (write_fails) RaiseRunTimeError(error::kDeviceIoError);
    written.append(bytes);
  }
  std::optional<ScreenSize> Size() override { return size; }
  TerminalInput Read(int timeout_ms) override {
    if (script.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
      return {};
    }
    TerminalInput input = script.front();
    script.pop_front();
    return input;
  }
  bool TakeResize() noexcept override { return std::exchange(resized, false); }

  // Everything written since the last call.
  std::string TakeWritten() { return std::exchange(written, {}); }

  std::string written;
  std::optional<ScreenSize> size = ScreenSize{10, 5};
  std::deque<TerminalInput> script;
  bool resized = false;
  bool write_fails = false;
};

class FakeControl : public TerminalControl {
 public:
  void EnterRawMode() override { raw = true; }
  void RestoreModes() noexcept override {
    raw = false;
    ++restores;
  }
  void PrepareSignalBytes(std::string_view give_back_bytes,
                          std::string_view take_again_bytes) noexcept override {
    give_back = give_back_bytes;
    take_again = take_again_bytes;
  }
  bool TakeRedrawRequest() noexcept override { return std::exchange(redraw, false); }

  bool raw = false;
  int restores = 0;
  std::string give_back;
  std::string take_again;
  bool redraw = false;
};

TerminalInput Bytes(std::string bytes) {
  return TerminalInput{.bytes = std::move(bytes)};
}

void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

// A 10 by 5 terminal whose cursor stands in row 3, column 4.
class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() { device_.script.push_back(Bytes("\x1b[3;4R")); }

  FakeDevice device_;
  FakeControl control_;
};

TEST_F(TerminalTest, TakeOverAsksForTheCursorAndSetsTheScrollRegionWithoutClearing) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_TRUE(control_.raw);
  EXPECT_EQ(device_.TakeWritten(), "\x1b[6n\x1b[1;4r\x1b[3;4H");
  EXPECT_EQ(terminal.screen().size(), (ScreenSize{10, 5}));
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{3, 4}));
}

TEST_F(TerminalTest, KeysTypedAroundTheCursorReportAreKept) {
  device_.script.front() = Bytes("ab\x1b[2;1Rc");
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{2, 1}));
  EXPECT_EQ(terminal.Read(0).bytes, "abc");
}

TEST_F(TerminalTest, CursorOnTheKeyRowMovesTheScreenUpOneRow) {
  device_.script.front() = Bytes("\x1b[5;7R");
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[6n\x1b"
            "D\x1b[1;4r\x1b[4;7H");
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{4, 7}));
}

TEST_F(TerminalTest, UnknownSizeAndNoAnswerFallBackTo80By25AndTheBottomWindowRow) {
  device_.size.reset();
  device_.script.front() = TerminalInput{.ended = true};
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.screen().size(), (ScreenSize{80, 25}));
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{24, 1}));
}

TEST_F(TerminalTest, SilentTerminalIsAskedOnlyForAShortWhile) {
  device_.script.clear();
  const auto start = std::chrono::steady_clock::now();
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(Terminal::kCursorReportTimeoutMs));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{4, 1}));
}

TEST_F(TerminalTest, PresentSendsOneFrameOfWhatChanged) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.TakeWritten();
  Show(terminal.screen(), "hi");
  terminal.Present();
  EXPECT_EQ(device_.TakeWritten(), "\x1b[?25l\x1b[3;4Hhi\x1b[3;6H");
  terminal.Present();
  EXPECT_EQ(device_.TakeWritten(), "");
}

TEST_F(TerminalTest, GiveBackUndoesEveryChangeOnceAndLeavesTheCursorWhereTheOutputStopped) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  terminal.screen().SetKeyLabels(true);
  terminal.screen().SetCursorVisible(true);
  terminal.screen().SetCursorShape(CursorShape::kBlock);
  terminal.Present();
  Show(terminal.screen(), "ok");
  device_.TakeWritten();

  terminal.GiveBack();
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[?25l\x1b[3;4Hok\x1b[3;6H\x1b[?25h"  // the last frame
            "\x1b[5;1H\x1b[2K"                        // key labels blanked
            "\x1b[0 q\x1b[?25h"                       // default cursor, visible
            "\x1b[r\x1b[3;6H");                       // no region, cursor back
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.give_back, "");

  terminal.GiveBack();
  terminal.Present();
  EXPECT_EQ(device_.TakeWritten(), "");
  EXPECT_EQ(control_.restores, 1);
}

TEST_F(TerminalTest, SignalBytesFollowTheScreen) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(control_.give_back, "\x1b[5;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b[3;4H");
  EXPECT_EQ(control_.take_again, "\x1b[1;4r");
  Show(terminal.screen(), "x");
  terminal.Present();
  EXPECT_EQ(control_.give_back, "\x1b[5;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b[3;5H");
}

TEST_F(TerminalTest, ResizeTakesTheNewSizeAndDrawsEverythingAgain) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Show(terminal.screen(), "ab");
  terminal.Present();
  device_.TakeWritten();

  device_.size = ScreenSize{3, 3};
  device_.resized = true;
  device_.script.push_back(TerminalInput{.woken = true});
  const TerminalInput input = terminal.Read(-1);
  EXPECT_TRUE(input.resized);
  EXPECT_EQ(terminal.screen().size(), (ScreenSize{3, 3}));
  EXPECT_EQ(terminal.screen().cursor(), (CursorPosition{2, 4}));
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[?25l\x1b[0m\x1b[1;2r\x1b[1;1H   \x1b[2;1H   \x1b[3;1H   \x1b[2;3H");
  EXPECT_EQ(control_.take_again, "\x1b[1;2r");
}

TEST_F(TerminalTest, SizeChangeNoticedWhileShowingIsDrawnAndReportedAtTheNextRead) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.TakeWritten();
  device_.size = ScreenSize{3, 3};
  device_.resized = true;
  Show(terminal.screen(), "a");
  terminal.Present();
  EXPECT_EQ(terminal.screen().size(), (ScreenSize{3, 3}));
  EXPECT_EQ(device_.TakeWritten().substr(0, 16), "\x1b[?25l\x1b[0m\x1b[1;2r");

  device_.script.push_back(Bytes("k"));
  EXPECT_TRUE(terminal.Read(-1).resized);
  device_.script.push_back(Bytes("l"));
  EXPECT_FALSE(terminal.Read(-1).resized);
}

TEST_F(TerminalTest, LateCursorReportIsNoKey) {
  device_.script.clear();
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.script.push_back(Bytes("\x1b[3;1Rj"));
  device_.script.push_back(Bytes("\x1b[3;1R"));
  EXPECT_EQ(terminal.Read(-1).bytes, "j");
  EXPECT_EQ(terminal.Read(-1).bytes, "\x1b[3;1R");  // only one answer was asked for
}

TEST_F(TerminalTest, ReturnFromASignalDrawsEverythingAgain) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.TakeWritten();
  control_.redraw = true;
  device_.script.push_back(Bytes("k"));
  const TerminalInput input = terminal.Read(-1);
  EXPECT_EQ(input.bytes, "k");
  EXPECT_FALSE(input.resized);
  EXPECT_EQ(device_.TakeWritten().substr(0, 16), "\x1b[?25l\x1b[0m\x1b[1;4r");
}

TEST_F(TerminalTest, ModesComeBackEvenWhenTheTerminalCannotBeWritten) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.write_fails = true;
  terminal.GiveBack();
  EXPECT_FALSE(control_.raw);
}

TEST_F(TerminalTest, FailedTakeOverGivesTheModesBack) {
  device_.write_fails = true;
  EXPECT_THROW((Terminal{device_, control_, TerminalCharset::Ascii()}), RunTimeError);
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.restores, 1);
}

TEST(CursorReportTest, TakesTheFirstCompleteReportOutOfTheInput) {
  struct Case {
    std::string input;
    std::optional<CursorPosition> report;
    std::string rest;
  };
  const Case cases[] = {
      {"\x1b[12;34R", CursorPosition{12, 34}, ""},
      {"x\x1b[1;2Ry", CursorPosition{1, 2}, "xy"},
      {"\x1b[A\x1b[3;4R", CursorPosition{3, 4}, "\x1b[A"},  // an arrow key typed ahead
      {"\x1b[3;", std::nullopt, "\x1b[3;"},                 // not complete yet
      {"\x1b[;4R", std::nullopt, "\x1b[;4R"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    EXPECT_EQ(TakeCursorReport(input), c.report) << c.input.substr(1);
    EXPECT_EQ(input, c.rest) << c.input.substr(1);
  }
}

}  // namespace
}  // namespace kelda::runtime
