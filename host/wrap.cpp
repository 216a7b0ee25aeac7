// Column widths and line breaks.  The widths follow Unicode's East Asian
// Width property closely enough for a terminal: the blocks of wide and
// full-width characters count two columns, combining marks none.
#include "host/wrap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vcfhost {
namespace {

struct Range {
  char32_t first, last;
};

// Sorted: both are searched by binary search.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool In(const Range (&table)[N], char32_t c) {
  const Range *it = std::upper_bound(std::begin(table), std::end(table), c,
                                     [](char32_t v, const Range &r) { return v < r.first; });
  return it != std::begin(table) && c <= (it - 1)->last;
}

// The character at the start of `s` and its length in bytes; a byte that
// begins no valid sequence is a character of its own (U+FFFD).
char32_t Decode(std::string_view s, std::size_t *length) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  *length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  if (s.size() < n) return 0xFFFD;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  *length = n;
  return c;
}

}  // namespace

int TableColumns(char32_t c) {
  if (In(kZeroWidth, c)) return 0;
  return In(kWide, c) ? 2 : 1;
}

int TextColumns(std::string_view text) {
  int columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t ascii = AsciiPrefix(text.substr(i));
    columns += static_cast<int>(ascii);
    i += ascii;
    if (i == text.size()) break;
    std::size_t n = 0;
    columns += CharColumns(Decode(text.substr(i), &n));
    i += n;
  }
  return columns;
}

namespace {

// A character of one column at `*i`, passed: ASCII, or a two-byte letter
// below U+0300 (where the first combining marks begin).  False for any
// other bytes, `*i` as it was.
bool PassOneColumn(std::string_view text, std::size_t *i) {
  const auto c = static_cast<unsigned char>(text[*i]);
  if (c < 0x80) {
    ++*i;
    return true;
  }
  if (c < 0xC2 || c > 0xCB || *i + 1 == text.size() ||
      (static_cast<unsigned char>(text[*i + 1]) & 0xC0) != 0x80)
    return false;
  *i += 2;
  return true;
}

// Where the first `columns` characters of `text` end, when each of them,
// and the one after them, takes a column (PassOneColumn); the text's size
// when it has no more characters than that.  False when another character
// comes first.  Most text on a card is ASCII with a few accented letters.
bool OneColumnPrefix(std::string_view text, std::size_t columns, std::size_t *end) {
  std::size_t i = 0;
  for (std::size_t taken = 0; taken < columns;) {
    if (i == text.size()) {
      *end = i;
      return true;
    }
    // The ASCII bytes before the next that is not, as many as the line
    // takes: passed at once, not one look at a word for each.
    if (const std::size_t ascii = AsciiPrefix(text.substr(i, columns - taken)); ascii > 0) {
      i += ascii;
      taken += ascii;
      continue;
    }
    if (!PassOneColumn(text, &i)) return false;
    ++taken;
  }
  *end = i;
  std::size_t after = i;
  return i == text.size() || PassOneColumn(text, &after);
}

// NextWrap where no column count is needed: a text no longer in bytes than
// the line (it fits, since no character takes more columns than bytes), or
// one whose characters up to the line's end and the one after it take a
// column each, so that the break is the last run of blanks that begins
// within the line.  False for any other text.
bool NextWrapByCharacters(std::string_view text, int columns, WrapPoint *w) {
  if (columns <= 0) return false;
  std::size_t line = static_cast<std::size_t>(columns);
  if (text.size() > line && !OneColumnPrefix(text, line, &line)) return false;
  if (text.size() <= line) {
    const std::size_t last = text.find_last_not_of(' ');
    *w = {last == std::string_view::npos ? 0 : last + 1, text.size()};
    return true;
  }
  auto runStart = [&text](std::size_t at) {
    while (at > 0 && text[at - 1] == ' ') --at;
    return at;
  };
  if (text[line] == ' ') {
    // The blanks at the line's end: a break, unless the text begins with them.
    const std::size_t start = runStart(line);
    std::size_t end = line;
    while (end < text.size() && text[end] == ' ') ++end;
    if (end == text.size() || start > 0)
      *w = {start, end};
    else
      *w = {end, end};
    return true;
  }
  const std::size_t blank = text.rfind(' ', line - 1);
  const std::size_t start = blank == std::string_view::npos ? 0 : runStart(blank);
  *w = start > 0 ? WrapPoint{start, blank + 1} : WrapPoint{line, line};
  return true;
}

// How many bytes from `at` on, up to eight, are ASCII but no blank: a
// column each, none a break.  0 when fewer than eight bytes are left.
std::size_t LetterRun(std::string_view text, std::size_t at) {
  if (text.size() - at < 8) return 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = kOnes * 0x80;
  const std::uint64_t w = FirstByteLowWord(text.data() + at);
  // A blank is a zero byte of w ^ blanks; a borrow marks bytes only after
  // the first that is marked itself, and only the first is used.
  const std::uint64_t x = w ^ (kOnes * ' ');
  const std::uint64_t stops = (w | ((x - kOnes) & ~x)) & kHigh;
  return stops == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(stops)) / 8;
}

}  // namespace

WrapPoint NextWrap(std::string_view text, int columns) {
  if (WrapPoint w; NextWrapByCharacters(text, columns, &w)) return w;
  std::size_t breakEnd = 0, breakNext = 0;  // the last blanks seen (0: none)
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      std::size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      if (j == text.size()) return {i, j};  // blanks at the end show nothing
      if (i > 0) {
        breakEnd = i;
        breakNext = j;
      }
      used += static_cast<int>(j - i);
      i = j;
      if (used > columns) break;
      continue;
    }
    if (const std::size_t k = LetterRun(text, i); k > 0) {
      // A column a byte, and no break within them.
      if (used + static_cast<int>(k) > columns) {
        i += static_cast<std::size_t>(std::max(columns - used, 0));
        break;
      }
      used += static_cast<int>(k);
      i += k;
      continue;
    }
    std::size_t n = 1;
    const int w =
        static_cast<unsigned char>(text[i]) < 0x80 ? 1 : CharColumns(Decode(text.substr(i), &n));
    if (used + w > columns) break;
    used += w;
    i += n;
  }
  if (i == text.size()) return {i, i};
  if (breakEnd > 0) return {breakEnd, breakNext};
  // One word longer than the line: cut it, after one character at least.
  if (i == 0) Decode(text, &i);
  return {i, i};
}

}  // namespace vcfhost
