// Wrapping text for a terminal: widths of UTF-8 text, where lines break,
// and wrapped lines under their value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/find_mark.h"
#include "host/terminal.h"
#include "host/wrap.h"
#include "host/writers.h"

namespace {

std::string Wrapped(std::string_view line, std::size_t valueStart, int indent, int width) {
  std::string out;
  vcfhost::PutWrapped(line, valueStart, indent, width, [&](std::string_view s) { out += s; });
  return out;
}

// Two blanks in a row are looked for sixteen bytes at a time, the looks
// overlapping by a byte, and in a short text as its two halves: the first
// pair is found wherever it stands, after single blanks every other byte,
// and blanks just outside the text never make one.
TEST(FindFirst, FindsTheFirstPairOfBlanksOfAnyText) {
  for (std::size_t length = 0; length <= 48; ++length) {
    for (std::size_t first = 0; first <= length; ++first) {
      std::string buffer = " " + std::string(length, 'x') + " ";
      char *const text = buffer.data() + 1;
      for (std::size_t i = first % 2 == 0 ? 1 : 0; i + 1 < first; i += 2) text[i] = ' ';
      if (first + 2 <= length) text[first] = text[first + 1] = ' ';
      if (length > 0) text[length - 1] = ' ';
      const bool pairAtFirst = first + 2 <= length;
      const bool pairAtEnd = length >= 2 && text[length - 2] == ' ';  // the last blank's
      const std::size_t expected = pairAtFirst ? first : pairAtEnd ? length - 2 : length;
      const char *found = vcfhost::FindFirst<vcfhost::PairFinds<' '>>(text, text + length);
      EXPECT_EQ(found - text, static_cast<std::ptrdiff_t>(expected))
          << "length " << length << ", pair at " << first;
    }
  }
}

// The checks a word or sixteen bytes at a time read overlapping pieces
// near a text's end: one byte that is not plain, at every place in texts of
// every length around a piece's, is found by each; a plain text is copied
// whole as it is checked.
TEST(PlainText, OneOddByteIsFoundWhereverItStands) {
  for (const char odd : {'\x00', '\x1F', '\x7F', '\x80', '\xC3', '\xFF'}) {
    for (std::size_t size = 1; size <= 40; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = odd;
        const bool high = static_cast<unsigned char>(odd) >= 0x80;
        EXPECT_FALSE(vcfhost::IsPlainAscii(text)) << size << " " << at;
        EXPECT_EQ(vcfhost::AsciiPrefix(text), high ? at : size) << size << " " << at;
        EXPECT_EQ(vcfhost::TextColumns(text), static_cast<int>(size)) << size << " " << at;
      }
      EXPECT_TRUE(vcfhost::IsPlainAscii(std::string(size, '~')));
      EXPECT_TRUE(vcfhost::IsPlainAscii(std::string(size, ' ')));
      std::string plain(size, ' '), copy(size, '\0');
      for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(' ' + i % 95);
      EXPECT_TRUE(vcfhost::CopyPlainAscii<true>(plain, copy.data()));
      EXPECT_EQ(copy, plain);
    }
  }
}

TEST(Wrap, ColumnsOfUtf8Text) {
  EXPECT_EQ(vcfhost::TextColumns("Doe"), 3);
  EXPECT_EQ(vcfhost::TextColumns("Caf\xC3\xA9"), 4);               // é
  EXPECT_EQ(vcfhost::TextColumns("Cafe\xCC\x81"), 4);              // e and a combining acute
  EXPECT_EQ(vcfhost::TextColumns("\xE5\xB1\xB1\xE7\x94\xB0"), 4);  // 山田
  EXPECT_EQ(vcfhost::TextColumns("\xF0\x9F\x98\x80"), 2);          // an emoji
  EXPECT_EQ(vcfhost::TextColumns("\xEF\xBC\xA1"), 2);              // a full-width A
  EXPECT_EQ(vcfhost::TextColumns("a\xFF"
                                 "b"),
            3);                                    // a stray byte: one column
  EXPECT_EQ(vcfhost::TextColumns("\xE5\xB1"), 2);  // a cut character: its bytes
  EXPECT_EQ(vcfhost::TextColumns("\xC0\xAF"), 2);  // an overlong form
}

