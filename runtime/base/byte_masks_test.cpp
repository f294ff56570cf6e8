/*
 * Checks the 64-byte masks, the two byte searches and the anchored patterns against plain loops
 * that look at one byte at a time. The expected masks come from MaskByteByByte and
 * PatternByteByByte, which share no compare code with the header, so an error in the lane
 * arithmetic cannot hide in both sides. The mask and pattern tests run the target's own chunk and
 * PortableChunk over the same input. Most inputs come from Windows(), which builds its strings
 * afresh on each call; the tests share no state and can run in any order.
 */
#include "runtime/base/byte_masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace kelda::runtime {
namespace {

// The mask of `byte` in the first min(64, available) bytes, one byte at a time.
std::uint64_t MaskByteByByte(const char* bytes, std::size_t available, unsigned char byte) {
  // Bytes from offset 64 on are ignored even when `available` is larger, which matches the code
  // under test and keeps the shift below the 64 bits of the mask.
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kMaskWidth && i < available; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == byte) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

using byte_masks_detail::Chunk;
using byte_masks_detail::PortableChunk;

// The masks in the compares this target uses.
template <unsigned char... kBytes, typename... Pairs>
auto MasksOfUpTo64(const char* bytes, std::size_t available, const Pairs&... pairs) {
  // The result holds one mask for each of kBytes in template order, followed by one for each pair
  // in argument order; the tests index it by that order.
  return byte_masks_detail::EachAndPairsUpTo64<Chunk, kBytes...>(bytes, available, pairs...);
}

// The masks in plain integer steps, which targets without SSE2 use.
template <unsigned char... kBytes>
std::array<std::uint64_t, sizeof...(kBytes)> PortableMasks(const char* bytes,
                                                           std::size_t available) {
  // Without SSE2, Chunk is PortableChunk itself, and this runs the same code as MasksOfUpTo64.
  return byte_masks_detail::EachAndPairsUpTo64<PortableChunk, kBytes...>(bytes, available);
}

template <unsigned char... kBytes>
std::uint64_t MaskOfAnyUpTo64(const char* bytes, std::size_t available) {
  return byte_masks_detail::AnyUpTo64<Chunk, kBytes...>(bytes, available);
}

// 64 bytes in which every byte value stands at every offset once over the
// rounds, with random neighbours and runs of equal bytes.
std::vector<std::string> Windows() {
  std::vector<std::string> windows;
  // The fixed seed gives the same windows on every call, so a failure can be repeated and a window
  // index keeps its meaning.
  std::mt19937 random(850);
  for (int round = 0; round < 256; ++round) {
    std::string window(kMaskWidth, '\0');
    for (std::size_t i = 0; i < window.size(); ++i) {
      // At a fixed offset the value grows by one each round, so 256 rounds pass through all
      // values. Round 3 puts 3 at offset 0 and 3 + 7 * 37 = 262, which wraps to 6, at offset 7.
      window[i] = static_cast<char>((round + static_cast<int>(i) * 37) % 256);
    }
    for (int i = 0; i < 8; ++i) window[random() % kMaskWidth] = static_cast<char>(random());
    windows.push_back(window);
  }
  // Uniform windows at the edges of the portable zero test, which adds 0x7F to the low seven bits
  // of each byte. For 0x80 those bits are zero and the sum is 0x7F; only or-ing the byte itself
  // back in keeps it from passing for 0x00.
  windows.push_back(std::string(kMaskWidth, '\0'));
  windows.push_back(std::string(kMaskWidth, '\xff'));
  windows.push_back(std::string(kMaskWidth, '\x80'));
  windows.push_back(std::string(kMaskWidth, '\x7f'));
  return windows;
}

// Byte values given at run time, at every length of a window, both ways.
TEST(ByteMasksTest, APairKnownAtRunTimeIsFoundWhereEitherByteStands) {
  // The pair {0x80, 0x80} names one byte twice and must give that byte's mask unchanged. 0x00 is
  // also the value that pads a partial chunk, so it shows whether matches in the padding are cut
  // off.
  const std::pair<unsigned char, unsigned char> pairs[] = {
      {'[', '='}, {0x00, 0xFF}, {0x80, 0x80}, {0x0A, 0x0D}, {0x7F, 0x20}};
  for (const auto& [first, second] : pairs) {
    const auto pair = byte_masks_detail::MakePair<Chunk>(first, second);
    const auto portable_pair = byte_masks_detail::MakePair<PortableChunk>(first, second);
    for (const std::string& window : Windows()) {
      // The lengths are 0, 7, 14 and so on up to 63, all handled by the short-run path. With
      // 16-byte chunks, 63 is three whole chunks and a padded rest of 15 bytes; with 8-byte
      // chunks, 56 leaves no rest.
      for (std::size_t available = 0; available <= kMaskWidth; available += 7) {
        const auto other = byte_masks_detail::MakePair<Chunk>(0x0A, 0x80);
        const auto portable_other = byte_masks_detail::MakePair<PortableChunk>(0x0A, 0x80);
        const auto masks = MasksOfUpTo64<0x0D, 0x00>(window.data(), available, pair, other);
        const auto portable =
            byte_masks_detail::EachAndPairsUpTo64<byte_masks_detail::PortableChunk, 0x0D, 0x00>(
                window.data(), available, portable_pair, portable_other);
        const std::uint64_t expected = MaskByteByByte(window.data(), available, first) |
                                       MaskByteByByte(window.data(), available, second);
        EXPECT_EQ(masks[0], MaskByteByByte(window.data(), available, 0x0D));
        EXPECT_EQ(masks[1], MaskByteByByte(window.data(), available, 0x00));
        EXPECT_EQ(masks[2], expected) << int{first} << " " << int{second} << " in " << available;
        EXPECT_EQ(masks[3], MaskByteByByte(window.data(), available, 0x0A) |
                                MaskByteByByte(window.data(), available, 0x80));
        EXPECT_EQ(portable, masks);
      }
    }
  }
}

TEST(ByteMasksTest, EveryByteValueIsFoundExactlyWhereItStands) {
  for (const std::string& window : Windows()) {
    const auto masks = MasksOfUpTo64<0x00, 0x0D, 0x80, 0xFF, '['>(window.data(), kMaskWidth);
    const auto portable = PortableMasks<0x00, 0x0D, 0x80, 0xFF, '['>(window.data(), kMaskWidth);
    // Must list the same bytes in the same order as the template arguments above, because masks[i]
    // is compared with sought[i].
    const unsigned char sought[] = {0x00, 0x0D, 0x80, 0xFF, '['};
    for (std::size_t i = 0; i < masks.size(); ++i) {
      const std::uint64_t expected = MaskByteByByte(window.data(), kMaskWidth, sought[i]);
      EXPECT_EQ(masks[i], expected) << "byte " << int{sought[i]};
      EXPECT_EQ(portable[i], expected) << "byte " << int{sought[i]};
    }
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_EQ((MaskOfAnyUpTo64<0x0D, 0x0A>(window.data(), kMaskWidth)),
              MaskByteByByte(window.data(), kMaskWidth, 0x0D) |
                  MaskByteByByte(window.data(), kMaskWidth, 0x0A));
  }
}

TEST(ByteMasksTest, AllByteValuesAgreeWithTheByteByByteMask) {
  const std::vector<std::string> windows = Windows();
  for (int byte = 0; byte < 256; ++byte) {
    for (const std::string& window : {windows[static_cast<std::size_t>(byte)], windows.back()}) {
      // One byte value per instantiation would be 256 of them; the value is
      // moved into a fixed one instead.
      std::string shifted = window;
      // The xor maps `byte`, and no other value, to 0x5A. For byte 0x41, 0x41 becomes 0x5A while
      // 0x42 becomes 0x59, so the mask of 0x5A in `shifted` is the mask of `byte` in `window`.
      for (char& c : shifted) c = static_cast<char>(static_cast<unsigned char>(c) ^ byte ^ 0x5A);
      const std::uint64_t expected =
          MaskByteByByte(window.data(), kMaskWidth, static_cast<unsigned char>(byte));
      EXPECT_EQ(MasksOfUpTo64<0x5A>(shifted.data(), kMaskWidth)[0], expected) << "byte " << byte;
      EXPECT_EQ(PortableMasks<0x5A>(shifted.data(), kMaskWidth)[0], expected) << "byte " << byte;
    }
  }
}

TEST(ByteMasksTest, AShortRunReadsNoFurtherThanItsBytes) {
  // The string has 77 bytes, and lengths 65 to 70 check that the masks stop at 64 bytes.
  const std::string bytes = "a\rb\nc\r\n" + std::string(70, '\r');
  for (std::size_t available = 0; available <= 70; ++available) {
    // The run is copied so that a read beyond it would be noticed by the sanitizers.
    const std::vector<char> run(bytes.begin(), bytes.begin() + static_cast<long>(available));
    // data() of an empty vector may be null, so length 0 gets a real pointer, from which nothing
    // is read.
    const char* data = run.empty() ? bytes.data() : run.data();
    const auto masks = MasksOfUpTo64<'\r', '\n'>(data, available);
    const auto portable = PortableMasks<'\r', '\n'>(data, available);
    EXPECT_EQ(masks[0], MaskByteByByte(bytes.data(), available, '\r')) << available;
    EXPECT_EQ(masks[1], MaskByteByByte(bytes.data(), available, '\n')) << available;
    EXPECT_EQ(portable, masks) << available;
    EXPECT_EQ((MaskOfAnyUpTo64<'\r', '\n'>(data, available)), masks[0] | masks[1]) << available;
    EXPECT_EQ((byte_masks_detail::AnyUpTo64<byte_masks_detail::PortableChunk, '\r', '\n'>(
                  data, available)),
              masks[0] | masks[1])
        << available;
  }
}

// The 64-byte search and the one that goes 16 bytes at a time answer alike.
TEST(ByteMasksTest, FindFirstOfFindsTheFirstWantedByteOrTheEnd) {
  using Find = const char* (*)(const char*, const char*) noexcept;
  const std::pair<const char*, Find> kSearches[] = {
      {"FindFirstOf", &FindFirstOf<'\r', '\0'>},
      {"FindFirstOfNear", &FindFirstOfNear<'\r', '\0'>},
  };
  for (const auto& [name, find] : kSearches) {
    std::string text(300, 'x');
    EXPECT_EQ(find(text.data(), text.data() + text.size()), text.data() + text.size()) << name;
    // The positions lie on both sides of the 16-byte and 64-byte borders; 299 is the last byte,
    // found in the partial chunk at the end.
    for (const std::size_t at : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 200u, 299u}) {
      text.assign(300, 'x');
      text[at] = '\0';
      // A second wanted byte further on, of the other value, checks that the lowest match wins.
      if (at + 5 < text.size()) text[at + 5] = '\r';
      for (std::size_t start = 0; start <= at; start += 7) {
        EXPECT_EQ(find(text.data() + start, text.data() + text.size()), text.data() + at)
            << name << " at " << at << " from " << start;
      }
      // The wanted byte now stands exactly at the end of the range. For position 0 the range is
      // empty and the search returns its end at once.
      EXPECT_EQ(find(text.data(), text.data() + at), text.data() + at)
          << name << ": a byte at the end is not searched";
    }
  }
}


