#include "tool/folder_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda::tool {
namespace {

std::uint64_t SameForAll(const std::string&, std::size_t) noexcept {
  return 42;
}

// Every folder has the same hash: only their keys tell them apart, across
// the table's growth.
TEST(FolderTableTest, FoldersOfEqualHashAreTheSameOnlyWhenTheirKeysAre) {
  FolderTable table(&SameForAll);
  for (std::uint64_t i = 0; i < 2000; ++i) {
    EXPECT_FALSE(table.Enter("land" + std::to_string(i), i + 1, i + 1)) << i;
  }
  for (std::uint64_t i = 0; i < 2000; i += 199) {
    const auto first = table.Enter("LAND" + std::to_string(i) + "\\", 5000 + i, 9999);
    ASSERT_TRUE(first) << i;
    EXPECT_EQ(first->line, i + 1);
    EXPECT_EQ(first->area, i + 1);
  }
  EXPECT_FALSE(table.Enter("land2000", 1, 1));
}

TEST(FolderTableTest, AFolderIsKeyedByItsUpperCaseWithSlashesAsBackslashes) {
  FolderTable table;
  EXPECT_FALSE(table.Enter("Addon Scenery/M\x81nchen", 3, 1));
  const auto first = table.Enter("ADDON SCENERY\\M\x9Anchen\\/", 9, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line, 3u);
  EXPECT_FALSE(table.Enter("Addon Scenery/Munchen", 12, 3));
  EXPECT_FALSE(table.Enter("\\/", 13, 4)) << "no name";
  EXPECT_FALSE(table.Enter("\\/", 14, 5));
}

}  // namespace
}  // namespace kelda::tool
