#include "runtime/files/file_system.h"

#include <cerrno>

namespace kelda::runtime {
namespace {

char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int FileSystem::ProbeFolder(FolderHandle folder, const std::string& path) {
  std::vector<std::string> names;
  const int failure = ListDirectory(folder, path, names);
  if (failure != ENOTDIR) return failure;
  // Something else in its place, or nothing: the parent's listing tells.
  const std::size_t slash = path.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (ListDirectory(folder, parent, names) != 0) return ENOENT;
  for (const std::string& entry : names) {
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t at = 0; same && at < name.size(); ++at) {
      same = AsciiUpper(entry[at]) == AsciiUpper(name[at]);
    }
    if (same) return ENOTDIR;
  }
  return ENOENT;
}

}  // namespace kelda::runtime
