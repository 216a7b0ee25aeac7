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
#endif

// What FindFirst looks for: a find of kSpan bytes from where it begins.
// Bits marks, of sixteen bytes, each at which a find begins that they hold
// whole; At says whether one begins at `p`, which has kSpan bytes from it.
template <const auto &kMarks>
struct MarkFinds {  // one of the bytes of kMarks
  static constexpr int kSpan = 1;
#if defined(__SSE2__)
  static unsigned Bits(__m128i v) { return MarkBits<kMarks>(v); }
#endif
  static bool At(const char *p) { return IsMark<kMarks>(*p); }
};

template <char kByte>
struct PairFinds {  // two of kByte in a row
  static constexpr int kSpan = 2;
#if defined(__SSE2__)
  static unsigned Bits(__m128i v) {
    const auto marks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kByte))));
    return marks & (marks >> 1);
  }
#endif
  static bool At(const char *p) { return p[0] == kByte && p[1] == kByte; }
};

#if defined(__SSE2__)
// The first find of a text of `half` to 2 * `half` bytes: of the finds its
// first half begins, those it holds whole, then those of its last half.
template <typename Finds, int kHalf>
[[gnu::always_inline]] inline const char *FindShort(const char *p, const char *end) {
  constexpr unsigned kHalfStarts = (1u << (kHalf - Finds::kSpan + 1)) - 1;
  constexpr unsigned kStarts = kHalfStarts | kHalfStarts << kHalf;
  const unsigned mask = Finds::Bits(LoadHalves<kHalf>(p, end)) & kStarts;
  if (mask == 0) return end;
  const int at = std::countr_zero(mask);
  return at < kHalf ? p + at : end - kHalf + (at - kHalf);
}
#endif

// The first place in [p, end) where a find of `Finds` begins, or end.  Most
// texts looked at are short: one of a few bytes is looked at as two
// overlapping halves, and the last bytes of a long one as the sixteen that
// end it.
template <typename Finds>
[[gnu::always_inline]] inline const char *FindFirst(const char *p, const char *end) {
  constexpr int kSpan = Finds::kSpan;
#if defined(__SSE2__)
  const auto n = end - p;
  if (n >= 16) {
    // Looks overlap by a find's bytes but one, so that a find across two
    // of them is seen.
    for (; end - p >= 16; p += 16 - (kSpan - 1)) {
      const unsigned mask = Finds::Bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
      if (mask != 0) return p + std::countr_zero(mask);
    }
    if (end - p < kSpan) return end;
    // The rest as the last sixteen bytes, the finds that begin in those
    // already looked at left out.
    const auto seen = 16 - (end - p);
    const unsigned mask =
        Finds::Bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16))) >> seen;
    return mask == 0 ? end : p + std::countr_zero(mask);
  }
  if (n >= 8) return FindShort<Finds, 8>(p, end);
  if (n >= 4) return FindShort<Finds, 4>(p, end);
#endif
  for (; end - p >= kSpan; ++p)
    if (Finds::At(p)) return p;
  return end;
}

// The first byte in [p, end) that is one of `kMarks` (an array of chars),
// or end.
template <const auto &kMarks>
const char *FindMark(const char *p, const char *end) {
  return FindFirst<MarkFinds<kMarks>>(p, end);
}

}  // namespace vcfhost
