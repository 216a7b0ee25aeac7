// Constant keyword tables searched by hash instead of word by word: a
// lowered token is found, or found missing, with one or two comparisons
// whatever the table's size.  The index is built at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "parse/parse.h"

// The word of a table entry: plain word lists, or records whose first
// member is the word.
constexpr const char *EntryWord(const char *word) { return word; }
template <typename Entry>
constexpr const char *EntryWord(const Entry &entry) {
  return entry.word;
}

constexpr std::size_t WordLength(const char *word) {
  std::size_t n = 0;
  while (word[n] != '\0') ++n;
  return n;
}

template <typename Entry, std::size_t N>
class KeywordTable {
 public:
  constexpr explicit KeywordTable(const Entry (&entries)[N]) : entries_(entries) {
    for (auto &slot : slots_) slot = kEmpty;
    for (std::size_t i = 0; i < N; ++i) {
      const char *word = EntryWord(entries[i]);
      std::size_t h = Hash(word, WordLength(word));
      while (slots_[h] != kEmpty) h = (h + 1) & kMask;
      slots_[h] = static_cast<std::uint8_t>(i);
    }
  }

  // The entry whose word is the lowered text of the given length, or null.
  const Entry *Find(const char *lowered, std::size_t length) const {
    for (std::size_t h = Hash(lowered, length); slots_[h] != kEmpty; h = (h + 1) & kMask) {
      const Entry &entry = entries_[slots_[h]];
      if (SameText(lowered, EntryWord(entry)) == 0) return &entry;
    }
    return nullptr;
  }
  // The entry's place in the table, or -1.
  int IndexOf(const char *lowered, std::size_t length) const {
    const Entry *entry = Find(lowered, length);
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

  static constexpr std::size_t Hash(const char *word, std::size_t length) {
    if (length == 0) return 0;
    const auto first = static_cast<std::uint8_t>(word[0]);
    const auto last = static_cast<std::uint8_t>(word[length - 1]);
    return (first * 31u + last * 7u + length * 3u) & kMask;
  }

  const Entry *entries_;
  std::array<std::uint8_t, kSlots> slots_{};
};
