// Finding the next of a few bytes in a text.  The host looks for such marks
// in long stretches that mostly hold none of them (a value's line end, the
// bytes HTML escapes), so sixteen bytes are compared at once where the
// processor can (every x86 one the host runs on); elsewhere, and in the
// tail, a byte at a time through a table.
#pragma once

#include <array>
#include <bit>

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

// The first byte in [p, end) that is one of `kMarks` (an array of chars),
// or end.
template <const auto &kMarks>
const char *FindMark(const char *p, const char *end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_setzero_si128();
    for (const char m : kMarks) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(m)));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return p + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && !IsMark<kMarks>(*p)) ++p;
  return p;
}

}  // namespace vcfhost
