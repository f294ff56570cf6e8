#include "runtime/console/posix/posix_terminal_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/cp850.h"
#include "testing/latin1_charset.h"

namespace kelda::runtime {
namespace {

bool IconvKnows(const char* codeset) {
  const iconv_t handle = iconv_open(codeset, "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return false;
  iconv_close(handle);
  return true;
}

// Every cell shows as one byte that is no control code of C0 or C1.
void ExpectOnePrintableByteACell(const TerminalCharset& charset, std::string_view name) {
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    const std::string_view shown = charset.Shown(static_cast<std::uint8_t>(cell));
    ASSERT_EQ(shown.size(), 1u) << name << " cell " << cell;
    const auto byte = static_cast<std::uint8_t>(shown[0]);
    EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0)
        << name << " cell " << cell << " shows as " << int{byte};
  }
}

TEST(Utf8Codeset, EverySpellingOfUtf8AndNothingElse) {
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8", "Utf_8"}) {
    EXPECT_TRUE(IsUtf8Codeset(name)) << name;
  }
  for (const char* name : {"ISO-8859-1", "", "utf", "utf88", "UTF-16", "ANSI_X3.4-1968"}) {
    EXPECT_FALSE(IsUtf8Codeset(name)) << name;
  }
  EXPECT_TRUE(TerminalCharsetNamed("UTF-8").utf8());
}

TEST(TerminalCharsetNamed, Latin1ThroughIconvIsTheSetOfOneByteACharacter) {
  if (!IconvKnows("ISO-8859-1")) GTEST_SKIP() << "iconv here has no ISO-8859-1";
  const TerminalCharset iconv_made = TerminalCharsetNamed("ISO-8859-1");
  const TerminalCharset expected = testing::Latin1Charset();
  EXPECT_FALSE(iconv_made.utf8());
  EXPECT_EQ(iconv_made.Shown(0x84), "\xe4");
  EXPECT_EQ(iconv_made.Typed(0xE4), 0x84);
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    // The glyphs that Latin-1 has; for the others transliterations may differ.
    if (Cp850Glyph(static_cast<std::uint8_t>(cell)) >= 0x100) continue;
    EXPECT_EQ(iconv_made.Shown(static_cast<std::uint8_t>(cell)),
              expected.Shown(static_cast<std::uint8_t>(cell)))
        << cell;
  }
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(iconv_made.Typed(static_cast<std::uint8_t>(byte)),
              expected.Typed(static_cast<std::uint8_t>(byte)))
        << byte;
  }
  ExpectOnePrintableByteACell(iconv_made, "ISO-8859-1");
}

TEST(TerminalCharsetNamed, AsciiShowsPlainLettersAndTypesNothingFrom0x80Up) {
  for (const char* name : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "no-such-set"}) {
    if (!IconvKnows(name) && std::string_view(name) != "no-such-set") continue;
    const TerminalCharset ascii = TerminalCharsetNamed(name);
    EXPECT_FALSE(ascii.utf8()) << name;
    EXPECT_EQ(ascii.Shown(0x84), "a") << name;  // ä
    EXPECT_EQ(ascii.Shown(0x9A), "U") << name;  // Ü
    EXPECT_EQ(ascii.Shown(0xE1), "s") << name;  // ß
    for (unsigned cell = 0; cell < 0x100; ++cell) {
      EXPECT_LT(static_cast<std::uint8_t>(ascii.Shown(static_cast<std::uint8_t>(cell))[0]), 0x80)
          << name << " cell " << cell;
    }
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
      EXPECT_FALSE(ascii.Typed(static_cast<std::uint8_t>(byte)).has_value()) << name << byte;
    }
    ExpectOnePrintableByteACell(ascii, name);
  }
}

// Sets whose upper half is graphic from 0x80 on: the set's word is not taken
// for a byte that a terminal reads as a C1 code.
TEST(TerminalCharsetNamed, NoSetPutsAC1CodeOnTheTerminal) {
  for (const char* name : {"KOI8-R", "CP1252", "ISO-8859-15", "CP437"}) {
    if (!IconvKnows(name)) continue;
    ExpectOnePrintableByteACell(TerminalCharsetNamed(name), name);
  }
  if (!IconvKnows("KOI8-R")) GTEST_SKIP() << "iconv here has no KOI8-R";
  const TerminalCharset koi8 = TerminalCharsetNamed("KOI8-R");
  EXPECT_EQ(koi8.Shown(0xC4), "-");   // KOI8-R has the box line as 0x80
  EXPECT_EQ(koi8.Typed(0x80), 0xC4);  // typed, it is that character
}

// The first of `names` that this system has as a locale, or null.
const char* AvailableLocale(std::initializer_list<const char*> names) {
  const std::string kept = std::setlocale(LC_CTYPE, nullptr);
  const char* found = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) {
      found = name;
      break;
    }
  }
  std::setlocale(LC_CTYPE, kept.c_str());
  return found;
}

class LocaleEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t index = 0; index < kVariables.size(); ++index) {
      const char* value = std::getenv(kVariables[index]);
      if (value != nullptr) saved_[index] = value;
    }
  }
  void TearDown() override {
    for (std::size_t index = 0; index < kVariables.size(); ++index) {
      if (saved_[index]) {
        setenv(kVariables[index], saved_[index]->c_str(), 1);
      } else {
        unsetenv(kVariables[index]);
      }
    }
    if (!made_.empty()) std::filesystem::remove_all(made_);
  }

  // Makes the locale `name` from `source` and `charmap` with localedef in a
  // directory of its own and points LOCPATH there; false when it cannot.
  bool MakeLocale(const std::string& source, const std::string& charmap, const std::string& name) {
    char directory[] = "/tmp/kelda-locale-XXXXXX";
    if (::mkdtemp(directory) == nullptr) return false;
    made_ = directory;
    const std::string command =
        "localedef -i " + source + " -f " + charmap + " " + made_ + "/" + name + " >/dev/null 2>&1";
    // localedef fails on warnings too: whether setlocale takes the locale tells.
    [[maybe_unused]] const int status = std::system(command.c_str());
    setenv("LOCPATH", made_.c_str(), 1);
    const std::string kept = std::setlocale(LC_CTYPE, nullptr);
    const bool made = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    std::setlocale(LC_CTYPE, kept.c_str());
    return made;
  }

  static constexpr std::array<const char*, 2> kVariables = {"LC_ALL", "LOCPATH"};
  std::array<std::optional<std::string>, 2> saved_;
  std::string made_;
};

TEST_F(LocaleEnvironmentTest, TheSetFollowsTheLocaleOfTheEnvironmentAndKeepsTheProgramsOwn) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LC_ALL", "C", 1);
  const TerminalCharset c = TerminalCharsetOfLocale();
  EXPECT_FALSE(c.utf8());
  EXPECT_EQ(c.Shown(0x84), "a");
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);

  const char* utf8 = AvailableLocale({"C.UTF-8", "en_US.UTF-8"});
  if (utf8 == nullptr) GTEST_SKIP() << "no UTF-8 locale on this system";
  setenv("LC_ALL", utf8, 1);
  EXPECT_TRUE(TerminalCharsetOfLocale().utf8());
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

// A locale that the system lacks still names the terminal's set.
TEST_F(LocaleEnvironmentTest, ALocaleThatTheSystemLacksIsTakenByItsName) {
  if (!IconvKnows("ISO-8859-1")) GTEST_SKIP() << "iconv here has no ISO-8859-1";
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LC_ALL", "xx_XX.ISO-8859-1@none", 1);
  const TerminalCharset latin1 = TerminalCharsetOfLocale();
  EXPECT_EQ(latin1.Shown(0x84), "\xe4");
  EXPECT_EQ(latin1.Typed(0xE4), 0x84);
  setenv("LC_ALL", "xx_XX.UTF-8", 1);
  EXPECT_TRUE(TerminalCharsetOfLocale().utf8());
  setenv("LC_ALL", "xx_XX", 1);
  EXPECT_EQ(TerminalCharsetOfLocale().Shown(0x84), "a");
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

// A set of several bytes a character other than UTF-8 is shown as ASCII.
TEST_F(LocaleEnvironmentTest, AMultiByteSetIsShownAsAscii) {
  if (!MakeLocale("ja_JP", "EUC-JP", "ja_JP.EUC-JP")) {
    GTEST_SKIP() << "localedef could not make ja_JP.EUC-JP here";
  }
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LC_ALL", "ja_JP.EUC-JP", 1);
  const TerminalCharset charset = TerminalCharsetOfLocale();
  EXPECT_FALSE(charset.utf8());
  EXPECT_EQ(charset.Shown(0x84), "a");
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    EXPECT_LT(static_cast<std::uint8_t>(charset.Shown(static_cast<std::uint8_t>(cell))[0]), 0x80)
        << cell;
  }
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_FALSE(charset.Typed(static_cast<std::uint8_t>(byte)).has_value()) << byte;
  }
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

// The locale's own codeset, not only its name: a Latin-1 locale named
// without its set.
TEST_F(LocaleEnvironmentTest, TheCodesetComesFromTheLocaleItself) {
  if (!MakeLocale("de_DE", "ISO-8859-1", "de_DE")) {
    GTEST_SKIP() << "localedef could not make de_DE in ISO-8859-1 here";
  }
  setenv("LC_ALL", "de_DE", 1);
  const TerminalCharset charset = TerminalCharsetOfLocale();
  EXPECT_EQ(charset.Shown(0x84), "\xe4");
  EXPECT_EQ(charset.Typed(0xE4), 0x84);
}

}  // namespace
}  // namespace kelda::runtime
