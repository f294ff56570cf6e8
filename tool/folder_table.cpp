#include "tool/folder_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

constexpr std::size_t kWord = 8;
constexpr int kFirstBits = 9;
// Room past the last slot for the runs that go beyond it, so that they do
// not move the table (a run that long is rare: one more slot then moves it).
constexpr std::size_t kPastTheEnd = 64;

}  // namespace

FolderTable::FolderTable(Hash hash) : hash_(hash) {
  for (std::size_t byte = 0; byte < key_byte_.size(); ++byte) {
    const char c = static_cast<char>(byte);
    key_byte_[byte] = c == '/' ? '\\' : Cp850UpperCase(c);
  }
}

std::optional<FolderTable::First> FolderTable::Enter(std::string_view folder, std::uint64_t line,
                                                     std::uint64_t area) {
  std::size_t size = folder.size();
  while (size > 0 && key_byte_[static_cast<unsigned char>(folder[size - 1])] == '\\') --size;
  if (size == 0) return std::nullopt;
  key_.resize(size);
  for (std::size_t at = 0; at < size; ++at) {
    key_[at] = key_byte_[static_cast<unsigned char>(folder[at])];
  }
  const std::uint64_t hash = hash_(key_);
  if (2 * (taken_ + 1) > (std::size_t{1} << bits_)) Grow();
  Slot& slot = slots_[SlotFor(hash)];
  if (slot.area != 0) return FirstOf(slot);
  slot = SlotOf(hash, line, area);
  ++taken_;
  return std::nullopt;
}

std::size_t FolderTable::SlotFor(std::uint64_t hash) {
  std::size_t at = HomeOf(hash);
  for (; at < slots_.size() && slots_[at].area != 0 && slots_[at].hash != hash; ++at) {
  }
  if (at == slots_.size()) slots_.emplace_back();
  return at;
}

std::uint64_t FolderTable::KeyHash(std::string_view key) noexcept {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ key.size();
  for (std::size_t at = 0; at < key.size(); at += kWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + at, std::min(kWord, key.size() - at));
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9u;
  return hash ^ (hash >> 32);
}

FolderTable::First FolderTable::FirstOf(const Slot& slot) const noexcept {
  if (slot.area == kWide) return wide_[slot.line];
  return {slot.line, slot.area};
}

FolderTable::Slot FolderTable::SlotOf(std::uint64_t hash, std::uint64_t line, std::uint64_t area) {
  if (line < kWide && area < kWide) {
    return {hash, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(area)};
  }
  if (wide_.size() == kWide) throw std::bad_alloc();
  wide_.push_back({line, area});
  return {hash, static_cast<std::uint32_t>(wide_.size() - 1), kWide};
}

// Twice the slots, each entered anew. The old slots stand nearly in the
// order of their homes, so the new ones are written nearly in order.
void FolderTable::Grow() {
  bits_ = bits_ == 0 ? kFirstBits : bits_ + 1;
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.reserve((std::size_t{1} << bits_) + kPastTheEnd);
  slots_.resize(std::size_t{1} << bits_);
  for (const Slot& slot : old) {
    if (slot.area != 0) slots_[SlotFor(slot.hash)] = slot;
  }
}

}  // namespace kelda::tool