// --- Anchored patterns -----------------------------------------------------

// Where `pattern` stands in bytes[0, size) with the byte before and after
// them, one byte at a time.
std::uint64_t PatternByteByByte(const char* bytes, std::size_t size, const AnchoredPattern& pattern) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) != pattern.anchor) continue;
    // A neighbour may lie outside the run: the caller must provide a readable byte at bytes[-1] or
    // bytes[size], depending on the pattern's side.
    const auto beside =
        static_cast<unsigned char>(pattern.neighbour_before ? bytes[i - 1] : bytes[i + 1]);
    for (const ByteClass& one : pattern.neighbours) {
      // With fold 0x20 and value 'r', both 'R' (0x52) and 'r' (0x72) become 0x72 and match.
      // kNoByte never matches, since or-ing in 0x20 cannot give 0.
      if ((beside | one.fold) == one.value) mask |= std::uint64_t{1} << i;
    }
  }
  return mask;
}

// Prepares the patterns once, then shifts each chunk's bits to its offset in the window. The
// neighbour loads reach one byte before and one byte after the 64, so both must be readable.
template <typename Step>
std::uint64_t PatternMask(const char* bytes, const std::array<AnchoredPattern, 2>& patterns) {
  std::array<byte_masks_detail::PreparedPattern<Step>, 2> prepared;
  for (std::size_t i = 0; i < 2; ++i) byte_masks_detail::Prepare<Step>(patterns[i], prepared[i]);
  std::uint64_t mask = 0;
  for (std::size_t at = 0; at < kMaskWidth; at += Step::kSize) {
    typename Step::Lanes loaded, found;
    Step::Load(bytes + at, loaded);
    byte_masks_detail::PatternLanes<Step>(loaded, bytes + at, prepared, found);
    mask |= Step::Bits(found) << at;
  }
  return mask;
}

