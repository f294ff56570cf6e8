// File names of the channels: upper-case names without wildcards or reserved
// characters, found in any letter case on a file system whose names keep
// their letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/os_error.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

struct FileName {
  // "." for the folder the names are taken in, a path from it ("SUB",
  // "../OTHER"), or an absolute path; without a trailing "/" (except the root).
  std::string directory;
  std::string entry;             // the last part of the name, as given
  bool names_directory = false;  // the name had a directory part of its own

  // The path of the entry as given, and in its upper-case form.
  std::string ExactPath() const;
  std::string UpperCasePath() const;
  // Identifies the file: two names given alike (both from the folder, or
  // both absolute) are the same file when their keys are equal.
  std::string Key() const { return UpperCasePath(); }
};

// The levels of a path between its slashes, empty ones too: "/A//B" gives
// "", "A", "" and "B".
std::vector<std::string_view> PathLevels(std::string_view path);

// File names upper-case the letters a to z only.
char AsciiUpperCase(char c);
std::string AsciiUpperCase(std::string_view text);
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Drops blanks and NULs at the end, checks the characters and the levels and
// places the name in the folder (a name without a directory part) or in a
// directory from it. Raises 64 for a refused name, which includes an
// absolute name whose ".." climbs above the root; a relative one climbs from
// the folder as the system lets it. The name's text alone decides: nothing
// is asked of the system.
FileName ResolveFileName(std::string_view name);

// The path of the entry that the name denotes in any letter case (an exact
// match first, otherwise the byte-wise smallest of the others) in `found`,
// or nothing; 0, or the refusal of the listing.
int LookUpEntry(const FileName& name, FileSystem& file_system, FolderHandle folder,
                std::optional<std::string>& found);
// The same, raising 68 when the folder cannot be read and 76 for a directory
// part that does not exist.
std::optional<std::string> FindEntry(const FileName& name, FileSystem& file_system,
                                     FolderHandle folder);
// The step whose error number a refusal of the listing takes.
FileStep ListingStep(const FileName& name);

}  // namespace kelda::runtime
