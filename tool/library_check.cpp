#include "tool/library_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/base/byte_masks.h"

#include "tool/shown_bytes.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using namespace texts;

// The key of the lines that name an area's folder.
constexpr std::string_view kLocalKey = "LOCAL";
// An area header as the pass writes it: the number, of three digits at
// least, between these.
constexpr std::string_view kAreaHeaderText = "[Area.";
constexpr std::string_view kAreaHeaderEnd = "]";
constexpr std::size_t kPaddedDigits = 3;
constexpr std::size_t kShownBytes = 60;

// `text` with each {name} replaced by its value.
std::string Filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    filled += text.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : values) {
      if (key == name) filled += value;
    }
    text.remove_prefix(close + 1);
  }
  return filled;
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Where `kSought` (upper case) stands first in the upper-cased line; the
// line holds it.
template <const std::string_view& kSought>
std::size_t FindUpperCased(std::string_view line) noexcept {
  constexpr std::string_view sought = kSought;
  for (std::size_t at = 0;; ++at) {
    std::size_t matched = 0;
    while (matched < sought.size() && Cp850UpperCase(line[at + matched]) == sought[matched]) {
      ++matched;
    }
    if (matched == sought.size()) return at;
  }
}

// Whether the line holds only its marker, found at `at`, and a number (and
// blanks around): then the pass loses nothing of it.
bool HoldsOnlyMarkerAndNumber(std::string_view line, std::size_t at, LineMarker marker) noexcept {
  for (std::size_t before = 0; before < at; ++before) {
    if (!IsBlank(line[before])) return false;
  }
  std::size_t after = at + (marker == LineMarker::kAreaHeader ? kAreaHeaderMarker.size()
                                                              : kLayerMarker.size());
  while (after < line.size() && IsDigit(line[after])) ++after;
  if (marker == LineMarker::kAreaHeader && after < line.size() && line[after] == ']') ++after;
  for (; after < line.size(); ++after) {
    if (!IsBlank(line[after])) return false;
  }
  return true;
}

// Whether a ";" stands before `at`.
bool CommentedBefore(std::string_view line, std::size_t at) noexcept {
  for (std::size_t before = 0; before < at; ++before) {
    if (line[before] == ';') return true;
  }
  return false;
}

// The LF that ends the line at `at` in the run of lines [begin, end), which
// ends with an LF: sixteen bytes at a time, and the last few bytes in the
// sixteen that end the run.
const char* LineEnd(const char* begin, const char* at, const char* end) noexcept {
  constexpr std::ptrdiff_t kStep = 16;
  for (; end - at >= kStep; at += kStep) {
    const std::uint64_t lfs = runtime::MaskOfAnyUpTo64<'\n'>(at, kStep);
    if (lfs != 0) return at + std::countr_zero(lfs);
  }
  if (end - begin < kStep) return runtime::FindFirstOf<'\n'>(at, end);
  const std::uint64_t lfs = runtime::MaskOfAnyUpTo64<'\n'>(end - kStep, kStep) >> (kStep - (end - at));
  return at + std::countr_zero(lfs);
}

std::string LineNumber(std::uint64_t line) {
  return std::to_string(line);
}

}  // namespace

std::string Quoted(std::string_view line) {
  std::string quoted = "\"" + ShownBytes(line.substr(0, kShownBytes), TextEncoding::kCp850) + "\"";
  if (line.size() > kShownBytes) quoted += "...";
  return quoted;
}

// The Local= folders, each entered with its area and its line, and at the
// end the folders that an earlier one in another area has. A folder is
// compared without regard to letter case, with "/" and "\\" alike and
// without separators at its end.
//
// Nothing is looked up while the folders come in. Each folder's hash goes
// to the end of one log, and its line, area and text, in that form, to the
// end of another, all written in order and never moved. The second is
// packed: the line and the area as the steps from the folder before, the
// text as the length it shares with the text before and the rest of it
// (folders of one library mostly share a long start); every kRestart-th
// record, and the first in each block, stands whole, so that any one can be
// read back from the whole one before it. At the end the hashes are spread
// over buckets of a few hundred by their top bits, equal hashes are found
// within each bucket, where it stays in the cache, and only the folders of
// equal hash are read back and compared as text.
class LibraryCheck::FolderLog {
 public:
  struct Met {
    std::uint64_t line;
    std::uint64_t area;
    std::uint64_t first_line;  // of the earliest folder that is the same
    std::uint64_t first_area;
  };

