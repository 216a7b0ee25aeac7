// Constant keyword tables searched by hash instead of word by word: a
// token is found, or found missing, with one or two comparisons whatever the
// table's size.  Tokens are matched as written, A..Z taken as a..z and
// nothing else lowered, so no lowered copy is made; the index is built at
// compile time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/byte_class.h"
#include "input/byte_scan.h"

// The word of a table entry: plain word lists, or records whose first
// member is the word.
constexpr const char *EntryWord(const char *word) { return word; }
template <typename Entry>
constexpr const char *EntryWord(const Entry &entry) {
  return entry.word;
}

namespace keyword {

// The longest word a table may hold: a text is compared with a word sixteen
// bytes at once, as two words of 64 bits.
constexpr std::size_t kMaxWord = 16;
using Bytes = std::array<std::uint8_t, kMaxWord>;
using Words = std::array<std::uint64_t, 2>;

// Stands in a constant expression only where a table's word is too long,
// which then does not compile.
inline void WordLongerThanSixteenBytes() {}

// A word as a text is compared with it: its bytes, and which bits of a
// text's bytes must equal them.  A letter's case bit (0x20) is left free, and
// the words are lower case, so an A..Z of the text matches its a..z and no
// other byte does; the bytes past the word count for nothing.
struct Key {
  Words bytes;
  Words keep;
  std::uint8_t length;
};

constexpr Key KeyOf(const char *word) {
  Bytes bytes{};
  Bytes keep{};
  std::size_t n = 0;
  for (; word[n] != '\0'; ++n) {
    if (n == kMaxWord) WordLongerThanSixteenBytes();
    const auto c = static_cast<std::uint8_t>(word[n]);
    bytes[n] = c;
    keep[n] = c >= 'a' && c <= 'z' ? 0xDF : 0xFF;
  }
  return {std::bit_cast<Words>(bytes), std::bit_cast<Words>(keep), static_cast<std::uint8_t>(n)};
}

// The sixteen bytes of a text as they are compared: loaded at once when they
// are before readable, else the n bytes of the text and zeros after them.
#if defined(VCF_SCAN_SSE2)
using Loaded = __m128i;
#else
using Loaded = Words;
#endif
[[gnu::noinline]] inline Loaded LoadShortText(const std::uint8_t *text, std::size_t n) {
  Bytes bytes{};
  std::memcpy(bytes.data(), text, n);
  Loaded t;
  std::memcpy(&t, bytes.data(), sizeof t);
  return t;
}
inline Loaded LoadText(const std::uint8_t *text, std::size_t n, const std::uint8_t *readable) {
  if (readable - text < static_cast<std::ptrdiff_t>(kMaxWord)) return LoadShortText(text, n);
#if defined(VCF_SCAN_SSE2)
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
#else
  Loaded t;
  std::memcpy(&t, text, sizeof t);
  return t;
#endif
}

// Whether the bytes of a text equal the key's where it keeps them: with
// SSE2 as one comparison of sixteen bytes, else as two words.
inline bool SameKept(const Loaded &t, const Key &k) {
#if defined(VCF_SCAN_SSE2)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(k.bytes.data()));
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(k.keep.data()));
  const __m128i differ = _mm_and_si128(_mm_xor_si128(t, bytes), keep);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
#else
  return ((t[0] ^ k.bytes[0]) & k.keep[0]) == 0 && ((t[1] ^ k.bytes[1]) & k.keep[1]) == 0;
#endif
}

// The hash of a text of n bytes (1..16) from its length and its first and
// last bytes with the case bit set, which a word and each text that matches
// it share; the two factors are chosen for each table.
struct HashFactors {
  std::size_t first;
  std::size_t last;
};
constexpr std::size_t Hash(HashFactors f, std::size_t n, std::uint8_t first, std::uint8_t last) {
  return n + (first | 0x20u) * f.first + (last | 0x20u) * f.last;
}

}  // namespace keyword

