/*
 * Feeds scripted reads through the real decoder and checks the timeouts asked for as well as the
 * keys, since a timeout shows whether a sequence was open.
 */
#include "runtime/console/decoding_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/memory_console_devices.h"

namespace kelda::runtime {
namespace {

class DecodingKeyboardTest : public ::testing::Test {
 protected:
  testing::KeyboardScript script_;
  // Declared after script_, which it holds by reference, so it is destroyed first.
  DecodingKeyboard keyboard_{script_, TerminalCharset::Utf8()};
};

TEST_F(DecodingKeyboardTest, GivesTheKeysOfEachReadAndWaitsAsAskedOutsideASequence) {
  script_.Send("a\x1b[D\r");
  EXPECT_EQ(keyboard_.Read(),
            (std::vector<Key>{Key::Character('a'), Key{KeyCode::kLeft}, Key{KeyCode::kEnter}}));
  EXPECT_EQ(script_.timeouts(), (std::vector<int>{-1}));
}

// The rest of a sequence is awaited briefly; silence completes what came.
TEST_F(DecodingKeyboardTest, LoneEscIsTheEscKeyAfterABriefSilence) {
  script_.Send("\x1b");
  script_.Send("");
  EXPECT_TRUE(keyboard_.Read().empty());
  EXPECT_EQ(keyboard_.Read(), (std::vector<Key>{Key{KeyCode::kErase}}));
  EXPECT_EQ(script_.timeouts(), (std::vector<int>{-1, DecodingKeyboard::kSequenceTimeoutMs}));
}

TEST_F(DecodingKeyboardTest, SequenceSentInTwoReadsIsOneKey) {
  script_.Send("\x1b[");
  // The decoder still holds Esc [ from the first read, so H arrives as a final byte with number 1,
  // which is Home.
  script_.Send("H");
  EXPECT_TRUE(keyboard_.Read().empty());
  EXPECT_EQ(keyboard_.Read(), (std::vector<Key>{Key{KeyCode::kHome}}));
}

TEST_F(DecodingKeyboardTest, DiscardForgetsTheStartOfASequence) {
  script_.Send("\x1b[");
  EXPECT_TRUE(keyboard_.Read().empty());
  keyboard_.Discard();
  EXPECT_EQ(script_.discards(), 1);
  // Had Discard left the decoder mid-sequence, this D would complete Esc [ D and give Left.
  script_.Send("D");
  EXPECT_EQ(keyboard_.Read(), (std::vector<Key>{Key::Character('D')}));
  EXPECT_EQ(script_.timeouts().back(), -1);
}

}  // namespace
}  // namespace kelda::runtime