  FolderLog() {
    for (std::size_t byte = 0; byte < key_byte_.size(); ++byte) {
      const char c = static_cast<char>(byte);
      key_byte_[byte] = c == '/' ? '\\' : Cp850UpperCase(c);
    }
  }

  void Add(std::string_view folder, std::uint64_t area, std::uint64_t line) {
    if (key_.size() < folder.size() + kWord) key_.resize(folder.size() + kWord);
    std::size_t size = folder.size();
    while (size > 0 && key_byte_[static_cast<unsigned char>(folder[size - 1])] == '\\') --size;
    if (size == 0) return;  // no folder
    const std::string_view key(key_.data(), size);
    const std::uint64_t hash = KeyOf(folder.substr(0, size), key_.data());
    const std::size_t index = hashes_.size();
    hashes_.Append(hash);
    // A record takes at most four numbers of ten bytes and its text, which
    // is copied in words: a word more.
    const std::size_t most = 4 * kMostNumberBytes + size + kWord;
    const bool whole = index % kRestart == 0 || most > kBlock - used_;
    if (most > kBlock - used_) {
      blocks_.emplace_back(new char[std::max(kBlock, most)]);
      used_ = 0;
    }
    char* const start = blocks_.back().get() + used_;
    char* at = start;
    std::size_t shared = 0;
    if (whole) {
      restarts_.Append({index, start});
      at = Put(at, line);
      at = Put(at, area);
    } else {
      at = Put(at, line - line_);
      at = Put(at, area - area_);
      shared = SharedLength({previous_.data(), previous_size_}, key);
    }
    at = Put(at, shared);
    at = Put(at, size - shared);
    // In words: the block and the key have room for a word more.
    for (std::size_t copied = shared; copied < size; copied += kWord) {
      std::memcpy(at + (copied - shared), key.data() + copied, kWord);
    }
    at += size - shared;
    used_ += static_cast<std::size_t>(at - start);
    line_ = line;
    area_ = area;
    std::swap(key_, previous_);
    previous_size_ = size;
  }

