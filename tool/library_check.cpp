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

// Whether the line holds only the marker and a number (and blanks around):
// then the pass loses nothing of it.
bool HoldsOnlyMarkerAndNumber(std::string_view upper, LineMarker marker) noexcept {
  std::string_view rest = Trimmed(upper);
  const std::string_view sought =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker : kLayerMarker;
  if (!rest.starts_with(sought)) return false;
  rest = WithoutDigits(rest.substr(sought.size()));
  if (marker == LineMarker::kAreaHeader && rest.starts_with(']')) rest.remove_prefix(1);
  return rest.empty();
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
// "\" alike and without separators at its end. The folders are kept in
// blocks that never move, and found by their hash in an open table.
class LibraryCheck::FolderTable {
 public:
  struct First {
    std::string_view area;  // the area's header as written
    std::uint64_t area_index;
    std::uint64_t line;
  };

  // The first area of the folder, or nothing when it is new; a new folder
  // is entered as the folder of this area.
  std::optional<First> Enter(std::string_view folder, const First& here) {
    key_.clear();
    for (const char c : folder) key_ += c == '/' ? '\\' : Cp850UpperCase(c);
    while (!key_.empty() && key_.back() == '\\') key_.pop_back();
    if (key_.empty()) return std::nullopt;
    const std::uint64_t hash = Hash(key_);
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == 0) {
        entries_.push_back({hash, Keep(key_), Keep(here.area), here.area_index, here.line});
        slots_[slot] = static_cast<std::uint32_t>(entries_.size());
        return std::nullopt;
      }
      const Entry& entry = entries_[slots_[slot] - 1];
      if (entry.hash == hash && entry.folder == key_) {
        return First{entry.area, entry.area_index, entry.line};
      }
    }
  }

 private:
  struct Entry {
    std::uint64_t hash;
    std::string_view folder;
    std::string_view area;
    std::uint64_t area_index;
    std::uint64_t line;
  };
  static constexpr std::size_t kBlockSize = 64 * 1024;

  static std::uint64_t Hash(std::string_view key) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash ^ (hash >> 29);
  }

  void Grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(slots_.size() * 2, 1024), 0);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      std::size_t slot = entries_[index].hash & (slots.size() - 1);
      while (slots[slot] != 0) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = static_cast<std::uint32_t>(index + 1);
    }
    slots_ = std::move(slots);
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

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // 0, or the index of an entry plus one
  std::string key_;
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
      if (first == 'L' || first == 'l') LocalLine(lines.substr(0, length - 1));
    }
    lines.remove_prefix(length + 1);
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
    if (area_) LocalLine(read);
    return;
  }
  const Text upper = Cp850UpperCase(read);
  const std::string_view sought =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker : kLayerMarker;
  const std::size_t at = upper.find(sought);
  const std::string marker_as_read = Quoted(read.substr(at, sought.size()));
  if (marker == LineMarker::kAreaHeader && read.substr(0, at).find(';') != std::string_view::npos) {
    Report(line_, Filled(kCommentedHeader,
                         {{"line", Quoted(read)}, {"written", Quoted(written)},
                          {"marker", marker_as_read}}));
  } else if (!HoldsOnlyMarkerAndNumber(upper, marker)) {
    Report(line_, Filled(kLostText, {{"line", Quoted(read)}, {"marker", marker_as_read},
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

// "Local=folder", with blanks allowed around the key and the folder.
void LibraryCheck::LocalLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = Trimmed(line.substr(0, equals));
  if (key.size() != kLocalKey.size() || Cp850UpperCase(key) != kLocalKey) return;
  const std::optional<FolderTable::First> first = folders_->Enter(
      Trimmed(line.substr(equals + 1)), {area_->header, areas_, line_});
  if (first && first->area_index != areas_) {
    Report(line_, Filled(kSameFolder, {{"area", area_->header},
                                       {"other", first->area},
                                       {"first", LineNumber(first->line)}}));
  }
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
