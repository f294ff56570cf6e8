#include "tool/tool_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda::tool::texts {
namespace {

// What the usage says of the dialogue is what the dialogue shows.
TEST(ToolTexts, UsageQuotesTheDialoguesOwnQuestionAndEndWord) {
  EXPECT_NE(kUsage.find("\"" + std::string(kConfirmationPrompt) + "?\""), std::string_view::npos);
  EXPECT_NE(kUsage.find("\"" + std::string(kEndScreen.texts().back()) + "\""),
            std::string_view::npos);
}

}  // namespace
}  // namespace kelda::tool::texts
