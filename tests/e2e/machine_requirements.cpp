/*
 * Looks at the environment and the file system afresh on each call and turns what it finds into a
 * reason to skip, or an empty string. The combined checks build on the single ones and return the
 * first reason they meet. The locale check changes the process's LC_CTYPE for a moment and puts it
 * back.
 */
#include "tests/e2e/machine_requirements.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace kelda::e2e {

std::string MissingCommand(std::string_view command) {
  const char* path = std::getenv("PATH");
  std::string_view directories = path == nullptr ? "/usr/bin:/bin" : path;
  while (true) {
    const std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    // An empty entry in PATH, as in ":/bin", means the current directory.
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + std::string(command);
    // Directories usually pass the X_OK test as well, so they are ruled out separately.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return {};
    }
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return std::string(command) + " is not installed (not found on PATH)";
}

std::string MissingFile(std::string_view path) {
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored)) return {};
  return "the system has no " + std::string(path);
}

std::string MissingTerminal() {
  if (std::string missing = MissingCommand("tmux"); !missing.empty()) return missing;
  // Copied, because the next setlocale call may overwrite the string it points to.
  const std::string kept = std::setlocale(LC_CTYPE, nullptr);
  const bool found = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, kept.c_str());
  if (!found) return "the C.UTF-8 locale that the tmux panes use is missing";
  return {};
}

std::string WindowsBuild() {
  const char* path = std::getenv("KELDA_WINDOWS_EXE");
  return path == nullptr ? std::string() : std::string(path);
}

std::string MissingWindowsBuild() {
  const std::string build = WindowsBuild();
  if (build.empty())
    return "KELDA_WINDOWS_EXE does not name the Windows build (scripts/test-windows)";
  if (std::string missing = MissingFile(build); !missing.empty()) return missing;
  return MissingCommand("wine");
}

}  // namespace kelda::e2e