TEST(Wrap, LinesBreakAtTheLastBlankThatFits) {
  const struct {
    const char *text;
    int columns;
    std::size_t end, next;
  } cases[] = {
      {"one two three", 20, 13, 13},  // fits
      {"one two three", 9, 7, 8},
      {"one two three", 7, 7, 8},
      {"one two   three", 10, 7, 10},  // the blanks of the break vanish
      {"one two   ", 5, 3, 4},
      {"abcdefghij klm", 4, 4, 4},                        // a word longer than the line is cut
      {"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA", 3, 3, 3},  // never within a character
      {"\xE5\xB1\xB1", 1, 3, 3},  // a wide character on a narrow line still moves on
      {"e\xCC\x81"
       "e\xCC\x81"
       "e",
       2, 6, 6},  // a combining mark stays with its letter
      {"", 5, 0, 0},
      {"one two", 3, 3, 4},         // a blank just past the line is its break
      {"ab  cd", 3, 2, 4},          // and so are blanks that reach past it
      {"abc   ", 4, 3, 6},          // blanks to the end past the line show nothing
      {"     abc", 3, 5, 5},        // leading blanks wider than the line are no break
      {"  abcdef", 4, 4, 4},        // nor are those before the first word
      {"one tw\xC3\xA9", 5, 3, 4},  // a letter that is no ASCII within the line
      // Words of ASCII letters after one that is not, taken eight at a time:
      {"\xC3\xA9"
       "abcdefghijkl mn",
       10, 11, 11},                                     // cut within the eight
      {"\xC3\xA9t\xC3\xA9 abcdefghijklmnop", 8, 5, 6},  // broken at the blank before them
      {"\xC3\xA9"
       "abcdefgh ijk",
       9, 10, 11},  // eight that end the line just
      {"\xC3\xA9"
       "ab\x01\x7F"
       "cdef ghijklmn",
       7, 8, 8},  // a control byte is a letter of a column
  };
  for (const auto &c : cases) {
    const vcfhost::WrapPoint w = vcfhost::NextWrap(c.text, c.columns);
    EXPECT_EQ(w.end, c.end) << c.text << " in " << c.columns;
    EXPECT_EQ(w.next, c.next) << c.text << " in " << c.columns;
  }
}

// Where a line breaks, character by character: the last blanks that begin
// within the line (not those the text begins with), or the cut after the
// characters that fit, one at least; blanks at the end show nothing.
vcfhost::WrapPoint BreakOf(const std::vector<std::string> &chars, int columns) {
  std::size_t at = 0, breakEnd = 0, breakNext = 0;
  int used = 0;
  for (std::size_t k = 0; k < chars.size();) {
    if (chars[k] == " ") {
      std::size_t j = k, bytes = 0;
      for (; j < chars.size() && chars[j] == " "; ++j) ++bytes;
      if (j == chars.size()) return {at, at + bytes};
      if (at > 0) breakEnd = at, breakNext = at + bytes;
      used += static_cast<int>(bytes);
      at += bytes;
      k = j;
      if (used > columns)
        return breakEnd > 0 ? vcfhost::WrapPoint{breakEnd, breakNext} : vcfhost::WrapPoint{at, at};
      continue;
    }
    const int w = vcfhost::TextColumns(chars[k]);
    if (used + w > columns) {
      if (breakEnd > 0) return {breakEnd, breakNext};
      const std::size_t cut = at > 0 ? at : chars[k].size();
      return {cut, cut};
    }
    used += w;
    at += chars[k].size();
    ++k;
  }
  return {at, at};
}

