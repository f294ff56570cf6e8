#include "tool/folder_look_up.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "runtime/base/os_error.h"
#include "runtime/base/utf8.h"
#include "tool/library_check.h"
#include "tool/library_commands.h"
#include "tool/renumber_rule.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

bool IsSeparator(char c) noexcept {
  return c == '\\' || c == '/';
}

char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return AsciiUpper(c); });
  return upper;
}

bool IsLetter(char c) noexcept {
  const char upper = AsciiUpper(c);
  return upper >= 'A' && upper <= 'Z';
}

// The parts of a path between its separators, empty ones left out.
std::vector<std::string> PartsOf(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || IsSeparator(path[at])) {
      if (at > start) parts.emplace_back(path.substr(start, at - start));
      start = at + 1;
    }
  }
  return parts;
}

// "\\server\share..." or "D:...": the root ("\\server\share", "D:"), or
// nothing for a path without one.
std::string RootOf(std::string_view path, const std::vector<std::string>& parts) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !parts.empty()) {
    return "\\\\" + parts[0] + (parts.size() >= 2 ? "\\" + parts[1] : "");
  }
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':')
    return std::string(path.substr(0, 2));
  return {};
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with or without an
// extension and blanks: the devices that Windows finds in every folder.
bool IsDeviceName(std::string_view part) {
  const std::string upper = AsciiUpper(part.substr(0, part.find('.')));
  std::string_view name = upper;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
         name[3] >= '1' && name[3] <= '9';
}

bool IsUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto decoded = runtime::utf8::DecodeFirst(bytes);
    if (!decoded) return false;
    bytes.remove_prefix(decoded->length);
  }
  return true;
}

// Code page 1252 from 0x80 to 0x9F; the bytes from 0xA0 up are Latin-1.
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// A name by Windows rules, in the UTF-8 that the file system takes: as it
// is when it is UTF-8, otherwise read as code page 1252.
std::string WindowsName(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string name;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    runtime::utf8::Append(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte, name);
  }
  return name;
}

std::string FolderMessage(std::string_view text, std::string_view local, std::uint64_t area) {
  return texts::Filled(text,
                       {{"folder", Quoted(local)}, {"area", AreaHeader(std::to_string(area))}});
}

std::string Joined(const std::string& base, std::string_view part) {
  return base == "." ? std::string(part)
                     : base + (base.ends_with('/') ? "" : "/") + std::string(part);
}

// `name` in the folder `base`, both by Windows rules: "C:" and "C:\" take
// it as it is, as does ".".
std::string WindowsJoined(const std::string& base, const std::string& name) {
  if (base == ".") return name;
  const bool ends_in_root = base.ends_with(':') || IsSeparator(base.back());
  return base + (ends_in_root ? "" : "\\") + name;
}

// A Windows path with a root, or a path from the root of a drive: one that
// the system makes whole.
bool IsRooted(std::string_view path) {
  return (!path.empty() && IsSeparator(path.front())) ||
         (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':');
}

}  // namespace

FolderLookUp::FolderLookUp(runtime::FileSystem& files, runtime::FolderHandle folder,
                           std::string base, Names names, Tell tell, Note note)
    : files_(files),
      folder_(folder),
      base_(std::move(base)),
      names_(names),
      tell_(std::move(tell)),
      note_(std::move(note)) {}

void FolderLookUp::Folder(std::string_view local, std::uint64_t area, std::uint64_t line) {
  if (stopped_) return;
  std::optional<std::string> message = Judge(local, area);
  if (!message) return;
  if (!holding_) {
    if (!message->empty()) tell_(line, std::move(*message));
  } else if (message->empty()) {
    Release();
  } else {
    held_.push_back({line, std::move(*message)});
    if (held_.size() == kHeld) GiveUp();
  }
}

void FolderLookUp::End() {
  if (stopped_ || !holding_) return;
  if (held_.size() >= kFewestForNote) {
    GiveUp();
  } else {
    Release();
  }
}

void FolderLookUp::GiveUp() {
  note_(std::string(texts::kFoldersNotBeside));
  held_.clear();
  stopped_ = true;
}