template <typename Entry, std::size_t N>
class KeywordTable {
 public:
  constexpr explicit KeywordTable(const Entry (&entries)[N]) : KeywordTable(Build{}, &entries[0]) {}
  constexpr explicit KeywordTable(const std::array<Entry, N> &entries)
      : KeywordTable(Build{}, entries.data()) {}

  // The place in the table of the entry whose word the n bytes from text
  // are, lowered; -1 if none.  The sixteen bytes from text are read when
  // they are before readable.
  int PlaceOf(const std::uint8_t *text, std::size_t n, const std::uint8_t *readable) const {
    if (n == 0 || n > keyword::kMaxWord) return -1;
    const keyword::Loaded t = keyword::LoadText(text, n, readable);
    for (std::size_t h = keyword::Hash(factors_, n, text[0], text[n - 1]) & kMask;
         slots_[h] != kEmpty; h = (h + 1) & kMask) {
      const keyword::Key &k = keys_[slots_[h]];
      if (k.length == n && keyword::SameKept(t, k)) return slots_[h];
    }
    return -1;
  }
  // The entry itself; null if none.
  const Entry *Find(const std::uint8_t *text, std::size_t n, const std::uint8_t *readable) const {
    const int place = PlaceOf(text, n, readable);
    return place < 0 ? nullptr : &entries_[place];
  }
  // The same for a zero-terminated text.
  const Entry *Find(const char *text) const {
    const std::size_t n = std::strlen(text);
    const auto *p = reinterpret_cast<const std::uint8_t *>(text);
    return Find(p, n, p + n);
  }

 private:
  static_assert(N < 255, "slot numbers are bytes");
  // At most a quarter of the slots in use keeps probe runs short.
  static constexpr std::size_t kSlots = [] {
    std::size_t n = 16;
    while (n < 4 * N) n *= 2;
    return n;
  }();
  static constexpr std::size_t kMask = kSlots - 1;
  static constexpr std::uint8_t kEmpty = 0xFF;

  struct Build {};
  constexpr KeywordTable(Build, const Entry *entries) : entries_(entries) {
    for (std::size_t i = 0; i < N; ++i) keys_[i] = keyword::KeyOf(EntryWord(entries[i]));
    factors_ = FewestCollisions();
    for (auto &slot : slots_) slot = kEmpty;
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t h = HomeSlot(factors_, i);
      while (slots_[h] != kEmpty) h = (h + 1) & kMask;
      slots_[h] = static_cast<std::uint8_t>(i);
    }
  }

  constexpr std::size_t HomeSlot(keyword::HashFactors f, std::size_t i) const {
    const char *word = EntryWord(entries_[i]);
    const std::size_t n = keys_[i].length;
    return keyword::Hash(f, n, static_cast<std::uint8_t>(word[0]),
                         static_cast<std::uint8_t>(word[n - 1])) &
           kMask;
  }

  // The factors, of a few small ones, that leave the fewest words off their
  // home slot: a word is then mostly found, or found missing, with one
  // comparison.
  constexpr keyword::HashFactors FewestCollisions() const {
    keyword::HashFactors best{31, 7};
    std::size_t fewest = N + 1;
    for (std::size_t a = 1; a < 32 && fewest > 0; a += 2) {
      for (std::size_t c = 1; c < 16 && fewest > 0; c += 2) {
        std::array<bool, kSlots> used{};
        std::size_t collisions = 0;
        for (std::size_t i = 0; i < N; ++i) {
          const std::size_t h = HomeSlot({a, c}, i);
          collisions += used[h] ? 1 : 0;
          used[h] = true;
        }
        if (collisions < fewest) {
          fewest = collisions;
          best = {a, c};
        }
      }
    }
    return best;
  }

  const Entry *entries_;
  std::array<keyword::Key, N> keys_{};
  std::array<std::uint8_t, kSlots> slots_{};
  keyword::HashFactors factors_{};
};
