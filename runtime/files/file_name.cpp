/*
 * Splits a name into levels at its slashes, folds the levels before the last into a directory path
 * and keeps the last as the entry; a listing of that directory then gives the entry's actual
 * spelling. The first half throws on a bad name and yields a FileName, which the lookup half takes
 * as already checked. Lookup comes in two forms: one hands back the errno value, the other wraps
 * it and raises the error for the step that failed.
 */
#include "runtime/files/file_name.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|*?";

std::string_view WithoutTrailingBlanks(std::string_view name) {
  // The length is given because a view built from the bare literal would stop at the NUL and strip
  // blanks only.
  const std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

bool IsRefused(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // refused as control characters.
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

// Walks the directory levels of the name from the root or from the folder;
// ".." above the root is refused, ".." above the folder kept.
std::vector<std::string> WalkDirectories(bool absolute,
                                         const std::vector<std::string_view>& levels) {
  std::vector<std::string> walked;
  // Stops before the last level, which is the entry.
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    const std::string_view level = levels[i];
    if (level.empty() || level == ".") continue;
    if (level != "..") {
      walked.emplace_back(level);
    } else if (!walked.empty() && walked.back() != "..") {
      // Cancels the level before it by text alone: "A/../../B" from the folder drops A, keeps the
      // second "..", and gives the directory "..".
      walked.pop_back();
    } else if (absolute) {
      RaiseRunTimeError(error::kBadFileName);
    } else {
      walked.emplace_back(level);
    }
  }
  return walked;
}

std::string JoinLevels(bool absolute, const std::vector<std::string>& levels) {
  if (levels.empty()) return absolute ? "/" : ".";
  std::string path = absolute ? "" : levels.front();
  // An absolute path starts empty, so its first level gets a slash too; a relative one starts with
  // its first level.
  for (std::size_t i = absolute ? 0 : 1; i < levels.size(); ++i) path += "/" + levels[i];
  return path;
}

std::string InDirectory(const std::string& directory, std::string_view entry) {
  if (directory == ".") return std::string(entry);
  return directory == "/" ? "/" + std::string(entry) : directory + "/" + std::string(entry);
}

}  // namespace

std::vector<std::string_view> PathLevels(std::string_view path) {
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  // The bound includes the end of the path, so "A/" yields "A" and an empty last level, and an
  // empty path yields one empty level. The result therefore has at least one element.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    levels.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return levels;
}

char AsciiUpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return AsciiUpperCase(c); });
  return upper;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpperCase(x) == AsciiUpperCase(y);
         });
}

std::string FileName::ExactPath() const {
  return InDirectory(directory, entry);
}

std::string FileName::UpperCasePath() const {
  return InDirectory(directory, AsciiUpperCase(entry));
}

FileName ResolveFileName(std::string_view name) {
  const std::string_view trimmed = WithoutTrailingBlanks(name);
  if (trimmed.empty() || std::any_of(trimmed.begin(), trimmed.end(), IsRefused)) {
    RaiseRunTimeError(error::kBadFileName);
  }
  const std::vector<std::string_view> levels = PathLevels(trimmed);
  const std::string_view entry = levels.back();
  // An empty entry means the name ended in a slash.
  if (entry.empty() || entry == "." || entry == "..") RaiseRunTimeError(error::kBadFileName);

  const bool absolute = trimmed.front() == '/';
  return FileName{JoinLevels(absolute, WalkDirectories(absolute, levels)), std::string(entry),
                  levels.size() > 1};
}

int LookUpEntry(const FileName& name, FileSystem& file_system, FolderHandle folder,
                std::optional<std::string>& found) {
  // Cleared first, so a failed listing leaves no earlier result behind.
  found.reset();
  std::vector<std::string> entries;
  if (const int failure = file_system.ListDirectory(folder, name.directory, entries)) {
    return failure;
  }
  if (std::find(entries.begin(), entries.end(), name.entry) != entries.end()) {
    found = name.ExactPath();
    return 0;
  }
  std::optional<std::string> smallest;
  for (const std::string& entry : entries) {
    // Taking the smallest makes the choice independent of the listing's order: for "DATA", "Data"
    // wins over "dATA".
    if (SameIgnoringAsciiCase(entry, name.entry) && (!smallest || entry < *smallest))
      smallest = entry;
  }
  if (smallest) found = InDirectory(name.directory, *smallest);
  return 0;
}

std::optional<std::string> FindEntry(const FileName& name, FileSystem& file_system,
                                     FolderHandle folder) {
  std::optional<std::string> found;
  if (const int failure = LookUpEntry(name, file_system, folder, found)) {
    RaiseRunTimeError(ErrorNumberFor(failure, ListingStep(name)));
  }
  return found;
}

FileStep ListingStep(const FileName& name) {
  // "./A" counts as having a directory part, although its directory is "." as for "A".
  return name.names_directory ? FileStep::kDirectoryPart : FileStep::kDirectory;
}

}  // namespace kelda::runtime
