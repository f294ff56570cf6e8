// File names of the channels: upper-case names without wildcards or reserved
// characters, found in any letter case on a file system whose names keep
// their letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelda::runtime {

class FileSystem;

struct FileName {
  std::string directory;         // absolute, without a trailing "/" (except the root)
  std::string entry;             // the last part of the name, as given
  bool names_directory = false;  // the name had a directory part of its own

  // The path of the entry as given, and in its upper-case form.
  std::string ExactPath() const;
  std::string UpperCasePath() const;
  // Identifies the file: two names are the same file when their keys are equal.
  std::string Key() const { return UpperCasePath(); }
};

// Drops blanks and NULs at the end, checks the characters and the levels and
// places the name in the current directory. Raises 64 for a refused name and 68
// when the current directory cannot be found. `current_directory` keeps the
// answer of the system for the next names: it is asked for only while that is
// empty, as the program never changes its current directory.
FileName ResolveFileName(std::string_view name, FileSystem& file_system,
                         std::string& current_directory);

// The path of the entry that the name denotes in any letter case (an exact
// match first, otherwise the byte-wise smallest of the others), or nothing.
// Raises 68 when the current directory cannot be read, 76 for a directory
// part that does not exist.
std::optional<std::string> FindEntry(const FileName& name, FileSystem& file_system);

}  // namespace kelda::runtime