// Each pattern alone and with another, for classes of one byte, of a letter
// in both cases and of none, on both sides, in windows of every byte value;
// every chunk gives the byte-by-byte mask.
TEST(ByteMasksTest, AnchoredPatternsStandWhereTheAnchorHasItsNeighbour) {
  const std::vector<AnchoredPattern> singles = {
      {'[', false, {{{0x20, 'a'}, {0, 0xA6}}}},
      {'=', true, {{{0x20, 'r'}, {0x20, 'r'}}}},
      {0x00, true, {{{0, 0xFF}, {0, 0x00}}}},
      {0x80, false, {{{0x20, 0x20}, kNoByte}}},
      {0xFF, true, {{kNoByte, kNoByte}}},
  };
  // Besides the usual windows, each anchor beside every byte value.
  std::vector<std::string> windows = Windows();
  for (const AnchoredPattern& single : singles) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string window;
      // Anchor and byte alternate, so within the window the byte stands both before and after an
      // anchor, whichever side the pattern looks at.
      while (window.size() < kMaskWidth) {
        window.push_back(static_cast<char>(single.anchor));
        window.push_back(static_cast<char>(byte));
      }
      windows.push_back(window);
    }
  }
  for (std::size_t first = 0; first < singles.size(); ++first) {
    // Includes each pattern paired with itself, which must give the same mask as that pattern
    // alone.
    for (std::size_t second = 0; second < singles.size(); ++second) {
      const std::array<AnchoredPattern, 2> patterns = {singles[first], singles[second]};
      for (std::size_t w = 0; w + 2 < windows.size(); ++w) {
        // The window with a byte before it and one after it.
        const std::string around = windows[w + 1].substr(63) + windows[w] + windows[w + 2].substr(0, 1);
        // `around` is 1 + 64 + 1 bytes, so bytes[-1] and bytes[64] exist. The last 16-byte
        // neighbour load, from bytes + 49, ends exactly on bytes[64].
        const char* const bytes = around.data() + 1;
        const std::uint64_t expected = PatternByteByByte(bytes, kMaskWidth, patterns[0]) |
                                       PatternByteByByte(bytes, kMaskWidth, patterns[1]);
        EXPECT_EQ(PatternMask<byte_masks_detail::PortableChunk>(bytes, patterns), expected)
            << first << " " << second << " window " << w;
#if defined(KELDA_BYTE_MASKS_SSE2)
        EXPECT_EQ(PatternMask<byte_masks_detail::Sse2Chunk>(bytes, patterns), expected)
            << first << " " << second << " window " << w;
#endif
      }
    }
  }
}

}  // namespace
}  // namespace kelda::runtime
