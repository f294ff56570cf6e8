// The Local= folders of a library met so far, each once, with the line and
// the area of its first. A folder is compared without regard to letter case
// (code page 850), with "/" and "\" alike and without separators at its end:
// its key, so written, is kept, and two folders are the same only when their
// keys are, whatever their hashes.
//
// The table is open, at most half full, and each key's home slot is given
// by the top bits of its hash, so that the slots stand in the order of the
// hashes: growing reads the old slots and writes the new ones in order, and
// only the one look-up per folder goes to a place of its own. A slot holds
// the top half of the hash and the entry; the entries and the keys are
// appended in blocks that never move.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::tool {

class FolderTable {
 public:
  struct First {
    std::uint64_t line;
    std::uint64_t area;
  };
  // The hash of a key, filled with zeros to whole words, and its length.
  using Hash = std::uint64_t (*)(const std::string& words, std::size_t size) noexcept;

  explicit FolderTable(Hash hash = &WordHash);

  // The first line of the folder with its area, or nothing when the folder
  // is new (it is entered then) or has no name.
  std::optional<First> Enter(std::string_view folder, std::uint64_t line, std::uint64_t area);

  // A word at a time, mixed by multiplication.
  static std::uint64_t WordHash(const std::string& words, std::size_t size) noexcept;

 private:
  struct Slot {
    std::uint32_t tag = 0;    // the top half of the hash
    std::uint32_t entry = 0;  // from 1; 0: a free slot
  };
  struct Entry {
    std::uint64_t line;
    std::uint64_t area;
    std::string_view key;
  };

  std::size_t HomeOf(std::uint32_t tag) const noexcept { return tag >> (32 - bits_); }
  std::string_view Kept(std::string_view key);
  void Grow();

  Hash hash_;
  std::array<char, 256> key_byte_{};  // a folder's byte as compared
  std::string key_;
  int bits_ = 0;
  std::vector<Slot> slots_;  // 2^bits_ of them and a few past the end, at most half taken
  std::deque<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> key_blocks_;
  std::size_t key_block_left_ = 0;
};

}  // namespace kelda::tool
