#include "runtime/console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/key_names.h"
#include "testing/latin1_charset.h"

namespace kelda::runtime {
namespace {

// The keys that a run of bytes completes, fed one at a time.
std::vector<Key> Fed(KeyDecoder& decoder, std::string_view bytes) {
  std::vector<Key> keys;
  for (const char byte : bytes) decoder.Feed(static_cast<std::uint8_t>(byte), keys);
  return keys;
}

using testing::KeysOf;

enum class Encoding { kLatin1, kAscii, kUtf8 };
enum class Then { kWait, kTimeout };

struct DecoderCase {
  std::string bytes;
  std::string keys;  // a key script: "{Left}", "{F}", "{Refused}", characters
  Encoding encoding = Encoding::kLatin1;
  Then then = Then::kWait;
};

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      text.push_back(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned{value});
      text += hex;
    }
  }
  return text;
}

TerminalCharset CharsetOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kLatin1:
      return testing::Latin1Charset();
    case Encoding::kAscii:
      return TerminalCharset::Ascii();
    case Encoding::kUtf8:
      break;
  }
  return TerminalCharset::Utf8();
}

// Feeds the bytes one at a time, as they come from a terminal.
std::vector<Key> Decode(const DecoderCase& test) {
  KeyDecoder decoder(CharsetOf(test.encoding));
  std::vector<Key> keys;
  for (const char byte : test.bytes) {
    decoder.Feed(static_cast<std::uint8_t>(byte), keys);
  }
  if (test.then == Then::kTimeout) {
    if (const auto pending = decoder.FlushPending()) keys.push_back(*pending);
  }
  return keys;
}

const std::string kLongParameters(20, '1');

