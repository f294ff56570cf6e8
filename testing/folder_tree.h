// Directories of any depth for POSIX tests, made, read and removed through
// descriptors one level at a time, so that no path handed to the system is
// longer than one name.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelda::testing {

// Makes `depth` directories `name`, each in the one before, the first in
// `parent`; the descriptor of the innermost (the caller closes it), or -1.
inline int MakeNestedFolders(int parent, const std::string& name, int depth) {
  int current = dup(parent);
  for (int level = 0; level < depth && current >= 0; ++level) {
    const int inner = mkdirat(current, name.c_str(), 0700) == 0
                          ? openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : -1;
    close(current);
    current = inner;
  }
  return current;
}

// Writes `content` into a new file `name` of the folder; false on a failure.
inline bool WriteFileAt(int folder, const std::string& name, std::string_view content) {
  const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) return false;
  const bool whole =
      write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return close(file) == 0 && whole;
}

// The content of the file `name` in the folder; "<absent>" when it cannot be read.
inline std::string ReadFileAt(int folder, const std::string& name) {
  const int file = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return "<absent>";
  std::string content;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(file, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<std::size_t>(count));
  }
  close(file);
  return content;
}

// The names in the folder, without "." and "..", in the order listed.
inline std::vector<std::string> NamesAt(int folder, const std::string& directory = ".") {
  std::vector<std::string> names;
  const int listed = openat(folder, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// Removes the directory `name` of `parent` with everything in it.
inline void RemoveTreeAt(int parent, const std::string& name) {
  const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    for (const std::string& entry : NamesAt(folder)) {
      if (unlinkat(folder, entry.c_str(), 0) != 0) RemoveTreeAt(folder, entry);
    }
    close(folder);
  }
  unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace kelda::testing
