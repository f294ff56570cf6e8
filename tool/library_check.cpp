#include "tool/library_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using namespace texts;

// The key of the lines that name an area's folder.
constexpr std::string_view kLocalKey = "LOCAL";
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

std::string_view WithoutDigits(std::string_view text) noexcept {
  while (!text.empty() && IsDigit(text.front())) text.remove_prefix(1);
  return text;
}

// Where `sought` (upper case) stands first in the upper-cased line; the
// line holds it.
std::size_t FindUpperCased(std::string_view line, std::string_view sought) noexcept {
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
  if (!Trimmed(line.substr(0, at)).empty()) return false;
  const std::size_t marker_size =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker.size() : kLayerMarker.size();
  std::string_view rest = WithoutDigits(line.substr(at + marker_size));
  if (marker == LineMarker::kAreaHeader && rest.starts_with(']')) rest.remove_prefix(1);
  return Trimmed(rest).empty();
}

std::string LineNumber(std::uint64_t line) {
  return std::to_string(line);
}

}  // namespace

std::string Quoted(std::string_view line) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : line.substr(0, kShownBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      quoted += "\\x";
      quoted += kDigits[byte >> 4];
      quoted += kDigits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  if (line.size() > kShownBytes) quoted += "...";
  return quoted;
}

// The Local= folders seen so far, each with the area and line where it came
// first. A folder is compared without regard to letter case, with "/" and
// "\\" alike and without separators at its end. The folders are kept in
// blocks that never move and found by their hash in open tables, one of
// many by the top bits of the hash, so that a table that grows moves only
// its own few slots. Folders are entered a batch at a time: their slots are
// fetched into the cache together before any of them is looked at.
class LibraryCheck::FolderTable {
 public:
  struct First {
    std::string_view area;  // the area's header as written
    std::uint64_t area_index;
    std::uint64_t line;
  };

  // Adds a folder to the batch, with the area and the line where it stands.
  void Add(std::string_view folder, std::string_view area, std::uint64_t area_index,
           std::uint64_t line) {
    const std::size_t start = keys_.size();
    for (const char c : folder) keys_ += c == '/' ? '\\' : Cp850UpperCase(c);
    while (keys_.size() > start && keys_.back() == '\\') keys_.pop_back();
    if (keys_.size() == start) return;  // no folder
    const std::string_view key(keys_.data() + start, keys_.size() - start);
    batch_.push_back({Hash(key), start, key.size(), area, area_index, line});
  }

  // Enters the folders of the batch in their order and tells `met(first,
  // line)` of each that an earlier one has, in another area.
  template <typename Met>
  void EnterBatch(Met&& met) {
    // Loads that depend on nothing before them run side by side; a prefetch
    // that misses the address cache may be dropped, a load is not.
    Slot touched = 0;
    for (const Pending& pending : batch_) {
      Table& table = TableOf(pending.hash);
      ++table.coming;
      if ((table.count + table.coming) * 2 > table.slots.size()) Grow(table);
      touched |= table.slots[pending.hash & (table.slots.size() - 1)];
    }
    touched_ = touched;
    for (const Pending& pending : batch_) {
      const std::string_view key(keys_.data() + pending.key_start, pending.key_size);
      if (const std::optional<First> first = Enter(pending, key)) met(*first, pending.line);
    }
    batch_.clear();
    keys_.clear();
  }