// Texts of letters, accented letters, marks, wide letters and blanks, of
// every mix: each breaks where a walk character by character says.
TEST(Wrap, MixedTextBreaksWhereItsColumnsSay) {
  const std::string alphabet[] = {"a",        "b",        " ",        " ",        "\xC3\xA9",
                                  "\xCA\xBC", "\xC2\x85", "\xCC\x81", "\xCD\x85", "\xE5\xB1\xB1",
                                  "\xD0\x96", "x"};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> chars;
    std::string text;
    const std::size_t length = next() % 40;
    const std::size_t kinds = round % 2 == 0 ? 8 : std::size(alphabet);  // often one column each
    for (std::size_t k = 0; k < length; ++k) {
      chars.push_back(alphabet[next() % kinds]);
      text += chars.back();
    }
    const int columns = 1 + static_cast<int>(next() % 24);
    const vcfhost::WrapPoint want = BreakOf(chars, columns);
    const vcfhost::WrapPoint got = vcfhost::NextWrap(text, columns);
    EXPECT_EQ(got.end, want.end) << text << " in " << columns;
    EXPECT_EQ(got.next, want.next) << text << " in " << columns;
  }
}

TEST(Wrap, WrappedLinesStandUnderTheirValue) {
  const std::string line = "Note                    The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(Wrapped(line, 24, 24, 50),
            "Note                    The quick brown fox jumps\n"
            "                        over the lazy dog\n");
  EXPECT_EQ(Wrapped(line, 24, 24, 0), line + "\n");  // width 0: as it is
  EXPECT_EQ(Wrapped(line, 24, 24, 200), line + "\n");
  // Beside a value column too wide for the line, a value keeps a few
  // columns rather than one word a line.
  EXPECT_EQ(Wrapped(line, 24, 24, 30),
            "Note                    The quick brown\n"
            "                        fox jumps over\n"
            "                        the lazy dog\n");
  // A line of more bytes than the width in fewer columns is written as it
  // is, blanks at its end too, unless they are what does not fit.
  const std::string e5 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  EXPECT_EQ(Wrapped(e5 + "  ", 0, 0, 10), e5 + "  \n");
  EXPECT_EQ(Wrapped(e5 + "      ", 0, 0, 10), e5 + "\n");
  // Long indents are written whole.
  const std::string deep = std::string(40, ' ') + "alpha beta gamma delta";
  EXPECT_EQ(Wrapped(deep, 40, 40, 60),
            std::string(40, ' ') + "alpha beta gamma\n" + std::string(40, ' ') + "delta\n");
}

TEST(Wrap, ALongTextWrapsIntoLinesNoneWiderThanTheWidth) {
  std::string value;
  for (int i = 0; i < 150; ++i)
    value += i % 7 == 0 ? "Stra\xC3\x9F"
                          "e "
                        : "word ";
  value += std::string(100, 'x');  // and a word longer than any line
  const std::string out = Wrapped(std::string(24, ' ') + value, 24, 24, 72);
  std::size_t from = 0, lines = 0;
  std::string joined;
  while (from < out.size()) {
    const std::size_t nl = out.find('\n', from);
    ASSERT_NE(nl, std::string::npos);
    const std::string_view l(out.data() + from, nl - from);
    EXPECT_LE(vcfhost::TextColumns(l), 72) << l;
    ASSERT_EQ(l.substr(0, 24), std::string(24, ' '));
    joined += std::string(l.substr(24)) + (l.back() == 'x' ? "" : " ");
    from = nl + 1;
    ++lines;
  }
  EXPECT_GT(lines, 10u);
  // Nothing lost but the blanks of the breaks.
  EXPECT_EQ(joined, value);
}

TEST(Wrap, NoTerminalNoColumns) {
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vcfhost::TerminalColumns(f), 0);
  std::fclose(f);
}

}  // namespace
