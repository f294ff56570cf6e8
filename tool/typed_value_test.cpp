/*
 * Runs TypedValue over a table of typed lines and compares each result with the expected value or
 * rejection.
 */
#include "tool/typed_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::tool {
namespace {

struct TypedCase {
  std::string line;
  std::optional<std::string> value;  // empty: the line is rejected
};

// An accepted empty value and a rejection are different results: a pair of quotes gives "", while
// a lone comma gives nullopt. The tab cases pin that only spaces are trimmed.
TEST(TypedValueTest, TurnsATypedLineIntoItsValueOrRejectsIt) {
  const std::vector<TypedCase> cases{
      {"j", "j"},
      {"Ja", "Ja"},
      {"  j", "j"},
      {"ja   ", "ja"},
      {"  ja bitte  ", "ja bitte"},
      {"\"j, x\"", "j, x"},
      {"  \"  ja \"", "  ja "},
      {"\"ja\"  ", "ja"},
      {"\"ja", "ja"},
      {"\"ja, bitte  ", "ja, bitte  "},
      {"\"\"", ""},
      {"\"", ""},
      {"a \"b\" c", "a \"b\" c"},
      {"a\"", "a\""},
      {"", ""},
      {"   ", ""},
      {"\tj", "\tj"},
      {"ja\t", "ja\t"},
      {"\x98", "\x98"},
      {"ja,bitte", std::nullopt},
      {"ja ,", std::nullopt},
      {",", std::nullopt},
      {"  ,ja", std::nullopt},
      {"\"ja\" x", std::nullopt},
      {"\"ja\",", std::nullopt},
      {"\"ja\"\"", std::nullopt},
  };
  for (const auto& [line, value] : cases) {
    // The line is printed on failure because the cases carry no names.
    EXPECT_EQ(TypedValue(line), value) << "typed line \"" << line << "\"";
  }
}

}  // namespace
}  // namespace kelda::tool