 private:
  struct Pending {
    std::uint64_t hash;
    std::size_t key_start;
    std::size_t key_size;
    std::string_view area;
    std::uint64_t area_index;
    std::uint64_t line;
  };
  struct Entry {
    std::string_view folder;
    std::string_view area;
    std::uint64_t area_index;
    std::uint64_t line;
  };
  // 0 for a free slot; otherwise the low bits of the hash (which place it
  // in any table of up to 2^24 slots) over the index of an entry plus one.
  using Slot = std::uint64_t;
  static constexpr int kIndexBits = 40;
  static constexpr Slot kIndexMask = (Slot{1} << kIndexBits) - 1;
  static constexpr std::uint64_t kHashBitsMask = (std::uint64_t{1} << (64 - kIndexBits)) - 1;
  static Slot SlotOf(std::uint64_t hash, std::size_t entry) noexcept {
    return hash << kIndexBits | entry;
  }
  static std::uint64_t HashBits(Slot slot) noexcept { return slot >> kIndexBits; }
  static bool SameHashBits(Slot slot, std::uint64_t hash) noexcept {
    return HashBits(slot) == (hash & kHashBitsMask);
  }
  struct Table {
    std::vector<Slot> slots;
    std::size_t count = 0;
    std::size_t coming = 0;  // of the batch, not yet entered
  };
  static constexpr int kTableBits = 12;
  static constexpr std::size_t kFirstSlots = 8;
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // Eight bytes at a time, mixed by multiplication.
  static std::uint64_t Hash(std::string_view key) noexcept {
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ key.size();
    std::size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, key.data() + at, 8);
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
      hash ^= hash >> 32;
    }
    for (; at < key.size(); ++at) {
      hash = (hash ^ static_cast<unsigned char>(key[at])) * 0xC4CEB9FE1A85EC53u;
    }
    hash ^= hash >> 29;
    return hash * 0xBF58476D1CE4E5B9u;
  }

  Table& TableOf(std::uint64_t hash) noexcept {
    return tables_[static_cast<std::size_t>(hash >> (64 - kTableBits))];
  }

  std::optional<First> Enter(const Pending& pending, std::string_view key) {
    Table& table = TableOf(pending.hash);
    --table.coming;
    const std::size_t mask = table.slots.size() - 1;
    for (std::size_t at = pending.hash & mask;; at = (at + 1) & mask) {
      Slot& slot = table.slots[at];
      if (slot == 0) {
        // Past the index bits there is no room; such a folder is not compared.
        if (entries_.size() >= kIndexMask) return std::nullopt;
        entries_.push_back({Keep(key), Keep(pending.area), pending.area_index, pending.line});
        slot = SlotOf(pending.hash, entries_.size());
        ++table.count;
        return std::nullopt;
      }
      if (!SameHashBits(slot, pending.hash)) continue;
      const Entry& entry = entries_[(slot & kIndexMask) - 1];
      if (entry.folder != key) continue;
      if (entry.area_index == pending.area_index) return std::nullopt;
      return First{entry.area, entry.area_index, entry.line};
    }
  }

  static void Grow(Table& table) {
    std::vector<Slot> slots(std::max(kFirstSlots, table.slots.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (const Slot slot : table.slots) {
      if (slot == 0) continue;
      std::size_t at = HashBits(slot) & mask;
      while (slots[at] != 0) at = (at + 1) & mask;
      slots[at] = slot;
    }
    table.slots = std::move(slots);
  }

  // A copy of `text` that stays where it is.
  std::string_view Keep(std::string_view text) {
    if (text.size() > kBlockSize - used_) {
      blocks_.push_back(std::make_unique<char[]>(std::max(kBlockSize, text.size())));
      used_ = 0;
    }
    char* const copy = blocks_.back().get() + used_;
    std::memcpy(copy, text.data(), text.size());
    used_ += text.size();
    return {copy, text.size()};
  }

  std::vector<Table> tables_ = std::vector<Table>(std::size_t{1} << kTableBits);
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;
  std::vector<Entry> entries_;
  std::vector<Pending> batch_;
  std::string keys_;
  Slot touched_ = 0;  // keeps the loads that bring the slots in
};

LibraryCheck::LibraryCheck(FindingOutput output)
    : output_(std::move(output)), folders_(std::make_unique<FolderTable>()) {}

LibraryCheck::~LibraryCheck() = default;

void LibraryCheck::Report(std::uint64_t line, std::string message) {
  ++findings_;
  Finding finding{line, std::move(message)};
  if (holding_) {
    held_.push_back(std::move(finding));
  } else {
    output_(finding);
  }
}

void LibraryCheck::PlainLines(std::string_view lines) {
  while (!lines.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(lines.data(), '\n', lines.size()));
    const auto length = static_cast<std::size_t>(lf - lines.data());
    ++line_;
    // The key's first letter rules out nearly every other line at once.
    if (area_ && length > kLocalKey.size()) {
      const char first = lines[lines.find_first_not_of(" \t")];
      if (first == 'L' || first == 'l') AddLocalLine(lines.substr(0, length - 1));
    }
    lines.remove_prefix(length + 1);
  }
  EnterFolders();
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
    if (area_) {
      AddLocalLine(read);
      EnterFolders();
    }
    return;
  }
  const std::string_view sought =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker : kLayerMarker;
  const std::size_t at = FindUpperCased(read, sought);
  if (marker == LineMarker::kAreaHeader && read.substr(0, at).find(';') != std::string_view::npos) {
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
  area_ = Area{line_, std::string(written), 0};
  holding_ = true;
}