  // Each folder that an earlier one of another area has, in the order of
  // their lines.
  std::vector<Met> Matches() const {
    std::vector<Met> met;
    const std::size_t count = hashes_.size();
    if (count < 2) return met;
    const int bits = std::clamp(static_cast<int>(std::bit_width(count)) - kBucketBits, 0, 20);
    const auto bucket = [bits](std::uint64_t hash) {
      return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - bits));
    };
    std::vector<std::size_t> starts((std::size_t{1} << bits) + 1, 0);
    for (std::size_t at = 0; at < count; ++at) ++starts[bucket(hashes_[at]) + 1];
    for (std::size_t at = 1; at < starts.size(); ++at) starts[at] += starts[at - 1];
    const std::unique_ptr<Spread[]> spread(new Spread[count]);
    {
      std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
      for (std::size_t at = 0; at < count; ++at) {
        const std::uint64_t hash = hashes_[at];
        spread[next[bucket(hash)]++] = {hash, at};
      }
    }
    std::vector<std::uint32_t> seen;
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
      Spread* const first = spread.get() + starts[b];
      Spread* const last = spread.get() + starts[b + 1];
      if (HasEqualHashes(first, last, seen)) MatchEqualHashes(first, last, met);
    }
    std::sort(met.begin(), met.end(), [](const Met& a, const Met& b) { return a.line < b.line; });
    return met;
  }

 private:
  struct Spread {
    std::uint64_t hash;
    std::size_t entry;
  };
  struct Restart {
    std::size_t entry;
    const char* record;
  };
  struct Entry {
    std::uint64_t line = 0;
    std::uint64_t area = 0;
    std::string key;
  };

  // Items appended in blocks that never move.
  template <typename T>
  class Log {
   public:
    void Append(const T& item) {
      if (size_ % kPerBlock == 0) blocks_.emplace_back(new T[kPerBlock]);
      blocks_.back()[size_ % kPerBlock] = item;
      ++size_;
    }
    const T& operator[](std::size_t at) const noexcept {
      return blocks_[at / kPerBlock][at % kPerBlock];
    }
    std::size_t size() const noexcept { return size_; }

   private:
    static constexpr std::size_t kPerBlock = 32 * 1024;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
  };

  // About 2^kBucketBits hashes a bucket (between half and all of it).
  static constexpr int kBucketBits = 9;
  static constexpr std::size_t kRestart = 16;
  static constexpr std::size_t kBlock = 1024 * 1024;
  static constexpr std::size_t kMostNumberBytes = 10;
  static constexpr std::size_t kWord = 8;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  static constexpr std::uint64_t kLowBits = 0x0101010101010101u;

  // A number in seven-bit groups, low first, the high bit on all but the last.
  static char* Put(char* at, std::uint64_t number) noexcept {
    for (; number >= 0x80; number >>= 7) *at++ = static_cast<char>(number | 0x80);
    *at++ = static_cast<char>(number);
    return at;
  }
  static std::uint64_t Take(const char*& at) noexcept {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      number |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return number;
    }
  }

  static std::size_t SharedLength(std::string_view a, std::string_view b) noexcept {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t at = 0;
    for (; at + kWord <= most; at += kWord) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a.data() + at, kWord);
      std::memcpy(&y, b.data() + at, kWord);
      if (x != y) {
        if constexpr (std::endian::native == std::endian::little) {
          return at + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
        break;
      }
    }
    while (at < most && a[at] == b[at]) ++at;
    return at;
  }

  // The folder as compared (without the separators at its end) into `key`,
  // which has room for a word more, and its hash. Eight bytes of ASCII at a
  // time: a-z to A-Z and "/" to "\\"; other bytes through the table. The
  // last word overlaps the one before it; the hash takes it with the bytes
  // before cut off, as it takes a short folder filled with zeros.
  std::uint64_t KeyOf(std::string_view folder, char* key) const noexcept {
    const std::size_t size = folder.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ size;
    if (size < kWord) {
      char word[kWord] = {};
      for (std::size_t at = 0; at < size; ++at) {
        word[at] = key_byte_[static_cast<unsigned char>(folder[at])];
      }
      std::memcpy(key, word, kWord);
      return Mixed(Mix(hash, Word(word)));
    }
    std::size_t at = 0;
    for (; at + kWord <= size; at += kWord) hash = Mix(hash, KeyWord(folder.data() + at, key + at));
    if (at < size) {
      const std::uint64_t last = KeyWord(folder.data() + size - kWord, key + size - kWord);
      const auto cut = static_cast<int>(kWord - (size - at)) * 8;
      hash = Mix(hash, std::endian::native == std::endian::little ? last >> cut : last << cut);
    }
    return Mixed(hash);
  }

  static std::uint64_t Word(const char* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, kWord);
    return word;
  }

  // Eight bytes of the folder as compared, into `key` and as a word.
  std::uint64_t KeyWord(const char* folder, char* key) const noexcept {
    std::uint64_t word = Word(folder);
    if ((word & kHighBits) != 0) {
      for (std::size_t at = 0; at < kWord; ++at) {
        key[at] = key_byte_[static_cast<unsigned char>(folder[at])];
      }
      return Word(key);
    }
    const std::uint64_t from_a = word + kLowBits * (0x80 - 'a');
    const std::uint64_t past_z = word + kLowBits * (0x80 - 'z' - 1);
    word -= (from_a & ~past_z & kHighBits) >> 2;
    const std::uint64_t other = word ^ (kLowBits * '/');
    const std::uint64_t slashes = ~(((other & ~kHighBits) + ~kHighBits) | other | ~kHighBits);
    word += (slashes >> 7) * static_cast<std::uint64_t>('\\' - '/');
    std::memcpy(key, &word, kWord);
    return word;
  }

  // A word at a time, mixed by multiplication.
  static std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) noexcept {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    return hash ^ (hash >> 32);
  }
  static std::uint64_t Mixed(std::uint64_t hash) noexcept {
    hash ^= hash >> 29;
    return hash * 0xBF58476D1CE4E5B9u;
  }

  // Where the reading back stands: `entry` is folder `next` - 1, `at` the
  // record of folder `next`.
  struct Cursor {
    std::size_t next = 0;
    const char* at = nullptr;
    Entry entry;
  };

  // Folder `index` read back from the whole record before it, or from the
  // cursor when it stands between that record and the folder (folders read
  // in their order are each read once).
  void ReadBack(std::size_t index, Cursor& cursor) const {
    std::size_t low = 0;
    std::size_t high = restarts_.size();
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (restarts_[middle].entry <= index ? low : high) = middle;
    }
    const Restart& restart = restarts_[low];
    if (cursor.at == nullptr || cursor.next <= restart.entry || cursor.next > index) {
      cursor.next = restart.entry;
      cursor.at = restart.record;
    }
    for (; cursor.next <= index; ++cursor.next) {
      const bool whole = cursor.next == restart.entry;
      Entry& entry = cursor.entry;
      entry.line = (whole ? 0 : entry.line) + Take(cursor.at);
      entry.area = (whole ? 0 : entry.area) + Take(cursor.at);
      const std::uint64_t shared = Take(cursor.at);
      const std::uint64_t rest = Take(cursor.at);
      entry.key.resize(static_cast<std::size_t>(shared));
      entry.key.append(cursor.at, static_cast<std::size_t>(rest));
      cursor.at += rest;
    }
  }

  // Whether two of the bucket's hashes may be equal: a small open table of
  // a part of each hash, in the cache. A false yes costs only the sort.
  static bool HasEqualHashes(const Spread* first, const Spread* last,
                             std::vector<std::uint32_t>& seen) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < 2) return false;
    seen.assign(std::bit_ceil(count * 2), 0);
    const std::size_t mask = seen.size() - 1;
    for (const Spread* at = first; at != last; ++at) {
      const std::uint32_t tag = static_cast<std::uint32_t>(at->hash >> 24) | 1u;
      std::size_t slot = static_cast<std::size_t>(at->hash) & mask;
      for (; seen[slot] != 0; slot = (slot + 1) & mask) {
        if (seen[slot] == tag) return true;
      }
      seen[slot] = tag;
    }
    return false;
  }

  // The folders of equal hash in the order of their lines; of those, each
  // that is the same as an earlier one (the earliest of its text), in
  // another area, is met.
  void MatchEqualHashes(Spread* first, Spread* last, std::vector<Met>& met) const {
    std::sort(first, last, [](const Spread& a, const Spread& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.entry < b.entry;
    });
    std::vector<Entry> texts;  // the first entry of each text of the hash
    Cursor cursor;
    for (const Spread* run = first; run != last;) {
      const Spread* end = run + 1;
      while (end != last && end->hash == run->hash) ++end;
      texts.clear();
      for (const Spread* at = run; at != end && end - run > 1; ++at) {
        ReadBack(at->entry, cursor);
        const Entry& entry = cursor.entry;
        const auto earlier = std::find_if(texts.begin(), texts.end(),
                                          [&entry](const Entry& e) { return e.key == entry.key; });
        if (earlier == texts.end()) {
          texts.push_back(entry);
        } else if (earlier->area != entry.area) {
          met.push_back({entry.line, entry.area, earlier->line, earlier->area});
        }
      }
      run = end;
    }
  }

  std::array<char, 256> key_byte_{};  // a folder's byte as compared
  std::vector<char> key_;
  std::vector<char> previous_;  // the text of the folder before
  std::size_t previous_size_ = 0;
  std::uint64_t line_ = 0;
  std::uint64_t area_ = 0;
  Log<std::uint64_t> hashes_;
  Log<Restart> restarts_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;
};

