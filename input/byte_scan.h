// The search for the first byte of a small set, many bytes at a time: the
// readers' runs end at a handful of bytes (a line break, "=", ";", a tab) and
// most of the bytes between are none of them.  With SSE2, which every x86
// processor the filter runs on has, sixteen bytes are compared at once;
// elsewhere eight (or four) at a time in a general-purpose register.  Either
// way the bytes before `end` alone are read.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "input/byte_class.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VCF_SCAN_SSE2 1
#endif

// The bytes of a set of classes, as the scan compares them.
template <std::size_t N>
struct ByteList {
  std::array<std::uint8_t, N> bytes;
};

constexpr std::size_t ByteCount(ByteClass classes) {
  std::size_t n = 0;
  for (int c = 0; c < 256; ++c) n += HasClass(c, classes) ? 1 : 0;
  return n;
}

template <ByteClass kClasses>
constexpr ByteList<ByteCount(kClasses)> BytesOf() {
  ByteList<ByteCount(kClasses)> list{};
  std::size_t n = 0;
  for (int c = 0; c < 256; ++c) {
    if (HasClass(c, kClasses)) list.bytes[n++] = static_cast<std::uint8_t>(c);
  }
  return list;
}

namespace byte_scan {

// Word-at-a-time: a byte of the word that equals b is a zero byte of
// x = word ^ (b * 0x01..01).  Adding 0x7F to the low seven bits of each byte
// of x sets its high bit unless they are all zero; with the byte's own high
// bit ORed in, the bytes whose high bit is still clear are exactly the zero
// bytes, with no carry between bytes.
using Word = std::uintptr_t;
constexpr Word kOnes = ~Word{0} / 0xFF;
constexpr Word kLows = kOnes * 0x7F;

template <ByteClass kClasses>
inline Word MarkWord(Word w) {
  constexpr auto kList = BytesOf<kClasses>();
  Word marks = 0;
  for (std::uint8_t b : kList.bytes) {
    const Word x = w ^ (kOnes * b);
    marks |= ~(((x & kLows) + kLows) | x | kLows);
  }
  return marks;
}

// The place in memory order of the first marked byte.
inline std::size_t FirstMarkedByte(Word marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

}  // namespace byte_scan

// FindFirstOf (below) a word at a time, for processors without SSE2 and the
// bytes that are fewer than sixteen.
template <ByteClass kClasses>
inline const std::uint8_t *FindFirstOfByWords(const std::uint8_t *p, const std::uint8_t *end) {
  using byte_scan::Word;
  for (; static_cast<std::size_t>(end - p) >= sizeof(Word); p += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    const Word marks = byte_scan::MarkWord<kClasses>(w);
    if (marks != 0) return p + byte_scan::FirstMarkedByte(marks);
  }
  while (p < end && !HasClass(*p, kClasses)) ++p;
  return p;
}

#if defined(VCF_SCAN_SSE2)
// The bytes among the sixteen at p that have one of the classes, as the
// bits of a mask: bit i stands for p[i].
template <ByteClass kClasses>
inline unsigned BlockMarks(const std::uint8_t *p) {
  constexpr auto kList = BytesOf<kClasses>();
  static_assert(kList.bytes.size() >= 1 && kList.bytes.size() <= 8, "one to eight bytes");
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kList.bytes[0])));
  for (std::size_t i = 1; i < kList.bytes.size(); ++i) {
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kList.bytes[i]))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

