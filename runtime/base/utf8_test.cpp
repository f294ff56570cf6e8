#include "runtime/base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelda::runtime::utf8 {
namespace {

struct Form {
  char32_t code_point;
  std::string_view bytes;
};

// The first and last code point of every length, and a surrogate.
constexpr Form kForms[] = {
    {U'\0', std::string_view("\0", 1)},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {U'ä', "\xC3\xA4"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {U'☺', "\xE2\x98\xBA"},
    {0xD800, "\xED\xA0\x80"},
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {U'\U0001F600', "\xF0\x9F\x98\x80"},
    {kLastCodePoint, "\xF4\x8F\xBF\xBF"},
};

TEST(Utf8, EveryLengthEncodesAndDecodesBothWays) {
  for (const Form& form : kForms) {
    std::string encoded;
    Append(form.code_point, encoded);
    EXPECT_EQ(encoded, form.bytes) << static_cast<unsigned>(form.code_point);
    const auto decoded = DecodeFirst(std::string(form.bytes) + "rest");
    ASSERT_TRUE(decoded.has_value()) << static_cast<unsigned>(form.code_point);
    EXPECT_EQ(decoded->code_point, form.code_point);
    EXPECT_EQ(decoded->length, form.bytes.size());
  }
}

TEST(Utf8, WhatIsNoUtf8IsRefused) {
  for (const std::string_view bytes : {
           std::string_view("\x80"),              // a continuation without its lead
           std::string_view("\xBF"),              //
           std::string_view("\xC0\x80"),          // overlong forms
           std::string_view("\xC1\xBF"),          //
           std::string_view("\xE0\x9F\xBF"),      //
           std::string_view("\xF0\x8F\xBF\xBF"),  //
           std::string_view("\xF4\x90\x80\x80"),  // past U+10FFFF
           std::string_view("\xF5\x80\x80\x80"),  // leads that UTF-8 never uses
           std::string_view("\xFF"),              //
           std::string_view("\xC3"),              // cut short
           std::string_view("\xE2\x98"),          //
           std::string_view("\xC3\x41"),          // broken off by a character
           std::string_view(""),
       }) {
    EXPECT_FALSE(DecodeFirst(bytes).has_value()) << ::testing::PrintToString(bytes);
  }
}

TEST(Utf8, DecoderTakesOneByteAtATimeAndTakesUpAfterARefusal) {
  using Step = Decoder::Step;
  Decoder decoder;
  std::vector<Step> steps;
  std::u32string complete;
  // "a", "ä", then a cut-off "☺" broken off by "b", then a stray byte.
  for (const char byte : std::string_view("a\xC3\xA4\xE2\x98"
                                          "b\x80")) {
    const Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
    steps.push_back(step);
    if (step == Step::kComplete) complete += decoder.code_point();
  }
  EXPECT_EQ(steps, (std::vector<Step>{Step::kComplete, Step::kMore, Step::kComplete, Step::kMore,
                                      Step::kMore, Step::kInvalid, Step::kInvalid}));
  EXPECT_EQ(complete, U"aä");
  // The byte that broke off the open character begins afresh.
  EXPECT_EQ(decoder.Feed('b'), Step::kComplete);
  EXPECT_EQ(decoder.Feed(0xE2), Step::kMore);
  EXPECT_EQ(decoder.Feed('b'), Step::kInvalid) << "a character is open";
  EXPECT_EQ(decoder.Feed(0xE2), Step::kMore);
  decoder.Reset();
  EXPECT_EQ(decoder.Feed('b'), Step::kComplete) << "no character is open after a reset";
}

}  // namespace
}  // namespace kelda::runtime::utf8
