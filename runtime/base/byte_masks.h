// Finding a few byte values in a run of bytes, 64 bytes at a time: each
// answer is a mask whose bit i stands for the byte at offset i. The compares
// take 16 bytes at a time with SSE2 where the compiler targets it, and eight
// bytes per integer step everywhere else; both give the same masks.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KELDA_BYTE_MASKS_SSE2 1
#endif

// These run for every few bytes of a long file; a call for each would cost
// more than the compares.
#if defined(__GNUC__) || defined(__clang__)
#define KELDA_BYTE_MASKS_INLINE [[gnu::always_inline]] inline
#else
#define KELDA_BYTE_MASKS_INLINE inline
#endif

namespace kelda::runtime {

inline constexpr std::size_t kMaskWidth = 64;

namespace byte_masks_detail {

// The high bit of every byte of `word` that is zero, and no other bit.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The high bits of the eight bytes gathered into bits 0 to 7.
constexpr std::uint64_t GatherHighBits(std::uint64_t high_bits) noexcept {
  return ((high_bits >> 7) * 0x0102040810204080ULL) >> 56;
}

// One chunk in plain integer steps: eight bytes.
struct PortableChunk {
  static constexpr std::size_t kSize = 8;

  // The lanes: the high bit of each of the eight bytes of a word says yes
  // for that byte, the first byte in the lowest bits on every machine. The
  // lane operations of every chunk give their result in the last argument.
  using Lanes = std::uint64_t;
  KELDA_BYTE_MASKS_INLINE static void Load(const char* bytes, Lanes& out) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&out, bytes, sizeof out);
    } else {
      out = 0;
      for (unsigned i = 0; i < 8; ++i) {
        out |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      }
    }
  }
  KELDA_BYTE_MASKS_INLINE static void Splat(unsigned char byte, Lanes& out) noexcept {
    out = 0x0101010101010101ULL * std::uint64_t{byte};
  }
  KELDA_BYTE_MASKS_INLINE static void Equal(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = ZeroBytes(a ^ b);
  }
  KELDA_BYTE_MASKS_INLINE static void Or(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = a | b;
  }
  KELDA_BYTE_MASKS_INLINE static void Xor(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = a ^ b;
  }
  KELDA_BYTE_MASKS_INLINE static void And(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = a & b;
  }
  KELDA_BYTE_MASKS_INLINE static std::uint64_t Bits(const Lanes& compared) noexcept {
    return GatherHighBits(compared);
  }
};

#if defined(KELDA_BYTE_MASKS_SSE2)

// One chunk in SSE2 compares: sixteen bytes.
struct Sse2Chunk {
  static constexpr std::size_t kSize = 16;

  using Lanes = __m128i;
  KELDA_BYTE_MASKS_INLINE static void Load(const char* bytes, Lanes& out) noexcept {
    out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  KELDA_BYTE_MASKS_INLINE static void Splat(unsigned char byte, Lanes& out) noexcept {
    out = _mm_set1_epi8(static_cast<char>(byte));
  }
  KELDA_BYTE_MASKS_INLINE static void Equal(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = _mm_cmpeq_epi8(a, b);
  }
  KELDA_BYTE_MASKS_INLINE static void Or(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = _mm_or_si128(a, b);
  }
  KELDA_BYTE_MASKS_INLINE static void Xor(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = _mm_xor_si128(a, b);
  }
  KELDA_BYTE_MASKS_INLINE static void And(const Lanes& a, const Lanes& b, Lanes& out) noexcept {
    out = _mm_and_si128(a, b);
  }
  KELDA_BYTE_MASKS_INLINE static std::uint64_t Bits(const Lanes& compared) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(compared)));
  }
};

using Chunk = Sse2Chunk;
#else
using Chunk = PortableChunk;
#endif

// Two byte values known at run time, each in every lane of a chunk.
template <typename Step>
struct Pair {
  typename Step::Lanes first;
  typename Step::Lanes second;
};

template <typename Step>
KELDA_BYTE_MASKS_INLINE Pair<Step> MakePair(unsigned char first, unsigned char second) noexcept {
  Pair<Step> pair;
  Step::Splat(first, pair.first);
  Step::Splat(second, pair.second);
  return pair;
}

