#include "tool/renumber_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::tool {
namespace {

struct Step {
  std::string line;
  std::string becomes;
};

// One rule over lines in file order: what each becomes, and the numbers it
// leaves behind.
TEST(RenumberRuleTest, SaysWhatEachLineBecomesInFileOrder) {
  const std::vector<Step> steps = {
      {"Layer=5", "Layer=7"},  // before the first header: the number left behind
      {"[Area.017] x", "[Area.012]"},
      {"title=[area", "title=[area"},
      {"lAyEr=99", "Layer=12"},
      {"\x98"
       "=LAYER= [aREA.",
       "[Area.013]"},  // both markers: the header wins
      {"Local=x", "Local=x"},
      {"", ""},
      {"\xA6LAYER=\x82", "Layer=13"},
  };
  ProgramVariables variables;
  variables.AreaNumberText = "7";
  variables.AreaCounter = 12;
  RenumberRule rule(variables);
  for (const Step& step : steps) {
    EXPECT_EQ(rule.Rewrite(step.line), step.becomes) << "line \"" << step.line << "\"";
  }
  EXPECT_EQ(variables.AreaCounter, 14u);
  EXPECT_EQ(variables.AreaNumberText, "13");
}

TEST(RenumberRuleTest, NumbersGainDigitsAndKeepAtLeastThree) {
  ProgramVariables variables;
  variables.AreaCounter = 98;
  RenumberRule rule(variables);
  const std::vector<std::string> headers = {"[Area.098]", "[Area.099]", "[Area.100]"};
  for (const std::string& header : headers) EXPECT_EQ(rule.Rewrite("[AREA.1]"), header);
  variables.AreaCounter = 999;
  RenumberRule later(variables);
  EXPECT_EQ(later.Rewrite("[area.]"), "[Area.999]");
  EXPECT_EQ(later.Rewrite("[area.]"), "[Area.1000]");
  EXPECT_EQ(later.Rewrite("layer="), "Layer=1000");
}

TEST(RenumberRuleTest, LetsThroughTheLinesBeforeTheFirstMarkedOne) {
  ProgramVariables variables;
  variables.AreaCounter = 1;
  const RenumberRule rule(variables);
  EXPECT_EQ(rule.UnchangedLines("Title=a\r\nLocal=b\r\n"), 18u);
  EXPECT_EQ(rule.UnchangedLines("Title=a\r\nplayer=1\r\n[Area.1]\r\n"), 9u);
  EXPECT_EQ(rule.UnchangedLines("[area.9]\r\n"), 0u);
  EXPECT_EQ(variables.AreaCounter, 1u) << "looking changes nothing";
}

}  // namespace
}  // namespace kelda::tool
