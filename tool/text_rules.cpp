#include "tool/text_rules.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "runtime/base/run_time_error.h"

namespace kelda::tool {
namespace {

struct CaseRow {
  std::uint8_t from;
  std::uint8_t to;
};

// The lower-case letters of code page 850 above 0x7F that have an upper-case
// partner. Three of them have none of their own and become plain letters.
constexpr std::array<CaseRow, 32> kUpperCaseRows{{
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
    {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
}};

constexpr std::array<std::uint8_t, 256> MakeUpperCaseTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(byte);
  }
  for (std::size_t letter = 'a'; letter <= 'z'; ++letter) {
    table[letter] = static_cast<std::uint8_t>(letter - 'a' + 'A');
  }
  for (const CaseRow row : kUpperCaseRows) table[row.from] = row.to;
  return table;
}

constexpr std::array<std::uint8_t, 256> kUpperCase = MakeUpperCaseTable();

// The bytes that upper-case to one given byte: at most three (for example
// 'Y' comes from 'y', 'Y' and 0x98), none for a byte that itself changes.
struct Sources {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 3> bytes{};
};

constexpr std::array<Sources, 256> MakeSourcesTable() {
  std::array<Sources, 256> table{};
  for (std::size_t byte = 0; byte < kUpperCase.size(); ++byte) {
    Sources& sources = table[kUpperCase[byte]];
    sources.bytes[sources.count++] = static_cast<std::uint8_t>(byte);
  }
  return table;
}

constexpr std::array<Sources, 256> kSourcesOf = MakeSourcesTable();

std::uint8_t ByteAt(std::string_view text, std::size_t index) noexcept {
  return static_cast<std::uint8_t>(text[index]);
}

// Whether the upper-cased bytes of `text` from `start` on begin with `sought`.
bool UpperCaseMatchesAt(std::string_view text, std::size_t start,
                        std::string_view sought) noexcept {
  for (std::size_t i = 0; i < sought.size(); ++i) {
    if (kUpperCase[ByteAt(text, start + i)] != ByteAt(sought, i)) return false;
  }
  return true;
}

// The position in `sought` whose byte has the fewest sources: the best byte
// to look for first. The markers of the pass each hold one byte ('[' or '=')
// that only one byte upper-cases to; no position can do better than that.
std::size_t RarestPosition(std::string_view sought) noexcept {
  std::size_t best = 0;
  for (std::size_t i = 0; i < sought.size() && kSourcesOf[ByteAt(sought, best)].count > 1; ++i) {
    if (kSourcesOf[ByteAt(sought, i)].count < kSourcesOf[ByteAt(sought, best)].count) best = i;
  }
  return best;
}

// Looks for the single source byte of sought[anchor] with memchr and compares
// the whole of `sought` around each hit.
bool ContainsAroundAnchor(std::string_view text, std::string_view sought, std::size_t anchor,
                          std::uint8_t anchor_source) noexcept {
  const std::size_t last_start = text.size() - sought.size();
  const char* const begin = text.data();
  const char* search = begin + anchor;
  const char* const search_end = begin + last_start + anchor + 1;
  while (search < search_end) {
    const void* hit =
        std::memchr(search, anchor_source, static_cast<std::size_t>(search_end - search));
    if (hit == nullptr) return false;
    const char* const found = static_cast<const char*>(hit);
    const auto start = static_cast<std::size_t>(found - begin) - anchor;
    if (UpperCaseMatchesAt(text, start, sought)) return true;
    search = found + 1;
  }
  return false;
}

// '[' opens the area header marker and '=' closes the layer marker. Only the
// byte itself upper-cases to either, so a marker can only stand where its
// anchor byte stands in the line as read.
constexpr char kAreaHeaderAnchor = kAreaHeaderMarker.front();
constexpr char kLayerAnchor = kLayerMarker.back();
static_assert(kSourcesOf[static_cast<std::uint8_t>(kAreaHeaderAnchor)].count == 1);
static_assert(kSourcesOf[static_cast<std::uint8_t>(kLayerAnchor)].count == 1);

// Whether the upper-cased line holds `marker` with its anchor byte at one of
// the places where `anchor` stands in the line as read.
bool ContainsAtAnchor(std::string_view line, std::string_view marker, std::size_t anchor) noexcept {
  if (line.size() < marker.size()) return false;
  const char* const begin = line.data();
  const char* search = begin + anchor;
  const char* const search_end = begin + line.size() - marker.size() + anchor + 1;
  while (const void* hit =
             std::memchr(search, marker[anchor], static_cast<std::size_t>(search_end - search))) {
    const char* const found = static_cast<const char*>(hit);
    if (UpperCaseMatchesAt(line, static_cast<std::size_t>(found - begin) - anchor, marker))
      return true;
    search = found + 1;
  }
  return false;
}

}  // namespace

LineMarker FindMarkers(std::string_view line) noexcept {
  if (ContainsAtAnchor(line, kAreaHeaderMarker, 0)) return LineMarker::kAreaHeader;
  if (ContainsAtAnchor(line, kLayerMarker, kLayerMarker.size() - 1)) return LineMarker::kLayer;
  return LineMarker::kNone;
}

std::uint8_t UpperCaseByte(std::uint8_t byte) noexcept {
  return kUpperCase[byte];
}

Text UpperCase(std::string_view text) {
  Text upper(text);
  for (char& c : upper) c = static_cast<char>(kUpperCase[static_cast<std::uint8_t>(c)]);
  return upper;
}

bool Contains(std::string_view text, std::string_view sought) noexcept {
  return text.find(sought) != std::string_view::npos;
}

bool UpperCaseContains(std::string_view text, std::string_view sought) noexcept {
  return UpperCaseSought(sought).FoundIn(text);
}

UpperCaseSought::UpperCaseSought(std::string_view sought) noexcept : sought_(sought) {
  if (sought.empty()) return;
  anchor_ = RarestPosition(sought);
  const Sources& sources = kSourcesOf[ByteAt(sought, anchor_)];
  anchor_source_count_ = sources.count;
  anchor_source_ = sources.bytes[0];
}

bool UpperCaseSought::FoundIn(std::string_view text) const noexcept {
  if (sought_.empty()) return true;
  if (sought_.size() > text.size()) return false;
  switch (anchor_source_count_) {
    case 0:
      return false;
    case 1:
      return ContainsAroundAnchor(text, sought_, anchor_, anchor_source_);
    default:
      break;
  }
  for (std::size_t start = 0; start + sought_.size() <= text.size(); ++start) {
    if (UpperCaseMatchesAt(text, start, sought_)) return true;
  }
  return false;
}

Text FirstCharacters(std::string_view text, std::size_t n) {
  return Text(text.substr(0, n));
}

Text LastCharacters(std::string_view text, std::size_t n) {
  return Text(n >= text.size() ? text : text.substr(text.size() - n));
}

Text RemoveLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? Text() : Text(text.substr(first));
}

Text Join(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > runtime::kMaxTextLength) {
    runtime::RaiseRunTimeError(runtime::error::kIllegalFunctionCall);
  }
  Text joined;
  joined.reserve(first.size() + second.size());
  joined.append(first).append(second);
  return joined;
}

bool Equal(std::string_view a, std::string_view b) noexcept {
  return a == b;
}

Text DecimalText(std::uint64_t number) {
  return Text(" ") + std::to_string(number);
}

}  // namespace kelda::tool
