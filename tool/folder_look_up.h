// The look-up of the Local= folders that `kelda --check` does: each folder
// is found from the folder that holds the checked file, with "\" and "/"
// alike, separators at its end ignored.
//
// By POSIX names the folder's bytes are its name, found in any letter case
// (a to z) as Windows would find it: each folder on the way is listed once
// and its entries matched in memory; a drive-letter or UNC path is not looked
// up. By Windows names the system matches the letter case itself; a path
// that is not valid UTF-8 is taken as code page 1252, a device name (CON,
// NUL, ...) is never opened, a drive or share root is tried once (one
// that cannot be reached is one note, and its folders are not looked up),
// and a path from the root of a drive ("\Addons") is on the checked file's
// drive. A path with a root is made whole by the file system (NameAsGiven).
//
// The file may have been copied away from its folders: the folders that are
// not there are held, at most kHeld of them, until one is found; then they
// are told in order. When the first kHeld looked up (or all, at least
// kFewestForNote) are missing, one note says so and nothing more is looked
// up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/files/file_system.h"

namespace kelda::tool {

class FolderLookUp {
 public:
  enum class Names { kPosix, kWindows };
  // A finding at `line`; a note on standard error (without "kelda: ").
  using Tell = std::function<void(std::uint64_t line, std::string message)>;
  using Note = std::function<void(std::string message)>;

  static constexpr std::size_t kHeld = 16;
  static constexpr std::size_t kFewestForNote = 3;

  // `base`: the folder of the checked file as a path from `folder`.
  FolderLookUp(runtime::FileSystem& files, runtime::FolderHandle folder, std::string base,
               Names names, Tell tell, Note note);

  void Folder(std::string_view local, std::uint64_t area, std::uint64_t line);
  // The folders are all in: what is still held is told, or the note.
  void End();

 private:
  struct Held {
    std::uint64_t line;
    std::string message;
  };
  struct Listing {
    int failure = 0;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> by_upper_case;  // the smallest of each
  };

  // The message for the folder, empty when it is there; nothing when it is
  // not looked up at all.
  std::optional<std::string> Judge(std::string_view local, std::uint64_t area);
  std::optional<std::string> JudgePosix(const std::vector<std::string>& parts,
                                        std::string_view local, std::uint64_t area);
  std::optional<std::string> JudgeWindows(const std::vector<std::string>& parts,
                                          std::string_view local, std::uint64_t area);
  int ProbeWindows(std::string path);
  std::string ProbeMessage(int failure, std::string_view local, std::uint64_t area);
  const Listing& ListingOf(const std::string& path);
  void Release();
  // The note that the folders are not beside the file; nothing more is looked up.
  void GiveUp();

  runtime::FileSystem& files_;
  runtime::FolderHandle folder_;
  std::string base_;
  Names names_;
  Tell tell_;
  Note note_;
  bool holding_ = true;
  bool stopped_ = false;
  std::vector<Held> held_;
  std::map<std::string, Listing> listings_;
  std::map<std::string, int> roots_;  // by Windows names: each root tried, and what it gave
};

}  // namespace kelda::tool