#if defined(VCF_SCAN_SSE2)
// BlockMarks for classes that take in the blanks and line breaks, with
// every other byte below 0x21 (the controls) marked too: one comparison
// finds them all.
template <ByteClass kClasses>
inline unsigned BlockMarksOrControl(const std::uint8_t *p) {
  static constexpr auto kRest = BytesOf<kClasses & ~(kByteBlank | kByteLineBreak)>();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
  for (std::uint8_t b : kRest.bytes) {
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

#if defined(VCF_SCAN_SSE2)
namespace byte_scan {

// The marks of kBlocks blocks of sixteen bytes from p as one mask, bit i
// for p[i], of the bytes before end alone (which is after p): the end is
// taken in by a shift, with no test of whether it lies in these blocks.
template <ByteClass kClasses, bool kControls, int kBlocks>
inline auto RoundMarks(const std::uint8_t *p, const std::uint8_t *end) {
  using Mask = std::conditional_t<(kBlocks > 2), std::uint64_t, std::uint32_t>;
  constexpr std::ptrdiff_t kBytes = 16 * kBlocks;
  constexpr int kBits = 8 * sizeof(Mask);
  static_assert(kBlocks == 1 || kBlocks == 2 || kBlocks == 4, "one, two or four blocks");
  Mask mask = 0;
  for (int i = 0; i < kBlocks; ++i) {
    unsigned block = 0;
    if constexpr (kControls) {
      block = BlockMarksOrControl<kClasses>(p + 16 * i);
    } else {
      block = BlockMarks<kClasses>(p + 16 * i);
    }
    mask |= static_cast<Mask>(block) << (16 * i);
  }
  const std::ptrdiff_t left = end - p;
  return mask & (~Mask{0} >> (kBits - (left < kBytes ? left : kBytes)));
}

}  // namespace byte_scan
#endif

// The first byte from p on, before end, that has one of the classes; end
// when there is none.  The classes are fixed at compile time and must name
// at most eight bytes, so that the comparisons stay in registers.  With
// kBlocks of two or four, the bytes are compared that many blocks a round
// while the buffer holds a whole round: a run that most often ends within
// one round then leaves the loop at the same turn each time.  Memory up
// to `readable` (at or after end) may be loaded, though only the bytes
// before end count: a run in the input buffer that ends a few bytes on is
// then found with one vector instead of a word at a time.
template <ByteClass kClasses, int kBlocks = 1>
inline const std::uint8_t *FindFirstOf(const std::uint8_t *p, const std::uint8_t *end,
                                       const std::uint8_t *readable) {
  static_assert(ByteCount(kClasses) >= 1 && ByteCount(kClasses) <= 8, "one to eight bytes");
#if defined(VCF_SCAN_SSE2)
  if constexpr (kBlocks > 1) {
    for (; p < end && readable - p >= 16 * kBlocks; p += 16 * kBlocks) {
      const auto mask = byte_scan::RoundMarks<kClasses, false, kBlocks>(p, end);
      if (mask != 0) return p + std::countr_zero(mask);
    }
  }
  for (; p < end && readable - p >= 16; p += 16) {
    const unsigned mask = BlockMarks<kClasses>(p);
    if (mask != 0) {
      const std::uint8_t *q = p + std::countr_zero(mask);
      return q < end ? q : end;
    }
  }
  if (p >= end) return end;
#else
  (void)readable;
#endif
  return FindFirstOfByWords<kClasses>(p, end);
}

namespace byte_scan {

// The one loop of ForEachOf and ForEachOfOrControl (below): with
// kControls, every byte below 0x21 is handed over too.  A block's marks
// past end are dropped by a shift, with no test of whether end lies in it.
template <ByteClass kClasses, bool kControls, typename Found>
inline void ForEachMarked(const std::uint8_t *p, const std::uint8_t *end,
                          const std::uint8_t *readable, Found found) {
#if defined(VCF_SCAN_SSE2)
  for (; p < end && readable - p >= 16; p += 16) {
    for (auto mask = RoundMarks<kClasses, kControls, 1>(p, end); mask != 0; mask &= mask - 1u) {
      if (!found(p + std::countr_zero(mask))) return;
    }
  }
#else
  (void)readable;
#endif
  for (; p < end; ++p) {
    if (((kControls && *p <= 0x20) || HasClass(*p, kClasses)) && !found(p)) return;
  }
}

}  // namespace byte_scan

// Hands each byte from p on, before end, that has one of the classes to
// found(q), in order, until found returns false: a short stretch with a few
// such bytes (a property's header) is then read once, sixteen bytes at a
// time, instead of once from each of them on.  Memory up to `readable` may
// be loaded, as for FindFirstOf.
template <ByteClass kClasses, typename Found>
inline void ForEachOf(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t *readable,
                      Found found) {
  byte_scan::ForEachMarked<kClasses, false>(p, end, readable, found);
}

// ForEachOf for classes that take in the blanks and line breaks, with every
// other byte below 0x21 (a control) handed to found(q) too, which is then
// to pass over those: a header's scan, whose bytes are mostly none of them,
// costs fewer comparisons so.
template <ByteClass kClasses, typename Found>
inline void ForEachOfOrControl(const std::uint8_t *p, const std::uint8_t *end,
                               const std::uint8_t *readable, Found found) {
  static_assert((kClasses & (kByteBlank | kByteLineBreak)) == (kByteBlank | kByteLineBreak),
                "the blanks and line breaks are among the classes");
  byte_scan::ForEachMarked<kClasses, true>(p, end, readable, found);
}

template <ByteClass kClasses>
inline const std::uint8_t *FindFirstOf(const std::uint8_t *p, const std::uint8_t *end) {
  return FindFirstOf<kClasses>(p, end, end);
}
