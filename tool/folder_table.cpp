#include "tool/folder_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

constexpr std::size_t kWord = 8;
constexpr int kFirstBits = 9;
constexpr std::size_t kKeyBlock = 1024 * 1024;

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
  key_.assign((size + kWord - 1) / kWord * kWord, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    key_[at] = key_byte_[static_cast<unsigned char>(folder[at])];
  }
  const auto tag = static_cast<std::uint32_t>(hash_(key_, size) >> 32);
  const std::string_view key(key_.data(), size);
  if (2 * (entries_.size() + 1) > (std::size_t{1} << bits_)) Grow();
  for (std::size_t at = HomeOf(tag);; ++at) {
    if (at == slots_.size()) slots_.emplace_back();
    Slot& slot = slots_[at];
    if (slot.entry == 0) {
      if (entries_.size() == UINT32_MAX) throw std::bad_alloc();
      entries_.push_back({line, area, Kept(key)});
      slot = {tag, static_cast<std::uint32_t>(entries_.size())};
      return std::nullopt;
    }
    if (slot.tag == tag && entries_[slot.entry - 1].key == key) {
      const Entry& first = entries_[slot.entry - 1];
      return First{first.line, first.area};
    }
  }
}

std::uint64_t FolderTable::WordHash(const std::string& words, std::size_t size) noexcept {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ size;
  for (std::size_t at = 0; at < words.size(); at += kWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, words.data() + at, kWord);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 29;
  return hash * 0xBF58476D1CE4E5B9u;
}

// A copy of the key in the blocks; one longer than a block has one of its
// own.
std::string_view FolderTable::Kept(std::string_view key) {
  if (key.size() > key_block_left_) {
    const std::size_t size = std::max(kKeyBlock, key.size());
    key_blocks_.emplace_back(new char[size]);  // not filled: each byte is written before it is read
    key_block_left_ = size;
  }
  char* const at = key_blocks_.back().get() + (kKeyBlock - key_block_left_);
  key_block_left_ -= key.size();
  std::memcpy(at, key.data(), key.size());
  return {at, key.size()};
}

// Twice the slots, each entry entered anew. The old slots stand nearly in
// the order of their homes, so the new ones are written nearly in order.
void FolderTable::Grow() {
  bits_ = bits_ == 0 ? kFirstBits : bits_ + 1;
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(std::size_t{1} << bits_);
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    std::size_t at = HomeOf(slot.tag);
    for (; at < slots_.size() && slots_[at].entry != 0; ++at) {
    }
    if (at == slots_.size()) slots_.emplace_back();
    slots_[at] = slot;
  }
}

}  // namespace kelda::tool
