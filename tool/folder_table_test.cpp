#include "tool/folder_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelda::tool {
namespace {

std::uint64_t SameForAll(std::string_view) noexcept {
  return 42;
}

// The number at the end of the key: every such hash has its home in the
// first slot, however large the table grows.
std::uint64_t NumberAtTheEnd(std::string_view key) noexcept {
  std::uint64_t number = 0;
  for (const char c : key) {
    if (c >= '0' && c <= '9') number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// Only the hash of a folder is kept: two folders of equal hash are one.
TEST(FolderTableTest, FoldersOfEqualHashAreTakenAsOne) {
  FolderTable table(&SameForAll);
  EXPECT_FALSE(table.Enter("land0", 3, 1));
  const auto first = table.Enter("Other\\Place", 9, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (FolderTable::First{3, 1}));
}

// Hashes that share their home are told apart by the whole hash, across the
// table's growth.
TEST(FolderTableTest, FoldersOfOneHomeAreToldApartByTheirWholeHash) {
  FolderTable table(&NumberAtTheEnd);
  for (std::uint64_t i = 0; i < 2000; ++i) {
    EXPECT_FALSE(table.Enter("land" + std::to_string(i), i + 1, i + 1)) << i;
  }
  for (std::uint64_t i = 0; i < 2000; i += 199) {
    const auto first = table.Enter("LAND" + std::to_string(i) + "\\", 5000 + i, 9999);
    ASSERT_TRUE(first) << i;
    EXPECT_EQ(*first, (FolderTable::First{i + 1, i + 1}));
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

// Lines and areas of any size come back as they went in.
TEST(FolderTableTest, AFirstLineOrAreaPast32BitsIsKeptWhole) {
  const std::vector<FolderTable::First> firsts{{4'294'967'294, 4'294'967'294},
                                               {4'294'967'295, 1},
                                               {4'294'967'296, 2},
                                               {7, 4'294'967'295},
                                               {18'000'000'000'000'000'000u, 9'000'000'000}};
  FolderTable table;
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    EXPECT_FALSE(table.Enter("folder" + std::to_string(i), firsts[i].line, firsts[i].area));
  }
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    const auto first = table.Enter("FOLDER" + std::to_string(i), 1, 1);
    ASSERT_TRUE(first) << i;
    EXPECT_EQ(*first, firsts[i]) << i;
  }
}

// Taking equal hashes for equal folders is sound only while different keys
// hash apart: folders named as libraries name them give no two equal
// hashes, and their top halves, which choose the slots, meet about as often
// as random numbers' would (n^2 / 2^33 pairs: 10 here).
TEST(FolderTableTest, TheHashSpreadsFolderNamesLikeRandomNumbers) {
  std::vector<std::uint64_t> hashes;
  for (int i = 0; i < 150'000; ++i) {
    const std::string n = std::to_string(i);
    hashes.push_back(FolderTable::KeyHash("SCENERY\\WORLD\\LANDSCAPE" + n));
    hashes.push_back(FolderTable::KeyHash("ADDON SCENERY\\" + n + "\\SCENERY"));
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
  int top_halves_met = 0;
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] >> 32 == hashes[i - 1] >> 32) ++top_halves_met;
  }
  EXPECT_LT(top_halves_met, 40);
}

}  // namespace
}  // namespace kelda::tool
