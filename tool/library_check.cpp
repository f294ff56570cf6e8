#include "tool/library_check.h"

#include <cstring>
#include <utility>

#include "tool/renumber_rule.h"
#include "tool/shown_bytes.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using namespace texts;

// The key of the lines that name an area's folder.
constexpr std::string_view kLocalKey = "LOCAL";
constexpr std::size_t kShownBytes = 60;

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
  std::size_t after =
      at + (marker == LineMarker::kAreaHeader ? kAreaHeaderMarker.size() : kLayerMarker.size());
  while (after < line.size() && IsDigit(line[after])) ++after;
  if (marker == LineMarker::kAreaHeader && after < line.size() && line[after] == ']') ++after;
  return Trimmed(line.substr(after)).empty();
}

// The header of area `area` (from 1) as the pass writes it.
std::string HeaderOf(std::uint64_t area) {
  return AreaHeader(std::to_string(area));
}

}  // namespace

std::string Quoted(std::string_view line) {
  std::string quoted = "\"" + ShownBytes(line.substr(0, kShownBytes), TextEncoding::kCp850) + "\"";
  if (line.size() > kShownBytes) quoted += "...";
  return quoted;
}

LibraryCheck::LibraryCheck(FindingOutput output, FolderOutput folders)
    : output_(std::move(output)), folders_out_(std::move(folders)) {}

void LibraryCheck::Tell(std::uint64_t line, std::string message) {
  ++findings_;
  output_(Finding{line, std::move(message)});
}

// Only a line whose first byte after its blanks is "L" or "l" is looked at.
void LibraryCheck::PlainLines(std::string_view lines) {
  const char* at = lines.data();
  const char* const end = at + lines.size();
  while (at != end) {
    ++line_;
    // Each line ends with CR LF, so the blanks end within it.
    while (IsBlank(*at)) ++at;
    const auto* const lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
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
    Tell(line_, std::string(kOneNul));
  } else if (dropped_nuls > 1) {
    Tell(line_, Filled(kNuls, {{"count", std::to_string(dropped_nuls)}}));
  }
  if (marker == LineMarker::kNone) {
    if (area_) AddLocalLine(read, line_);
    return;
  }
  const std::string_view sought =
      marker == LineMarker::kAreaHeader ? kAreaHeaderMarker : kLayerMarker;
  const std::size_t at = FindUpperCased(read, sought);
  if (marker == LineMarker::kAreaHeader && read.substr(0, at).find(';') != std::string_view::npos) {
    Tell(line_, Filled(kCommentedHeader, {{"line", Quoted(read)},
                                          {"written", Quoted(written)},
                                          {"marker", Quoted(read.substr(at, sought.size()))}}));
  } else if (!HoldsOnlyMarkerAndNumber(read, at, marker)) {
    Tell(line_, Filled(kLostText, {{"line", Quoted(read)},
                                   {"marker", Quoted(read.substr(at, sought.size()))},
                                   {"written", Quoted(written)}}));
  }
  if (marker == LineMarker::kAreaHeader) {
    OpenArea();
  } else {
    if (!area_) Tell(line_, Filled(kLayerBeforeAreas, {{"line", Quoted(read)}}));
    LayerLine(written);
  }
}

void LibraryCheck::OpenArea() {
  ++areas_;
  area_ = Area{line_, 0};
}

void LibraryCheck::LayerLine(std::string_view written) {
  ++layer_lines_;
  if (!area_) return;
  if (area_->first_layer_line != 0) {
    Tell(line_, Filled(kAnotherLayerLine, {{"area", HeaderOf(areas_)},
                                           {"first", std::to_string(area_->first_layer_line)},
                                           {"written", Quoted(written)}}));
    return;
  }
  area_->first_layer_line = line_;
}

// "Local=folder", with blanks allowed around the key and the folder, line
// `number`: a folder that an earlier area has is told here.
void LibraryCheck::AddLocalLine(std::string_view line, std::uint64_t number) {
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (line.size() - at <= kLocalKey.size()) return;
  for (const char letter : kLocalKey) {
    if (Cp850UpperCase(line[at++]) != letter) return;
  }
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size() || line[at] != '=') return;
  const std::string_view folder = Trimmed(line.substr(at + 1));
  const std::optional<FolderTable::First> first = folders_.Enter(folder, number, areas_);
  if (first && first->area != areas_) {
    Tell(number, Filled(kSameFolder, {{"area", HeaderOf(areas_)},
                                      {"other", HeaderOf(first->area)},
                                      {"first", std::to_string(first->line)}}));
  }
  if (folders_out_) folders_out_(folder, areas_, number);
}

// An area that ends without a layer line is told by its header's line.
void LibraryCheck::CloseArea() {
  if (!area_) return;
  if (area_->first_layer_line == 0) {
    Tell(area_->header_line, Filled(kNoLayerLine, {{"area", HeaderOf(areas_)}}));
  }
  area_.reset();
}

void LibraryCheck::Stopped(Stop stop) {
  // The pass never sees the rest, so neither does the check: the area that
  // the stop cuts short is not judged as a whole.
  Abandon();
  switch (stop) {
    case Stop::kLineTooLong:
      Tell(line_ + 1, texts::WithLongestLine(kLineTooLong));
      break;
    case Stop::kEmptyFile:
      Tell(1, std::string(kEmptyFile));
      break;
    case Stop::kCtrlZAtStart:
      Tell(1, std::string(kCtrlZAtStart));
      break;
  }
}

void LibraryCheck::CutByCtrlZ(bool within_last_line) {
  End();
  Tell(within_last_line ? line_ : line_ + 1, std::string(kCutByCtrlZ));
}

void LibraryCheck::End() {
  CloseArea();
}

void LibraryCheck::Abandon() {
  area_.reset();
}

std::string LibraryCheck::Summary(std::string_view file_name) const {
  return Filled(kSummary, {{"file", file_name},
                           {"areas", Counted(areas_, kArea, kAreas)},
                           {"layers", Counted(layer_lines_, kLayerLine, kLayerLines)},
                           {"findings", Counted(findings_, kFinding, kFindings)}});
}

}  // namespace kelda::tool