// The lanes of `loaded` that hold `byte`.
template <typename Step>
KELDA_BYTE_MASKS_INLINE typename Step::Lanes LanesOf(const typename Step::Lanes& loaded,
                                                     unsigned char byte) noexcept {
  typename Step::Lanes sought, found;
  Step::Splat(byte, sought);
  Step::Equal(loaded, sought, found);
  return found;
}

// The lanes of `loaded` that hold either byte of `pair`.
template <typename Step>
KELDA_BYTE_MASKS_INLINE typename Step::Lanes LanesOf(const typename Step::Lanes& loaded,
                                                     const Pair<Step>& pair) noexcept {
  typename Step::Lanes first, second;
  Step::Equal(loaded, pair.first, first);
  Step::Equal(loaded, pair.second, second);
  Step::Or(first, second, first);
  return first;
}

// The places among the Step::kSize bytes at `bytes` that hold any of kBytes.
template <typename Step, unsigned char... kBytes>
KELDA_BYTE_MASKS_INLINE std::uint64_t Any(const char* bytes) noexcept {
  typename Step::Lanes loaded, found;
  Step::Load(bytes, loaded);
  Step::Splat(0, found);
  (Step::Or(found, LanesOf<Step>(loaded, kBytes), found), ...);
  return Step::Bits(found);
}

// The masks of kBytes among them, then for each of `pairs` the mask of
// either of its bytes.
template <typename Step, unsigned char... kBytes, typename... Pairs>
KELDA_BYTE_MASKS_INLINE std::array<std::uint64_t, sizeof...(kBytes) + sizeof...(Pairs)>
EachAndPairs(const char* bytes, const Pairs&... pairs) noexcept {
  typename Step::Lanes loaded;
  Step::Load(bytes, loaded);
  return {Step::Bits(LanesOf<Step>(loaded, kBytes))...,
          Step::Bits(LanesOf<Step>(loaded, pairs))...};
}

// The lanes of one chunk where a pattern stands (see AnchoredPattern), each
// prepared for the chunk's compares.
template <typename Step>
struct PreparedPattern {
  typename Step::Lanes anchor;
  typename Step::Lanes fold[2];
  typename Step::Lanes value[2];
  std::ptrdiff_t neighbour_offset;  // -1 before the anchor, 1 after it
};

// The masks of up to 64 bytes put together from `chunk`, which answers the
// masks of the Step::kSize bytes it is given: whole chunks straight from
// `bytes`, the rest from a copy padded with zeros, its masks cut to the bytes
// there are.
template <typename Step, std::size_t kCount, typename ChunkMasks>
KELDA_BYTE_MASKS_INLINE std::array<std::uint64_t, kCount> GatheredUpTo64(
    const char* bytes, std::size_t available, const ChunkMasks& chunk) noexcept {
  std::array<std::uint64_t, kCount> masks{};
  if (available >= kMaskWidth) {
    [&]<std::size_t... kChunk>(std::index_sequence<kChunk...>) {
      const std::array<std::array<std::uint64_t, kCount>, sizeof...(kChunk)> chunks{
          chunk(bytes + kChunk * Step::kSize)...};
      for (std::size_t i = 0; i < masks.size(); ++i) {
        masks[i] = ((chunks[kChunk][i] << (kChunk * Step::kSize)) | ...);
      }
    }
    (std::make_index_sequence<kMaskWidth / Step::kSize>{});
    return masks;
  }
  std::size_t at = 0;
  for (; at + Step::kSize <= available; at += Step::kSize) {
    const auto masks_here = chunk(bytes + at);
    for (std::size_t i = 0; i < masks.size(); ++i) masks[i] |= masks_here[i] << at;
  }
  if (at < available) {
    char copy[Step::kSize] = {};
    std::memcpy(copy, bytes + at, available - at);
    const std::uint64_t valid = (std::uint64_t{1} << (available - at)) - 1;
    const auto masks_here = chunk(copy);
    for (std::size_t i = 0; i < masks.size(); ++i) masks[i] |= (masks_here[i] & valid) << at;
  }
  return masks;
}

// The masks of kBytes among the first min(64, available) bytes, then for each
// of `pairs` the mask of either of its bytes. The last, partial chunk is
// compared in a copy, so that no byte beyond them is read.
template <typename Step, unsigned char... kBytes, typename... Pairs>
KELDA_BYTE_MASKS_INLINE std::array<std::uint64_t, sizeof...(kBytes) + sizeof...(Pairs)>
EachAndPairsUpTo64(const char* bytes, std::size_t available, const Pairs&... pairs) noexcept {
  return GatheredUpTo64<Step, sizeof...(kBytes) + sizeof...(Pairs)>(
      bytes, available,
      [&](const char* at) { return EachAndPairs<Step, kBytes...>(at, pairs...); });
}

