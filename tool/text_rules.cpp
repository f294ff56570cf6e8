#include "tool/text_rules.h"

#include <array>
#include <cstring>
#include <string>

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

// Whether the upper-cased bytes of `text` from `start` on begin with `sought`.
constexpr bool UpperCaseMatchesAt(std::string_view text, std::size_t start,
                                  std::string_view sought) noexcept {
  for (std::size_t i = 0; i < sought.size(); ++i) {
    if (kUpperCase[static_cast<std::uint8_t>(text[start + i])] !=
        static_cast<std::uint8_t>(sought[i])) {
      return false;
    }
  }
  return true;
}

constexpr int SourcesOf(char upper) {
  int count = 0;
  for (const std::uint8_t byte : kUpperCase) count += byte == static_cast<std::uint8_t>(upper);
  return count;
}

// '[' opens the area header marker and '=' closes the layer marker. Only the
// byte itself upper-cases to either, so a marker can only stand where its
// anchor byte stands in the line as read. An LF stays an LF, which no marker
// holds, so no marker reaches across the end of a line.
constexpr char kAreaHeaderAnchor = kAreaHeaderMarker.front();
constexpr char kLayerAnchor = kLayerMarker.back();
static_assert(SourcesOf(kAreaHeaderAnchor) == 1 && SourcesOf(kLayerAnchor) == 1);
static_assert(kUpperCase['\n'] == '\n' && kAreaHeaderMarker.find('\n') == std::string_view::npos &&
              kLayerMarker.find('\n') == std::string_view::npos);

// Whether the upper-cased line holds `marker` with its anchor byte at one of
// the places where `anchor` stands in the line as read. The lines asked about
// are short, so a look at each byte costs less than a call to search them.
bool ContainsAtAnchor(std::string_view line, std::string_view marker, std::size_t anchor) noexcept {
  if (line.size() < marker.size()) return false;
  const std::size_t last = line.size() - marker.size();
  const char sought = marker[anchor];
  for (std::size_t start = 0; start <= last; ++start) {
    if (line[start + anchor] == sought && UpperCaseMatchesAt(line, start, marker)) return true;
  }
  return false;
}

// Whether `line` begins with `start` byte for byte: a compare of a known
// length, which string_view's starts_with, through substr, does not inline.
bool BeginsWith(std::string_view line, std::string_view start) noexcept {
  return line.size() >= start.size() && std::memcmp(line.data(), start.data(), start.size()) == 0;
}

// A line that begins as a layer line is still a header line when a header
// marker follows, which can only begin after its "=".
static_assert(kLayerStart.find(kAreaHeaderAnchor) == std::string_view::npos);
static_assert(UpperCaseMatchesAt(kHeaderStart, 0, kAreaHeaderMarker) &&
              UpperCaseMatchesAt(kLayerStart, 0, kLayerMarker));

}  // namespace

LineMarker FindMarkers(std::string_view line) noexcept {
  if (BeginsWith(line, kHeaderStart)) return LineMarker::kAreaHeader;
  if (BeginsWith(line, kLayerStart)) {
    return ContainsAtAnchor(line.substr(kLayerStart.size()), kAreaHeaderMarker, 0)
               ? LineMarker::kAreaHeader
               : LineMarker::kLayer;
  }
  if (ContainsAtAnchor(line, kAreaHeaderMarker, 0)) return LineMarker::kAreaHeader;
  if (ContainsAtAnchor(line, kLayerMarker, kLayerMarker.size() - 1)) return LineMarker::kLayer;
  return LineMarker::kNone;
}

Text Cp850UpperCase(std::string_view text) {
  Text upper(text);
  for (char& c : upper) c = Cp850UpperCase(c);
  return upper;
}

char Cp850UpperCase(char c) noexcept {
  return static_cast<char>(kUpperCase[static_cast<std::uint8_t>(c)]);
}

Text BytesUpperCasingTo(char upper) {
  Text bytes;
  for (std::size_t byte = 0; byte < kUpperCase.size(); ++byte) {
    if (kUpperCase[byte] == static_cast<std::uint8_t>(upper))
      bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace kelda::tool
