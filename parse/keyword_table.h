// Constant keyword tables searched by hash instead of word by word: a
// token is found, or found missing, with one or two comparisons whatever the
// table's size.  Tokens are matched as written, A..Z taken as a..z and
// nothing else lowered, so no lowered copy is made; the index is built at
// compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "input/byte_class.h"

// Whether text, lowered, is the lower-case word.
inline bool SameLowered(const char *text, const char *word) {
  for (;; ++text, ++word) {
    if (LowerKeywordByte(static_cast<std::uint8_t>(*text)) != static_cast<std::uint8_t>(*word)) {
      return false;
    }
    if (*word == '\0') return true;
  }
}

// The word of a table entry: plain word lists, or records whose first
// member is the word.
constexpr const char *EntryWord(const char *word) { return word; }
template <typename Entry>
constexpr const char *EntryWord(const Entry &entry) {
  return entry.word;
}

template <typename Entry, std::size_t N>
class KeywordTable {
 public:
  constexpr explicit KeywordTable(const Entry (&entries)[N]) : entries_(entries) {
    for (auto &slot : slots_) slot = kEmpty;
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t h = Hash(EntryWord(entries[i]));
      while (slots_[h] != kEmpty) h = (h + 1) & kMask;
      slots_[h] = static_cast<std::uint8_t>(i);
    }
  }

  // The entry whose word the text is, lowered; null if none.
  const Entry *Find(const char *text) const {
    for (std::size_t h = Hash(text); slots_[h] != kEmpty; h = (h + 1) & kMask) {
      const Entry &entry = entries_[slots_[h]];
      if (SameLowered(text, EntryWord(entry))) return &entry;
    }
    return nullptr;
  }
  // The entry's place in the table, or -1.
  int IndexOf(const char *text) const {
    const Entry *entry = Find(text);
    return entry == nullptr ? -1 : static_cast<int>(entry - entries_);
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

  // The first two bytes, lowered: the second is read only when the first
  // is not the terminator.
  static constexpr std::size_t Hash(const char *text) {
    const std::uint8_t first = LowerKeywordByte(static_cast<std::uint8_t>(text[0]));
    if (first == 0) return 0;
    const std::uint8_t second = LowerKeywordByte(static_cast<std::uint8_t>(text[1]));
    return (first * 31u + second * 7u) & kMask;
  }

  const Entry *entries_;
  std::array<std::uint8_t, kSlots> slots_{};
};
