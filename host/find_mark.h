// Finding the next of a few bytes in a text.  The host looks for such marks
// in long stretches that mostly hold none of them (a value's line end, the
// bytes HTML escapes), so sixteen bytes are compared at once where the
// processor can (every x86 one the host runs on); elsewhere a byte at a
// time through a table.
#pragma once

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcfhost {

// The marks as a table of bytes: one load where a byte is looked at alone.
template <const auto &kMarks>
constexpr std::array<bool, 256> kMarkTable = [] {
  std::array<bool, 256> is{};
  for (const char m : kMarks) is[static_cast<unsigned char>(m)] = true;
  return is;
}();

template <const auto &kMarks>
bool IsMark(char c) {
  return kMarkTable<kMarks>[static_cast<unsigned char>(c)];
}

#if defined(__SSE2__)
// The marks among the sixteen bytes of `v`, a bit each.
template <const auto &kMarks>
unsigned MarkBits(__m128i v) {
  __m128i hit = _mm_setzero_si128();
  for (const char m : kMarks) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(m)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// A text of `half` to 2 * `half` bytes (half 4 or 8) as one vector: its
// first `half` bytes, then its last, which overlap where the text is
// shorter than both.  The bits of its first half come first, so that the
// lowest bit set of a look at it is the first byte found, whichever half
// holds it.
template <int kHalf>
__m128i LoadHalves(const char *p, const char *end) {
  if constexpr (kHalf == 8) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(end - 8)));
  } else {
    int first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, end - 4, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(last));
  }
}

// The first mark of a text of `half` to 2 * `half` bytes.
template <const auto &kMarks, int kHalf>
const char *FindMarkShort(const char *p, const char *end) {
  const __m128i v = LoadHalves<kHalf>(p, end);
  const unsigned mask = MarkBits<kMarks>(v) & ((1u << (2 * kHalf)) - 1);
  if (mask == 0) return end;
  const int at = std::countr_zero(mask);
  return at < kHalf ? p + at : end - kHalf + (at - kHalf);
}
#endif

// The first byte in [p, end) that is one of `kMarks` (an array of chars),
// or end.  Most texts looked at are short: one of a few bytes is looked at
// as two overlapping halves, and the last bytes of a long one as the
// sixteen that end it.
template <const auto &kMarks>
const char *FindMark(const char *p, const char *end) {
#if defined(__SSE2__)
  const auto n = end - p;
  if (n < 16) {
    if (n >= 8) return FindMarkShort<kMarks, 8>(p, end);
    if (n >= 4) return FindMarkShort<kMarks, 4>(p, end);
    while (p < end && !IsMark<kMarks>(*p)) ++p;
    return p;
  }
  for (; end - p >= 16; p += 16) {
    const unsigned mask = MarkBits<kMarks>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    if (mask != 0) return p + std::countr_zero(mask);
  }
  if (p == end) return end;
  // The rest as the last sixteen bytes, those already looked at left out.
  const auto seen = 16 - (end - p);
  const unsigned mask =
      MarkBits<kMarks>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16))) >> seen;
  return mask == 0 ? end : p + std::countr_zero(mask);
#else
  while (p < end && !IsMark<kMarks>(*p)) ++p;
  return p;
#endif
}

}  // namespace vcfhost
