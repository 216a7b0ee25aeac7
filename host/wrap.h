// Wrapping text for a terminal: how many columns UTF-8 text takes, and where
// a line that is too long is broken.  A line breaks at its last blank that
// fits; a word longer than the line is cut between two characters.  Nothing
// is copied: a line is written as pieces of the text it comes from.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vcfhost {

// Eight bytes from `p` as a word whose lowest byte is the first, on any
// machine: where in a text the first byte a word test marks stands.
inline std::uint64_t FirstByteLowWord(const char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// How many of the first bytes of `s` are ASCII (below 0x80), eight at a
// time: most text on a card is, and its columns are its bytes.  The word
// that holds the first byte that is not says where it stands; the last
// bytes of a text are one word too, overlapping the one before.
inline std::size_t AsciiPrefix(std::string_view s) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto firstHigh = [](std::uint64_t high) {
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  };
  std::size_t i = 0;
  for (; s.size() - i >= 8; i += 8)
    if (const std::uint64_t high = FirstByteLowWord(s.data() + i) & kHigh; high != 0)
      return i + firstHigh(high);
  if (i > 0 && i < s.size()) {
    // (its bytes before i are known to be ASCII)
    const std::size_t last = s.size() - 8;
    const std::uint64_t high = FirstByteLowWord(s.data() + last) & kHigh;
    return high == 0 ? s.size() : last + firstHigh(high);
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Columns a character takes: 2 for East Asian wide and full-width forms,
// 0 for combining marks and other zero-width characters, else 1.  Those
// before the first combining mark (ASCII and most accented letters) are
// told inline, the others by the tables.
int TableColumns(char32_t c);
inline int CharColumns(char32_t c) { return c < 0x300 ? 1 : TableColumns(c); }

// Columns of UTF-8 text; a byte that begins no valid character counts as one
// column (it is shown as one replacement character).
int TextColumns(std::string_view text);

// Where the first line of `text` ends when it may take `columns` columns:
// its bytes [0, end) are shown (no blank at their end) and the next line
// begins at `next` (after the blanks of the break).  When the whole text
// fits, end and next are its size.  At least one character is taken, so a
// line always moves on.
struct WrapPoint {
  std::size_t end;
  std::size_t next;
};
WrapPoint NextWrap(std::string_view text, int columns);

// Lines narrower than this keep it: when the value column leaves less room
// than this, wrapped lines run past the width rather than into one word a
// line.
constexpr int kMinWrapColumns = 16;

// Writes `line` and its line end through `put` (called with pieces of text),
// wrapped at `width` columns: the first `valueStart` bytes (a label and the
// blanks up to the value column) are kept whole, and every line after the
// first is indented by `indent` blanks to stand under the value.  A width
// of 0 writes the line as it is.
template <typename Put>
void PutWrapped(std::string_view line, std::size_t valueStart, int indent, int width, Put &&put) {
  static constexpr std::string_view kBlanks = "                                ";
  // A line takes no more columns than it has bytes.
  if (width <= 0 || line.size() <= static_cast<std::size_t>(width)) {
    put(line);
    put(std::string_view("\n"));
    return;
  }
  std::string_view head = line.substr(0, valueStart);
  std::string_view rest = line.substr(valueStart);
  int room = width - TextColumns(head);
  for (bool first = true;; first = false) {
    if (!first)
      for (int n = indent; n > 0; n -= static_cast<int>(kBlanks.size()))
        put(kBlanks.substr(0, static_cast<std::size_t>(n) < kBlanks.size()
                                  ? static_cast<std::size_t>(n)
                                  : kBlanks.size()));
    const WrapPoint w = NextWrap(rest, room < kMinWrapColumns ? kMinWrapColumns : room);
    // A first line that wraps into no other is the line as it is, the
    // columns of all of it counted only when blanks at its end may be
    // what is more than the width.
    if (first && w.next == rest.size() && (w.end == rest.size() || TextColumns(line) <= width)) {
      put(line);
      put(std::string_view("\n"));
      return;
    }
    // (a first line with its head in one piece: they stand together)
    put(first ? line.substr(0, head.size() + w.end) : rest.substr(0, w.end));
    put(std::string_view("\n"));
    rest.remove_prefix(w.next);
    if (rest.empty()) return;
    room = width - indent;
  }
}

}  // namespace vcfhost
