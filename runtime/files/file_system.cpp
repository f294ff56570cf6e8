/*
 * Tells a missing folder from something else standing in its place, using nothing but directory
 * listings.
 */
#include "runtime/files/file_system.h"

#include <algorithm>
#include <cerrno>

#include "runtime/files/file_name.h"

namespace kelda::runtime {

int FileSystem::ProbeFolder(FolderHandle folder, const std::string& path) {
  std::vector<std::string> names;
  const int failure = ListDirectory(folder, path, names);
  // Success and other refusals are already clear; only ENOTDIR needs the second look.
  if (failure != ENOTDIR) return failure;
  // Something else in its place, or nothing: the parent's listing tells.
  const std::size_t slash = path.find_last_of('/');
  // "A" has the parent ".", "/A" the parent "/" and "A/B" the parent "A".
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A parent that cannot be listed counts as nothing there.
  if (ListDirectory(folder, parent, names) != 0) return ENOENT;
  const bool there = std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
    return SameIgnoringAsciiCase(entry, name);
  });
  return there ? ENOTDIR : ENOENT;
}

}  // namespace kelda::runtime