const std::vector<DecoderCase> kCases = {
    // Plain bytes.
    {"a", "a"},
    {"\r", "{Enter}"},
    {"\x03", "{Ctrl+C}"},
    {"\x01", "\x01"},
    {"\x08", "{Backspace}"},
    {"\x7F", "{Backspace}"},
    // Cursor keys, CSI and SS3.
    {"\x1B[A", "{Refused}"},
    {"\x1BOA", "{Refused}"},
    {"\x1B[B", "{Refused}"},
    {"\x1BOB", "{Refused}"},
    {"\x1B[D", "{Left}"},
    {"\x1BOD", "{Left}"},
    {"\x1B[C", "{Right}"},
    {"\x1BOC", "{Right}"},
    // Home, End, Ins, Del, PgUp, PgDn.
    {"\x1B[H", "{Home}"},
    {"\x1BOH", "{Home}"},
    {"\x1B[1~", "{Home}"},
    {"\x1B[7~", "{Home}"},
    {"\x1B[F", "{End}"},
    {"\x1BOF", "{End}"},
    {"\x1B[4~", "{End}"},
    {"\x1B[8~", "{End}"},
    {"\x1B[2~", "{Ins}"},
    {"\x1B[3~", "{Del}"},
    {"\x1B[5~", "{Refused}"},
    {"\x1B[6~", "{Refused}"},
    // Modified keys.
    {"\x1B[1;5D", "{Ctrl+Left}"},
    {"\x1B[1;5C", "{Ctrl+Right}"},
    {"\x1B[1;5F", "{Ctrl+End}"},
    {"\x1B[4;5~", "{Ctrl+End}"},
    {"\x1B[8;5~", "{Ctrl+End}"},
    {"\x1B[1;5H", "{Refused}"},
    {"\x1B[1;5~", "{Refused}"},
    {"\x1B[6;5~", "{Refused}"},
    {"\x1B[1;2D", "{Refused}"},
    {"\x1B[1;3C", "{Refused}"},
    {"\x1B[3;5~", "{Refused}"},
    {"\x1B[1;5A", "{Refused}"},
    {"\x1B[1;1D", "{Left}"},
    {"\x1B[5D", "{Ctrl+Left}"},
    {"\x1BO5C", "{Ctrl+Right}"},
    {"\x1BOd", "{Ctrl+Left}"},
    {"\x1BOc", "{Ctrl+Right}"},
    {"\x1B[d", "{Refused}"},
    {"\x1B[8^", "{Ctrl+End}"},
    {"\x1B[7^", "{Refused}"},
    {"\x1B[8$a", "{Refused}a"},
    // Function keys: short forms, numbered forms with their gaps, modified forms.
    {"\x1BOP\x1BOQ\x1BOR\x1BOS", "{F}{F}{F}{F}"},
    {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~", "{F}{F}{F}{F}{F}"},
    {"\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~", "{F}{F}{F}{F}{F}"},
    {"\x1B[23~\x1B[24~", "{F}{F}"},
    {"\x1B[16~", "{Refused}"},
    {"\x1B[22~", "{Refused}"},
    {"\x1B[25~", "{Refused}"},
    {"\x1B[1;2P", "{F}"},
    {"\x1B[1;5S", "{F}"},
    {"\x1BO2Q", "{F}"},
    {"\x1B[15;5~", "{F}"},
    {"\x1B[24;2~", "{F}"},
    {"\x1B[[A", "{F}"},
    {"\x1B[[E", "{F}"},
    {"\x1B[[Z", "{Refused}"},
    // Sequences that name no key: one refused key each, never stray characters.
    {"\x1B[Zab", "{Refused}ab"},
    {"\x1B[200~x", "{Refused}x"},
    {"\x1B[?1;2c", "{Refused}"},
    {"\x1B[1;2;3D", "{Refused}"},
    {"\x1B[12345~", "{Refused}"},
    {"\x1B[-1~", "{Refused}"},
    {"\x1B[1 q", "{Refused}"},
    {"\x1BOx", "{Refused}"},
    {"\x1B[" + kLongParameters + "~a", "{Refused}a"},
    // A byte that cannot go on a sequence breaks it off and counts on its own.
    {"\x1B[1\r", "{Refused}{Enter}"},
    {"\x1B[1;\x1B[D", "{Refused}{Left}"},
    {"\x1BO\x7F", "{Refused}{Backspace}"},
    // Alt with a key.
    {"\x1Bx", "{Refused}"},
    {"\x1Bxa", "{Refused}a"},
    {"\x1B\r", "{Refused}"},
    // Esc: pending until more comes or the terminal falls silent.
    {"\x1B", ""},
    {"\x1B", "{Esc}", Encoding::kLatin1, Then::kTimeout},
    {"\x1B\x1B", "{Esc}{Esc}", Encoding::kLatin1, Then::kTimeout},
    {"\x1B\x1B[D", "{Esc}{Left}"},
    {"a\x1B", "a{Esc}", Encoding::kLatin1, Then::kTimeout},
    {"\x1B[", "{Refused}", Encoding::kLatin1, Then::kTimeout},
    {"\x1BO", "{Refused}", Encoding::kLatin1, Then::kTimeout},
    {"\x1B[1;5", "{Refused}", Encoding::kLatin1, Then::kTimeout},
    {"x", "x", Encoding::kLatin1, Then::kTimeout},
    // One byte a character: from 0x80 up the code page 850 byte of the same
    // character; a byte whose character it lacks is refused.
    {"\xE4\xFF\xDF", "\x84\x98\xE1"},
    {"\xC3\xA4", "\xC7\xCF"},
    {"\x84\x9A", "{Refused}{Refused}"},
    {"a\x85"
     "b",
     "a{Refused}b"},
    {"\x1B\xE4", "{Refused}"},
    {"\xE4\xFF", "{Refused}{Refused}", Encoding::kAscii},
    {"a\xE4\r", "a{Refused}{Enter}", Encoding::kAscii},
    {"\x1B\xE4", "{Refused}", Encoding::kAscii},
    // With UTF-8: characters into code page 850, everything else refused.
    {"\xC3\xA4", "\x84", Encoding::kUtf8},
    {"\xC3\xBF", "\x98", Encoding::kUtf8},
    {"\xC3\x9F", "\xE1", Encoding::kUtf8},
    {"\xE2\x96\x91", "\xB0", Encoding::kUtf8},
    {"ab\x7F\r", "ab{Backspace}{Enter}", Encoding::kUtf8},
    {"\xE2\x82\xAC", "{Refused}", Encoding::kUtf8},
    {"\xE2\x82\xAC"
     "a",
     "{Refused}a", Encoding::kUtf8},
    {"\xF0\x9F\x98\x80", "{Refused}", Encoding::kUtf8},
    {"\xA4", "{Refused}", Encoding::kUtf8},
    {"\xFF", "{Refused}", Encoding::kUtf8},
    {"\xC0\x80", "{Refused}{Refused}", Encoding::kUtf8},
    {"\xE0\x80\xA0", "{Refused}", Encoding::kUtf8},
    {"\xED\xA0\x80", "{Refused}", Encoding::kUtf8},
    {"\xF4\x90\x80\x80", "{Refused}", Encoding::kUtf8},
    {"\xC3"
     "a",
     "{Refused}a", Encoding::kUtf8},
    {"\xE2\x82\x1B[D", "{Refused}{Left}", Encoding::kUtf8},
    {"\xC3\xC3\xA4", "{Refused}\x84", Encoding::kUtf8},
    {"\xC3", "{Refused}", Encoding::kUtf8, Then::kTimeout},
    {"\x1B\xC3\xA4", "{Refused}", Encoding::kUtf8},
    {"\x1B\xC3\xA4"
     "a",
     "{Refused}a", Encoding::kUtf8},
};

TEST(KeyDecoder, BytesToKeys) {
  for (const DecoderCase& test : kCases) {
    EXPECT_EQ(Decode(test), KeysOf(test.keys))
        << Escaped(test.bytes) << (test.encoding == Encoding::kUtf8 ? " as UTF-8" : "")
        << (test.then == Then::kTimeout ? ", then silence" : "");
  }
}

// The console waits for the rest of a key while the decoder is in a sequence,
// and discards it after a key wait.
TEST(KeyDecoder, InSequenceUntilTheLastByteOfAKey) {
  for (const DecoderCase& test :
       {DecoderCase{"\x1B[1;5D", "{Ctrl+Left}"}, DecoderCase{"\x1BOP", "{F}"},
        DecoderCase{"\xE2\x96\x91", "\xB0", Encoding::kUtf8}}) {
    KeyDecoder decoder(CharsetOf(test.encoding));
    const std::string_view bytes = test.bytes;
    for (const char byte : bytes.substr(0, bytes.size() - 1)) {
      EXPECT_TRUE(Fed(decoder, std::string(1, byte)).empty()) << Escaped(bytes);
      EXPECT_TRUE(decoder.InSequence()) << Escaped(bytes);
    }
    EXPECT_EQ(Fed(decoder, bytes.substr(bytes.size() - 1)), KeysOf(test.keys));
    EXPECT_FALSE(decoder.InSequence()) << Escaped(bytes);
  }
}

TEST(KeyDecoder, FlushingTakesThePendingEscOnce) {
  KeyDecoder decoder(testing::Latin1Charset());
  EXPECT_FALSE(decoder.FlushPending().has_value());
  Fed(decoder, "\x1B");
  EXPECT_EQ(decoder.FlushPending(), Key{KeyCode::kErase});
  EXPECT_FALSE(decoder.InSequence());
  EXPECT_FALSE(decoder.FlushPending().has_value());
}

TEST(KeyDecoder, ResetForgetsTheRestOfAKey) {
  KeyDecoder decoder(testing::Latin1Charset());
  EXPECT_TRUE(Fed(decoder, "\x1B[1;").empty());
  decoder.Reset();
  EXPECT_FALSE(decoder.InSequence());
  EXPECT_EQ(Fed(decoder, "5D"), KeysOf("5D"));
}

}  // namespace
}  // namespace kelda::runtime