LibraryCheck::LibraryCheck(FindingOutput output)
    : output_(std::move(output)),
      next_header_(std::string(kAreaHeaderText) + "001" + std::string(kAreaHeaderEnd)),
      folders_(std::make_unique<FolderLog>()) {}

LibraryCheck::~LibraryCheck() = default;

void LibraryCheck::Report(std::uint64_t line, std::string message) {
  ++findings_;
  Finding finding{line, std::move(message)};
  if (ended_) {
    output_(finding);
  } else if (holding_) {
    held_.push_back(std::move(finding));
  } else {
    told_.push_back(std::move(finding));
  }
}

// Only a line whose first byte after its blanks is "L" or "l" is looked at.
void LibraryCheck::PlainLines(std::string_view lines) {
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  for (const char* at = begin; at != end;) {
    ++line_;
    // Each line ends with CR LF, so the blanks end within it.
    while (IsBlank(*at)) ++at;
    const char* const lf = LineEnd(begin, at, end);
    if ((*at == 'L' || *at == 'l') && area_) {
      AddLocalLine({at, static_cast<std::size_t>(lf - at) - 1}, line_);
    }
    at = lf + 1;
  }
}

void LibraryCheck::Line(std::string_view read, LineMarker marker, std::string_view written,
                        std::size_t dropped_nuls) {
  ++line_;
  if (marker == LineMarker::kAreaHeader) CloseArea();
  if (dropped_nuls == 1) {
    Report(line_, std::string(kOneNul));
  } else if (dropped_nuls > 1) {
    Report(line_, Filled(kNuls, {{"count", std::to_string(dropped_nuls)}}));
  }
  if (marker == LineMarker::kNone) {
    if (area_) AddLocalLine(read, line_);
    return;
  }
  const std::string_view sought =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker : kLayerMarker;
  // Each marker sought with its bytes known to the compiler.
  const std::size_t at = marker == LineMarker::kAreaHeader
                             ? FindUpperCased<kAreaHeaderMarker>(read)
                             : FindUpperCased<kLayerMarker>(read);
  if (marker == LineMarker::kAreaHeader && CommentedBefore(read, at)) {
    Report(line_, Filled(kCommentedHeader,
                         {{"line", Quoted(read)}, {"written", Quoted(written)},
                          {"marker", Quoted(read.substr(at, sought.size()))}}));
  } else if (!HoldsOnlyMarkerAndNumber(read, at, marker)) {
    Report(line_, Filled(kLostText, {{"line", Quoted(read)},
                                     {"marker", Quoted(read.substr(at, sought.size()))},
                                     {"written", Quoted(written)}}));
  }
  if (marker == LineMarker::kAreaHeader) {
    OpenArea(written);
  } else {
    if (!area_) Report(line_, Filled(kLayerBeforeAreas, {{"line", Quoted(read)}}));
    LayerLine(written);
  }
}