void LibraryCheck::LayerLine(std::string_view written) {
  ++layer_lines_;
  if (!area_) return;
  if (area_->first_layer_line != 0) {
    Report(line_, Filled(kAnotherLayerLine, {{"area", area_->header},
                                            {"first", LineNumber(area_->first_layer_line)},
                                            {"written", Quoted(written)}}));
    return;
  }
  area_->first_layer_line = line_;
  ReleaseHeld();
}

// "Local=folder", with blanks allowed around the key and the folder, joins
// the batch of folders.
void LibraryCheck::AddLocalLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = Trimmed(line.substr(0, equals));
  if (key.size() != kLocalKey.size()) return;
  for (std::size_t at = 0; at < key.size(); ++at) {
    if (Cp850UpperCase(key[at]) != kLocalKey[at]) return;
  }
  folders_->Add(Trimmed(line.substr(equals + 1)), area_->header, areas_, line_);
}

void LibraryCheck::EnterFolders() {
  folders_->EnterBatch([this](const FolderTable::First& first, std::uint64_t line) {
    Report(line, Filled(kSameFolder, {{"area", area_->header},
                                      {"other", first.area},
                                      {"first", LineNumber(first.line)}}));
  });
}

// An area that ends without a layer line is told at its header, before the
// findings held back behind it.
void LibraryCheck::CloseArea() {
  if (!area_) return;
  if (area_->first_layer_line == 0) {
    holding_ = false;
    Report(area_->header_line, Filled(kNoLayerLine, {{"area", area_->header}}));
  }
  ReleaseHeld();
  area_.reset();
}

void LibraryCheck::ReleaseHeld() {
  holding_ = false;
  for (const Finding& finding : held_) output_(finding);
  held_.clear();
}

void LibraryCheck::Stopped(Stop stop) {
  // The pass never sees the rest, so neither does the check: the area that
  // the stop cuts short is not judged.
  holding_ = false;
  ReleaseHeld();
  area_.reset();
  switch (stop) {
    case Stop::kLineTooLong:
      Report(line_ + 1, std::string(kLineTooLong));
      break;
    case Stop::kEmptyFile:
      Report(1, std::string(kEmptyFile));
      break;
    case Stop::kCtrlZAtStart:
      Report(1, std::string(kCtrlZAtStart));
      break;
  }
  ended_ = true;
}

void LibraryCheck::CutByCtrlZ(bool within_last_line) {
  End();
  Report(within_last_line ? line_ : line_ + 1, std::string(kCutByCtrlZ));
}

void LibraryCheck::End() {
  if (ended_) return;
  CloseArea();
  ended_ = true;
}

std::string LibraryCheck::Summary(std::string_view file_name) const {
  return Filled(kSummary, {{"file", file_name},
                           {"areas", Counted(areas_, kArea, kAreas)},
                           {"layers", Counted(layer_lines_, kLayerLine, kLayerLines)},
                           {"findings", Counted(findings_, kFinding, kFindings)}});
}

}  // namespace kelda::tool