void FolderLookUp::Release() {
  holding_ = false;
  for (Held& held : held_) tell_(held.line, std::move(held.message));
  held_.clear();
}

std::optional<std::string> FolderLookUp::Judge(std::string_view local, std::uint64_t area) {
  const std::vector<std::string> parts = PartsOf(local);
  if (parts.empty()) return std::nullopt;
  return names_ == Names::kPosix ? JudgePosix(parts, local, area)
                                 : JudgeWindows(parts, local, area);
}

// Each folder on the way from its listing, in any letter case: the exact
// name first, otherwise the byte-wise smallest of the others.
std::optional<std::string> FolderLookUp::JudgePosix(const std::vector<std::string>& parts,
                                                    std::string_view local, std::uint64_t area) {
  // A drive, a share or a drive's root: not on this system.
  if (!RootOf(local, parts).empty() || IsSeparator(local.front())) return std::nullopt;
  std::string path = base_;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      path = Joined(path, "..");
      continue;
    }
    const Listing& listing = ListingOf(path);
    if (listing.failure == ENOENT || listing.failure == ENOTDIR) {
      return FolderMessage(texts::kFolderMissing, local, area);
    }
    if (listing.failure != 0) return ProbeMessage(listing.failure, local, area);
    if (listing.names.contains(part)) {
      path = Joined(path, part);
      continue;
    }
    const auto found = listing.by_upper_case.find(AsciiUpper(part));
    if (found == listing.by_upper_case.end()) {
      return FolderMessage(texts::kFolderMissing, local, area);
    }
    path = Joined(path, found->second);
  }
  return ProbeMessage(files_.ProbeFolder(folder_, path), local, area);
}

std::optional<std::string> FolderLookUp::JudgeWindows(const std::vector<std::string>& parts,
                                                      std::string_view local, std::uint64_t area) {
  for (const std::string& part : parts) {
    if (IsDeviceName(part)) return FolderMessage(texts::kFolderIsDevice, local, area);
  }
  const std::string root = RootOf(local, parts);
  std::string path = WindowsName(local);
  if (!root.empty()) {
    auto [tried, first] = roots_.try_emplace(AsciiUpper(root), 0);
    if (first) {
      tried->second = ProbeWindows(WindowsName(root) + "\\");
      if (tried->second != 0) {
        note_(texts::Filled(texts::kRootUnreachable, {{"root", Quoted(root)}}));
      }
    }
    if (tried->second != 0) return std::nullopt;
  } else if (IsSeparator(local.front())) {
    path = RootOf(base_, PartsOf(base_)) + path;
  } else {
    path = WindowsJoined(base_, path);
  }
  return ProbeMessage(ProbeWindows(std::move(path)), local, area);
}

// A path with a root, or from a drive's root, as the system makes it whole;
// any other from the folder.
int FolderLookUp::ProbeWindows(std::string path) {
  if (IsRooted(path)) {
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string whole;
    if (const int failure = files_.NameAsGiven(path, whole)) return failure;
    return files_.ProbeFolder(folder_, whole);
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return files_.ProbeFolder(folder_, path);
}

std::string FolderLookUp::ProbeMessage(int failure, std::string_view local, std::uint64_t area) {
  if (failure == 0) return {};
  if (failure == ENOENT) return FolderMessage(texts::kFolderMissing, local, area);
  if (failure == ENOTDIR) return FolderMessage(texts::kFolderIsFile, local, area);
  return FolderMessage(texts::kFolderUnreadable, local, area) +
         ReasonWithNumber(runtime::ErrorNumberFor(failure, runtime::FileStep::kDirectoryPart));
}

const FolderLookUp::Listing& FolderLookUp::ListingOf(const std::string& path) {
  const auto [known, first] = listings_.try_emplace(path);
  Listing& listing = known->second;
  if (!first) return listing;
  std::vector<std::string> names;
  listing.failure = files_.ListDirectory(folder_, path, names);
  for (std::string& name : names) {
    auto [entry, added] = listing.by_upper_case.try_emplace(AsciiUpper(name), name);
    if (!added && name < entry->second) entry->second = name;
    listing.names.insert(std::move(name));
  }
  return listing;
}

}  // namespace kelda::tool