void LibraryCheck::OpenArea(std::string_view written) {
  ++areas_;
  area_ = Area{line_, 0};
  holding_ = true;
  if (written.size() != next_header_.size() ||
      !std::equal(written.begin(), written.end(), next_header_.begin())) {
    other_headers_.emplace_back(areas_, written);
  }
  // The next number: its digits counted up, one more digit after nines.
  const std::size_t first = kAreaHeaderText.size();
  std::size_t at = next_header_.size() - kAreaHeaderEnd.size();
  while (at > first && next_header_[at - 1] == '9') next_header_[--at] = '0';
  if (at > first) {
    ++next_header_[at - 1];
  } else {
    next_header_.insert(first, 1, '1');
  }
}

std::string LibraryCheck::HeaderOf(std::uint64_t area) const {
  const auto other = std::lower_bound(
      other_headers_.begin(), other_headers_.end(), area,
      [](const std::pair<std::uint64_t, std::string>& known, std::uint64_t number) {
        return known.first < number;
      });
  if (other != other_headers_.end() && other->first == area) return other->second;
  std::string number = std::to_string(area);
  if (number.size() < kPaddedDigits) number.insert(0, kPaddedDigits - number.size(), '0');
  return std::string(kAreaHeaderText) + number + std::string(kAreaHeaderEnd);
}

