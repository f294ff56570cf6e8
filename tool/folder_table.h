// The Local= folders of a library met so far, each once, with the line and
// the area of its first. A folder is compared without regard to letter case
// (code page 850), with "/" and "\" alike and without separators at its end:
// its key, so written, is not kept, only a 64-bit hash of it. Two different
// folders whose keys hash alike are therefore taken as one: for n different
// folders that happens with a probability of about n^2 / 2^65 (3 in 100
// million for a million folders), the price of a table that holds 16 bytes
// per slot whatever the folders' names.
//
// The table is open, at most half full, and doubles when it would be more.
// Each hash's home slot is given by its top bits, so that the slots stand in
// the order of the hashes: growing reads the old slots and writes the new
// ones in order, and only the one look-up per folder goes to a place of its
// own.
#pragma once

#include <array>
#include <cstddef>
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

    friend bool operator==(const First&, const First&) = default;
  };
  // The hash of a folder's key.
  using Hash = std::uint64_t (*)(std::string_view key) noexcept;

  explicit FolderTable(Hash hash = &KeyHash);

  // The first line of the folder with its area, or nothing when the folder
  // is new (it is entered then) or has no name. Areas count from 1.
  std::optional<First> Enter(std::string_view folder, std::uint64_t line, std::uint64_t area);

  // A word at a time, each mixed by multiplication, the whole by a
  // finaliser that lets every bit of the key reach every bit of the hash.
  static std::uint64_t KeyHash(std::string_view key) noexcept;

 private:
  // A line or an area that does not fit 32 bits (past 4,294,967,294 lines,
  // a file of 8 GiB and more) is kept in wide_, and the slot says where.
  static constexpr std::uint32_t kWide = UINT32_MAX;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t line = 0;  // with area kWide: the place of the first in wide_
    std::uint32_t area = 0;  // 0: a free slot
  };

  std::size_t HomeOf(std::uint64_t hash) const noexcept {
    return static_cast<std::size_t>(hash >> (64 - bits_));
  }
  // The slot of `hash`, or the free one where it goes: from its home on,
  // past the end when the run goes there.
  std::size_t SlotFor(std::uint64_t hash);
  First FirstOf(const Slot& slot) const noexcept;
  Slot SlotOf(std::uint64_t hash, std::uint64_t line, std::uint64_t area);
  void Grow();

  Hash hash_;
  std::array<char, 256> key_byte_{};  // a folder's byte as compared
  std::string key_;
  int bits_ = 0;
  std::size_t taken_ = 0;
  std::vector<Slot> slots_;  // 2^bits_ of them and a few past the end, at most half taken
  std::vector<First> wide_;
};

}  // namespace kelda::tool