// The places among them that hold any of kBytes.
template <typename Step, unsigned char... kBytes>
KELDA_BYTE_MASKS_INLINE std::uint64_t AnyUpTo64(const char* bytes, std::size_t available) noexcept {
  return GatheredUpTo64<Step, 1>(bytes, available, [](const char* at) {
    return std::array<std::uint64_t, 1>{Any<Step, kBytes...>(at)};
  })[0];
}

}  // namespace byte_masks_detail

// The bytes b for which (b | fold) == value, a class given at run time:
// {0x20, 'r'} holds R and r, {0, v} the byte v alone, kNoByte none at all.
struct ByteClass {
  unsigned char fold;
  unsigned char value;
};
inline constexpr ByteClass kNoByte{0x20, 0x00};

// An anchor byte with a byte of one of two classes directly before it or
// directly after it.
struct AnchoredPattern {
  unsigned char anchor = 0;
  bool neighbour_before = false;
  std::array<ByteClass, 2> neighbours{kNoByte, kNoByte};
};

namespace byte_masks_detail {

template <typename Step>
KELDA_BYTE_MASKS_INLINE void Prepare(const AnchoredPattern& pattern,
                                     PreparedPattern<Step>& out) noexcept {
  Step::Splat(pattern.anchor, out.anchor);
  for (std::size_t i = 0; i < 2; ++i) {
    Step::Splat(pattern.neighbours[i].fold, out.fold[i]);
    Step::Splat(pattern.neighbours[i].value, out.value[i]);
  }
  out.neighbour_offset = pattern.neighbour_before ? -1 : 1;
}

// The lanes of the Step::kSize bytes at `bytes` (already `loaded`) where one
// of `patterns` stands, into `found`. Reads the byte before them and the byte
// after them.
template <typename Step, std::size_t kCount>
KELDA_BYTE_MASKS_INLINE void PatternLanes(const typename Step::Lanes& loaded, const char* bytes,
                                          const std::array<PreparedPattern<Step>, kCount>& patterns,
                                          typename Step::Lanes& found) noexcept {
  using Lanes = typename Step::Lanes;
  Step::Splat(0, found);  // a lane says yes with its high bit
  for (const PreparedPattern<Step>& pattern : patterns) {
    Lanes beside, folded, neighbour, other, here;
    Step::Load(bytes + pattern.neighbour_offset, beside);
    Step::Or(beside, pattern.fold[0], folded);
    Step::Equal(folded, pattern.value[0], neighbour);
    Step::Or(beside, pattern.fold[1], folded);
    Step::Equal(folded, pattern.value[1], other);
    Step::Or(neighbour, other, neighbour);
    Step::Equal(loaded, pattern.anchor, here);
    Step::And(here, neighbour, here);
    Step::Or(found, here, found);
  }
}

}  // namespace byte_masks_detail

// The first byte in [begin, end) that is one of kBytes, or `end`.
template <unsigned char... kBytes>
KELDA_BYTE_MASKS_INLINE const char* FindFirstOf(const char* begin, const char* end) noexcept {
  for (const char* at = begin; at < end; at += kMaskWidth) {
    const std::uint64_t mask = byte_masks_detail::AnyUpTo64<byte_masks_detail::Chunk, kBytes...>(
        at, static_cast<std::size_t>(end - at));
    if (mask != 0) return at + std::countr_zero(mask);
  }
  return end;
}

// As FindFirstOf, one chunk at a time: for a short search, where most of a
// 64-byte look would lie past the byte found.
template <unsigned char... kBytes>
KELDA_BYTE_MASKS_INLINE const char* FindFirstOfNear(const char* begin, const char* end) noexcept {
  using Step = byte_masks_detail::Chunk;
  const char* at = begin;
  for (; end - at >= static_cast<std::ptrdiff_t>(Step::kSize); at += Step::kSize) {
    const std::uint64_t mask = byte_masks_detail::Any<Step, kBytes...>(at);
    if (mask != 0) return at + std::countr_zero(mask);
  }
  return FindFirstOf<kBytes...>(at, end);
}

}  // namespace kelda::runtime