void LibraryCheck::LayerLine(std::string_view written) {
  ++layer_lines_;
  if (!area_) return;
  if (area_->first_layer_line != 0) {
    Report(line_, Filled(kAnotherLayerLine, {{"area", HeaderOf(areas_)},
                                            {"first", LineNumber(area_->first_layer_line)},
                                            {"written", Quoted(written)}}));
    return;
  }
  area_->first_layer_line = line_;
  ReleaseHeld();
}

// "Local=folder", with blanks allowed around the key and the folder, line
// `number`: the folder is entered.
void LibraryCheck::AddLocalLine(std::string_view line, std::uint64_t number) {
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (line.size() - at <= kLocalKey.size()) return;
  for (const char letter : kLocalKey) {
    if (Cp850UpperCase(line[at++]) != letter) return;
  }
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size() || line[at] != '=') return;
  folders_->Add(Trimmed(line.substr(at + 1)), areas_, number);
}

// An area that ends without a layer line is told at its header, before the
// findings held back behind it.
void LibraryCheck::CloseArea() {
  if (!area_) return;
  if (area_->first_layer_line == 0) {
    holding_ = false;
    Report(area_->header_line, Filled(kNoLayerLine, {{"area", HeaderOf(areas_)}}));
  }
  ReleaseHeld();
  area_.reset();
}

void LibraryCheck::TellHeld() {
  for (Finding& finding : held_) told_.push_back(std::move(finding));
  held_.clear();
}

// The findings of equal folders go in among the others by their lines; on
// one line they follow the others (the NULs dropped from it).
void LibraryCheck::PutOut(std::uint64_t last) {
  ended_ = true;
  const std::vector<FolderLog::Met> met = folders_->Matches();
  auto next = met.begin();
  const auto put_out_met = [this, &next, &met, last](std::uint64_t before) {
    for (; next != met.end() && next->line < before && next->line <= last; ++next) {
      ++findings_;
      output_(Finding{next->line, Filled(kSameFolder, {{"area", HeaderOf(next->area)},
                                                       {"other", HeaderOf(next->first_area)},
                                                       {"first", LineNumber(next->first_line)}})});
    }
  };
  for (const Finding& finding : told_) {
    put_out_met(finding.line);
    output_(finding);
  }
  put_out_met(std::numeric_limits<std::uint64_t>::max());
  told_.clear();
}

void LibraryCheck::Stopped(Stop stop) {
  // The pass never sees the rest, so neither does the check: the area that
  // the stop cuts short is not judged.
  ReleaseHeld();
  area_.reset();
  if (!ended_) PutOut(std::numeric_limits<std::uint64_t>::max());
  switch (stop) {
    case Stop::kLineTooLong:
      Report(line_ + 1, texts::WithLongestLine(kLineTooLong));
      break;
    case Stop::kEmptyFile:
      Report(1, std::string(kEmptyFile));
      break;
    case Stop::kCtrlZAtStart:
      Report(1, std::string(kCtrlZAtStart));
      break;
  }
}

void LibraryCheck::CutByCtrlZ(bool within_last_line) {
  End();
  Report(within_last_line ? line_ : line_ + 1, std::string(kCutByCtrlZ));
}

void LibraryCheck::End() {
  if (ended_) return;
  CloseArea();
  PutOut(std::numeric_limits<std::uint64_t>::max());
}

void LibraryCheck::Abandon() {
  if (ended_) return;
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (holding_) {
    findings_ -= held_.size();
    held_.clear();
    holding_ = false;
    last = area_->header_line;
  }
  area_.reset();
  PutOut(last);
}

std::string LibraryCheck::Summary(std::string_view file_name) const {
  return Filled(kSummary, {{"file", file_name},
                           {"areas", Counted(areas_, kArea, kAreas)},
                           {"layers", Counted(layer_lines_, kLayerLine, kLayerLines)},
                           {"findings", Counted(findings_, kFinding, kFindings)}});
}

}  // namespace kelda::tool
