// Plain and quoted-printable values, hex escapes and soft line breaks, where
// each reader leaves the input, and structured values split into components.
#include "values/values.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "parse/parse.h"
#include "tests/support/card_harness.h"

namespace {

using cardtest::Harness;
using cardtest::Seq;

// A block over `text` with the input at its first byte, as right after the
// ":" of a property, nothing held.
struct Reader {
  explicit Reader(const std::string &text, int pass = 1, std::int32_t encoding = 0) : h(text) {
    h.Prepare();
    h.b()->save.outputPass = pass;
    h.b()->work.encoding = encoding;
  }
  // The stretch read before the first byte is, as it is for a value after
  // its header: a line that lies whole in it is then read from there.
  void Buffer() {
    ReadChar(h.in());
    SeekInput(h.in(), 0);
  }
  std::uint32_t Tell() { return TellInput(h.in()); }
  InputBlock *in() { return h.in(); }
  int NextRaw() { return ReadChar(h.in()); }
  Harness h;
};

struct ValueCase {
  const char *name;
  std::string value;  // the bytes after the ":"
  bool qp;
  std::vector<std::string> outputPass;  // the calls with the value column
  std::vector<std::string> summary;     // the calls in the summary (no tabs)
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class ValueReaderTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueReaderTest, EmitsTheValue) {
  const ValueCase &c = GetParam();
  for (int pass : {1, 0}) {
    Reader r(c.value, pass);
    (c.qp ? EmitQpValue : EmitPlainValue)(r.h.b());
    EXPECT_EQ(r.h.Lines(), pass ? c.outputPass : c.summary) << "pass " << pass;
  }
}

Seq S() { return Seq{}; }

INSTANTIATE_TEST_SUITE_P(
    Values, ValueReaderTest,
    ::testing::Values(
        ValueCase{"PlainEmpty", "\r\nTEL:1", false, S().Tabs(), S()},
        ValueCase{"QpEmpty", "\r\nTEL:1", true, S().Tabs(), S()},
        ValueCase{"PlainDropsLeadingBlanks", "  John\r\n", false, S().Tabs().T("John"),
                  S().T("John")},
        ValueCase{"QpKeepsLeadingBlanks", " John\r\n", true, S().Tabs().T(" John"), S().T(" John")},
        ValueCase{"PlainFoldBecomesOneSpace", "ab\r\n  cd\r\nX", false, S().Tabs().T("ab cd"),
                  S().T("ab cd")},
        ValueCase{"PlainFoldAtStartIsDropped", "\r\n cd\r\nX", false, S().Tabs().T("cd"),
                  S().T("cd")},
        ValueCase{"PlainTabIsASpecial", "a\tb\r\n", false, S().Tabs().T("a").Tab().T("b"),
                  S().T("a").Tab().T("b")},
        ValueCase{"PlainAtEndOfInput", "abc", false, S().Tabs().T("abc"), S().T("abc")},
        ValueCase{"PlainByte0xFFIsData",
                  "a\xFF"
                  "b\r\n",
                  false,
                  S().Tabs().T("a\xFF"
                               "b"),
                  S().T("a\xFF"
                        "b")},
        ValueCase{"QpEncodedLineBreak", "a=0D=0Ab\r\n", true, S().Tabs().T("a").End().Tabs().T("b"),
                  S().T("a").End().T("b")},
        ValueCase{"QpLineFeedAloneIsALineEnd", "a=0Ab\r\n", true,
                  S().Tabs().T("a").End().Tabs().T("b"), S().T("a").End().T("b")},
        ValueCase{"QpCarriageReturnAloneIsNothing", "a=0Db\r\n", true, S().Tabs().T("ab"),
                  S().T("ab")},
        ValueCase{"QpSoftLineBreak", "abc=\r\ndef\r\nX", true, S().Tabs().T("abcdef"),
                  S().T("abcdef")},
        ValueCase{"QpSoftBreakRunOfCarriageReturns", "ab=\r\r\r\ncd\r\n", true,
                  S().Tabs().T("abcd"), S().T("abcd")},
        ValueCase{"QpSoftBreakLineFeedAlone", "ab=\ncd\r\n", true, S().Tabs().T("abcd"),
                  S().T("abcd")},
        ValueCase{"QpSoftBreakCarriageReturnsAlone", "ab=\r\rcd\r\n", true, S().Tabs().T("abcd"),
                  S().T("abcd")},
        ValueCase{"QpSoftBreakThenEscape", "x=\r\n=41\r\n", true, S().Tabs().T("xA"), S().T("xA")},
        ValueCase{"QpLowerCaseEscape", "a=3db=c3=a9\r\n", true, S().Tabs().T("a=b\xC3\xA9"),
                  S().T("a=b\xC3\xA9")},
        // A byte that is no hex digit counts as the digit F.
        ValueCase{"QpNonHexDigits", "=ZZ=4Z=Z4\r\n", true, S().Tabs().T("\xFF\x4F\xF4"),
                  S().T("\xFF\x4F\xF4")},
        ValueCase{"QpRawTabAndHighByte", "\t\xE9\r\n", true, S().Tabs().Tab().T("\xE9"),
                  S().Tab().T("\xE9")},
        // Tabs inside a run of text and decoded from an escape.
        ValueCase{"QpTabsInsideText", "ab\tc=09d\r\n", true,
                  S().Tabs().T("ab").Tab().T("c").Tab().T("d"),
                  S().T("ab").Tab().T("c").Tab().T("d")},
        ValueCase{"QpByte0xFFEndsTheValue",
                  "ab\xFF"
                  "cd\r\n",
                  true, S().Tabs().T("ab"), S().T("ab")},
        ValueCase{"QpEscapeCutByEndOfInput", "ab=4", true, S().Tabs().T("ab"), S().T("ab")},
        ValueCase{"QpEqualsAtEndOfInput", "ab=", true, S().Tabs().T("ab"), S().T("ab")}),
    [](const ::testing::TestParamInfo<ValueCase> &p) { return std::string(p.param.name); });

// An "=" ending the input, with or without a carriage return after it: the
// two letters and nothing more; only the carriage return marks the end.
TEST(QpValueTest, EscapeCutByTheEndOfTheInput) {
  const struct {
    const char *text;
    int atEof;
  } cases[] = {{"ab=", 0}, {"ab=4", 0}, {"ab=\r", 1}, {"ab=\r\r\r", 1}, {"ab=\n", 0}};
  for (const auto &c : cases) {
    Reader r(c.text);
    EmitQpValue(r.h.b());
    EXPECT_EQ(r.h.Lines(), std::vector<std::string>(S().Tabs().T("ab"))) << c.text;
    EXPECT_EQ(r.h.b()->work.atEof, c.atEof) << c.text;
  }
}

// The reader decodes 32 buffered bytes at a time where it can; what it
// makes of a value must not depend on where the value's bytes fall in those
// blocks or in the buffer, nor on whether they are buffered at all: at every
// offset, near the buffer's end too, the calls and the place it leaves the
// input are those of one-byte reads, which only the careful reader takes.
// Escapes side by side and at a block's end, "=" among an escape's digits,
// the low bytes and their digits in either case, soft line breaks inside an
// escape's place, a tab and 0xFF as a digit; soft line breaks before each
// kind of byte that has rules of its own, encoded line breaks and near
// ones, controls, and values longer than the reader's runs.
TEST(QpValueTest, BlocksReadAsOneByteReadsDo) {
  const char *const kValues[] = {
      "caf=C3=A9 gr=C3=BC=C3=9Fe r=C3=A9sum=C3=A9 and more words=0D=0Aend\r\nX",
      "==41===42=3=4==\r\nnext=\nlast\r\nX",
      "=0D=0A=0d=0a=09=00=0F=10=1F=FF=ff=Zz=0=\r\n=0Dx\r\nX",
      "a=C3=\r\n=A9b=\r\r\nc=4\tx=\t4=4\r\nX",
      "x=A\xFF tail\r\nX",
      "0123456789abcde=41=42=43=44=45=46=47=48=49=4A=4B=4C=4D=4E=4F=50 and on\r\nX",
      "soft=\r\nbreak=\r\n=41=\r\n\r\nX",
      "a=\r\n\nb\r\nX",
      "a=\r\n\xFF b=\r\n\tc=\r\n\x01d=\r\n=\r\ne\r\nX",
      "a\x01b\x0B c\x0C=0D=0A=0D=0B=0D=0=0D\r\nX",
      "=0D=0A=0D=0A=0D=0Ax=0d=0a=0D\r\n=0A\r\nX",
      "caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 "
      "caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 "
      "caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 "
      "caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9=\r\n"
      "and a line of plain text that runs on past a run's end without any escape in it at "
      "all, so that the run fills up, and then some more of it for good measure\r\nX",
  };
  const auto read = [](const std::string &text, std::uint32_t readCap) {
    Harness h(text);
    h.io().readCap = readCap;
    h.Prepare();
    h.b()->save.outputPass = 1;
    EmitQpValue(h.b());
    return std::make_pair(h.Lines(), TellInput(h.in()));
  };
  for (const char *value : kValues) {
    for (std::size_t pad = 0; pad < std::size_t{kInputBufferSize}; pad += pad == 40 ? 1980 : 1) {
      const std::string text = std::string(pad, 'a') + value;
      EXPECT_EQ(read(text, vcftest::FaultIo::kWhole), read(text, 1)) << value << " after " << pad;
    }
  }
}

// A plain value is taken from the buffer a run at a time, its first run
// straight from the value's start: at every offset, near the buffer's end
// too, the calls and the place it leaves the input (the held character
// included) are those of one-byte reads.  Leading blanks and a fold before
// the text, a tab at the start and inside, a fold inside, an empty line
// after, a carriage return alone, 0xFF as data, the end of the input.
TEST(PlainValueTest, RunsReadAsOneByteReadsDo) {
  const char *const kValues[] = {
      "John Smith\r\nX",
      "  lead\r\n  and fold\r\nX",
      "\tafter a tab\tand\t\r\nX",
      "\r\n folded start\r\nX",
      "ends\r\n\r\nX",
      "cr\ralone\rX",
      "a\xFF b\nX",
      "at the end",
  };
  // The stretch read from the file's start, as it is for a value after its
  // header, and the value read from the byte after the "|".
  const auto read = [](void (*emit)(ProcBlock *), const std::string &text, std::uint32_t readCap) {
    Harness h(text);
    h.io().readCap = readCap;
    h.Prepare();
    h.b()->save.outputPass = 1;
    ReadChar(h.in());
    SeekInput(h.in(), static_cast<std::uint32_t>(text.find('|') + 1));
    emit(h.b());
    return std::make_tuple(h.Lines(), NextCharPosition(h.b()), h.b()->save.pushbackPending == 1);
  };
  for (auto emit : {EmitPlainValue, EmitPlainText}) {
    for (const char *value : kValues) {
      for (std::size_t pad = 0; pad < std::size_t{kInputBufferSize}; pad += pad == 40 ? 1980 : 1) {
        const std::string text = std::string(pad, 'a') + "|" + value;
        EXPECT_EQ(read(emit, text, vcftest::FaultIo::kWhole), read(emit, text, 1))
            << value << " after " << pad;
      }
    }
  }
}

TEST(QpValueTest, AtEofSetEmitsNothing) {
  Reader r("abc\r\n");
  r.h.b()->work.atEof = 1;
  EmitQpValue(r.h.b());
  EXPECT_EQ(r.h.Lines(), std::vector<std::string>(S().Tabs()));
}

// A byte 0xFF after "=" and carriage returns in the middle of the file
// ends the escape but is not the end of the input.
TEST(DecodeQpEscapeTest, Byte0xFFInTheFileIsNotTheEndOfInput) {
  Reader r("\r\xFF\r\nTEL:1\r\n");
  std::uint8_t out = 0;
  EXPECT_EQ(DecodeQpEscape(&out, r.h.b()), 2);
  EXPECT_EQ(r.h.b()->work.atEof, 0);
  EXPECT_EQ(r.NextRaw(), '\r');
}

TEST(DecodeQpEscapeTest, ResultsAndHandedBackBytes) {
  const struct {
    const char *text;  // what follows the "="
    std::int16_t result;
    int out;      // byte handed back, -1 none
    int nextRaw;  // the byte read next
  } cases[] = {
      {"41x", 0, 'A', 'x'},
      {"e9x", 0, 0xE9, 'x'},
      {"\r\nbc", 0, 'b', 'c'},
      {"\nbc", 0, 'b', 'c'},
      {"\r\r\nbc", 0, 'b', 'c'},
      {"\rbc", 0, 'b', 'c'},
      {"\r\n=42c", 0, 'B', 'c'},
      {"\r\n\r\nb", 0, '\r', '\n'},
      {"\r\n=\r\nb", 0, 0xFF, 'b'},
      {"4", 2, -1, -1},
      {"", 2, -1, -1},
      {"\r\n", 2, -1, -1},
      {"\xFF"
       "41",
       2, -1, '4'},
      {"4\xFF"
       "1",
       2, -1, '1'},
  };
  for (const auto &c : cases) {
    Reader r(c.text);
    std::uint8_t out = 0x5A;
    EXPECT_EQ(DecodeQpEscape(&out, r.h.b()), c.result) << c.text;
    if (c.out >= 0) {
      EXPECT_EQ(out, c.out) << c.text;
    }
    EXPECT_EQ(r.NextRaw(), c.nextRaw) << c.text;
  }
}

TEST(HexDigitValueTest, DigitsAndEverythingElse) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('f'), 15);
  for (int c : {int{'/'}, int{':'}, int{'@'}, int{'G'}, int{'`'}, int{'g'}, int{'Z'}, 0, 0x80, 0xC1,
                0xFF}) {
    EXPECT_EQ(HexDigitValue(static_cast<std::uint8_t>(c)), 255) << c;
  }
}

// Where each reader leaves the input: after plain reading the first
// character of the next line is held; after quoted-printable reading the
// input stands just past the carriage return, the line feed unread.
TEST(ReaderPositionTest, PlainHoldsTheNextCharacter) {
  const std::string text = "abc\r\n\r\nXY";
  for (auto read : {EmitPlainValue, SkipValue}) {
    Reader r(text, 1, 0);
    read(r.h.b());
    EXPECT_EQ(r.h.b()->save.pushbackPending, 1);
    EXPECT_EQ(r.h.b()->save.pushbackChar, 'X');
    EXPECT_EQ(r.Tell(), text.find('X') + 1);
  }
  Reader end("abc", 1, 0);
  SkipValue(end.h.b());
  EXPECT_EQ(end.h.b()->save.pushbackPending, 0);
}

TEST(ReaderPositionTest, QpLeavesTheLineFeedUnread) {
  const std::string text = "a=\r\nb=3D\r\nXY";
  for (auto read : {EmitQpValue, SkipValue}) {
    Reader r(text, 1, 2);
    read(r.h.b());
    EXPECT_EQ(r.h.b()->save.pushbackPending, 0);
    EXPECT_EQ(r.Tell(), text.find("\nXY"));
  }
  Reader lf("ab\nXY", 1, 2);
  SkipValue(lf.h.b());
  EXPECT_EQ(lf.Tell(), 3u);
}

TEST(ReaderPositionTest, SkipValueEmitsNothing) {
  for (std::int32_t encoding : {0, 2}) {
    Reader r("a=41 b\r\nX", 1, encoding);
    SkipValue(r.h.b());
    EXPECT_TRUE(r.h.Lines().empty());
  }
}

// Skipping a value is reading it without a word to the host: it must leave
// the input where reading does, whatever offset in the buffer each byte of
// the value falls at (the skips pass 16 or 32 bytes at a time).  Quoted-
// printable escapes apart, side by side, at the end of a block, cut by a line
// break, soft line breaks; plain values folded, followed by empty lines, with
// blanks before a line break.
TEST(ReaderPositionTest, SkippingEndsWhereReadingEnds) {
  const struct {
    const char *value;
    std::int32_t encoding;
  } kCases[] = {
      {"caf=C3=A9 gr=C3=BC=C3=9Fe r=C3=A9sum=C3=A9 and more words=0D=0A\r\nEND", 2},
      {"==41===42=\r\nnext line=\nlast\r\nEND", 2},
      {"ab=4\r\nEND", 2},
      {"ab=\r\n=41=\n\r\nEND", 2},
      {"x=A\xFF tail\r\nEND", 2},
      {"0123456789abcde=41=42=43=44=45=46=47=48=49=4A=4B\nEND", 2},
      {"a line that runs past a block=\r\n=41 a second=\r\nthird=\r\r\nX=\n=\r\nY\r\nEND", 2},
      {"a==\r\nb=4=\r\nc=C3=\r\n=A9\r\nEND", 2},
      {"soft=\r\n=\xFF\r\nEND", 2},
      {"soft=\r\n\xFF=\r\nEND", 2},
      {"a line of quoted-printable text that runs on for more than two rounds of the search=\r\n"
       "and a second one that is quite as long, with an escape =41 near its end=3D=\r\nEND",
       2},
      {"plain text that runs on past a block or two\r\nEND", 0},
      {"folded\r\n  over two lines\r\n\tand three\r\nEND", 0},
      {"empty lines after\r\n\r\n\r\nEND", 0},
      {"blank before the break \r\n more\r\nEND", 0},
      {"fold then a break\r\n \r\nEND", 0},
      // Folded lines alike, as in a base64 body, and lines that are almost
      // so: a line break, a tab or other blanks where the others have none.
      {"\r\n  0123456789abcdef0123\r\n  0123456789abcdef0123\r\n  0123456789abcdef0123\r\n  "
       "0123456789\r\nEND",
       0},
      {"\r\n  0123456789abcdef0123\r\n  0123456789abcdef0123\r\n  012\r\nEND456789abcdef\r\n  0123"
       "\r\nEND",
       0},
      {"\r\n 0123456789abcdef0123\n 01234567\t9abcdef0123\n 0123456789abcdef0123\n\t"
       "0123456789abcdef0123\n  0123456789abcdef0123\r\n\r\n 0123456789abcdef0123\nEND",
       0},
      {"\r\n  0123456789abcdef0123\r\n  0123456789abcdef0123\r\n   \rX\r\nEND", 0},
      {"\r\n  0123456789abcdef0123\r\n  0123456789abcdef0123\r\n   0123456789abcdef012\r\n  "
       "\r\nEND",
       0},
  };
  for (const auto &c : kCases) {
    for (int pad = 0; pad < 32; ++pad) {
      const std::string text = std::string(static_cast<std::size_t>(pad), 'a') + c.value;
      Reader read(text, 1, c.encoding);
      Reader skip(text, 0, c.encoding);
      (c.encoding == kEncQuotedPrintable ? EmitQpValue : EmitPlainValue)(read.h.b());
      SkipValue(skip.h.b());
      const SaveArea &r = read.h.b()->save;
      const SaveArea &k = skip.h.b()->save;
      EXPECT_EQ(skip.Tell(), read.Tell()) << c.value << " after " << pad;
      EXPECT_EQ(k.pushbackPending, r.pushbackPending) << c.value << " after " << pad;
      if (r.pushbackPending == 1) {
        EXPECT_EQ(k.pushbackChar, r.pushbackChar) << c.value;
      }
    }
  }
}

// The output pass passes over an object's base64 body from its first
// character on to find its end; where the index pass skipped the same value
// (from its start, as right after the ":") and noted the end, the input must
// be left just as the skip itself leaves it: the same position and the same
// held byte.  A 3.0 card's folds are read by other rules, and a value that
// runs to the end of the input holds nothing: neither is noted.
TEST(ReaderPositionTest, NotedSkipOfBase64EndsWhereSkippingEnds) {
  const std::string longBody = [] {
    std::string body;
    for (int line = 0; line < 80; ++line) body += "\r\n  QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
    return body;
  }();
  const std::string kValues[] = {
      "QUJD\r\n  REVG\r\n\r\nEND",       "QUJD\n\tREVG\nEND", "QUJD\r REVG\rEND",
      "QUJD" + longBody + "\r\n\r\nEND", "QUJD\r\n  REVG",
  };
  for (const std::string &value : kValues) {
    for (const CardVersion version : {kVersion21, kVersion30}) {
      Reader index(value, 0, kEncBase64);
      ProcBlock *b = index.h.b();
      b->save.cardVersion = version;
      b->save.valueStart = 0;
      SkipValueNoted(b);
      const bool noted = version == kVersion21 && b->save.pushbackPending == 1;
      EXPECT_EQ(b->work.skips.count, noted ? 1 : 0) << value.size() << " bytes";
      // The output pass, after the first character.
      b->save.outputPass = 1;
      b->save.pushbackPending = 0;
      SeekInput(index.in(), 1);
      SkipValueAgain(b);
      Reader plain(value, 1, kEncBase64);
      plain.h.b()->save.cardVersion = version;
      SeekInput(plain.in(), 1);
      SkipValue(plain.h.b());
      EXPECT_EQ(index.Tell(), plain.Tell()) << value.size() << " bytes, version " << version;
      EXPECT_EQ(b->save.pushbackPending, plain.h.b()->save.pushbackPending) << value.size();
      EXPECT_EQ(b->save.pushbackChar, plain.h.b()->save.pushbackChar) << value.size();
    }
  }
}

// ---- Components -------------------------------------------------------------------

std::vector<std::string> ComponentsOf(ProcBlock *b) {
  std::vector<std::string> out;
  for (const auto &c : b->work.components) out.emplace_back(c);
  return out;
}

struct SplitCase {
  const char *name;
  std::string value;
  std::int32_t encoding;
  std::vector<std::string> components;
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Read byte by byte from a stretch still to be read, and from a line found
// whole in the buffer, alike.
TEST_P(SplitTest, FillsTheSevenBuffers) {
  const SplitCase &c = GetParam();
  for (bool buffered : {false, true}) {
    Reader r(c.value + "\r\nNEXT:1\r\n", 1, c.encoding);
    if (buffered) r.Buffer();
    // Earlier contents must not survive.
    for (auto &comp : r.h.b()->work.components) CopyText(comp, "stale");
    SplitComponents(r.h.b(), c.encoding);
    EXPECT_EQ(ComponentsOf(r.h.b()), c.components) << buffered;
    EXPECT_TRUE(r.h.Lines().empty());
    // The whole value is consumed: the next line is what comes next.
    if (c.encoding == 2) {
      EXPECT_EQ(r.NextRaw(), '\n') << buffered;
    } else {
      EXPECT_EQ(r.h.b()->save.pushbackPending, 1) << buffered;
      EXPECT_EQ(r.h.b()->save.pushbackChar, 'N') << buffered;
    }
  }
}

const std::string k255(255, 'x');
const std::string k300 = std::string(255, 'y') + std::string(45, 'z');

INSTANTIATE_TEST_SUITE_P(
    Components, SplitTest,
    ::testing::Values(
        SplitCase{"Name", "Doe;John;;Dr.;Jr.", 0, {"Doe", "John", "", "Dr.", "Jr.", "", ""}},
        SplitCase{"OneComponent", "Doe", 0, {"Doe", "", "", "", "", "", ""}},
        SplitCase{
            "PlainBlanksAroundSeparator", "Doe ; John", 0, {"Doe ", "John", "", "", "", "", ""}},
        SplitCase{"PlainOnlyBlanks", "  ;\t;x", 0, {"", "", "x", "", "", "", ""}},
        SplitCase{
            "QpBlanksAroundSeparator", "Doe ; John", 2, {"Doe ", " John", "", "", "", "", ""}},
        SplitCase{"EightComponents", "a;b;c;d;e;f;g;h", 0, {"a", "b", "c", "d", "e", "f", "g"}},
        SplitCase{
            "EightComponentsQp", "a;b;c;d;e;f;g;h=\r\nh2", 2, {"a", "b", "c", "d", "e", "f", "g"}},
        SplitCase{"Exactly255", k255 + ";next", 0, {k255, "next", "", "", "", "", ""}},
        SplitCase{
            "LongKeeps255", k300 + ";next", 0, {std::string(255, 'y'), "next", "", "", "", "", ""}},
        SplitCase{"QpExactly255", k255 + ";next", 2, {k255, "next", "", "", "", "", ""}},
        SplitCase{"QpLongKeeps255",
                  k300 + "=3B=\r\nz;next",
                  2,
                  {std::string(255, 'y'), "next", "", "", "", "", ""}},
        SplitCase{"QpLongLastComponent", k300, 2, {std::string(255, 'y'), "", "", "", "", "", ""}},
        SplitCase{"QpStreetWithLineBreak",
                  ";;1 Main St=0D=0AApt 4;Town",
                  2,
                  {"", "", "1 Main St\nApt 4", "Town", "", "", ""}},
        SplitCase{"QpEscapedSemicolonIsText", "a=3Bb;c", 2, {"a;b", "c", "", "", "", "", ""}},
        // An escape takes its two bytes whatever they are; a decoded CR is
        // not kept, and a second byte 0xFF drops the escape.
        SplitCase{"QpEscapeEdges",
                  "a=4;b;c=0Dd;e=4\xFF"
                  "f;g",
                  2,
                  {"aOb", "cd", "ef", "g", "", "", ""}},
        // An escape's two bytes are its own, a ";" among them too, after a
        // component's 255 bytes as well; one may end the line.
        SplitCase{"QpEscapeTakesSemicolon",
                  "a=;Bc;d==4x;e=41",
                  2,
                  {"a\xFB"
                   "c",
                   "d\xF4x", "eA", "", "", "", ""}},
        SplitCase{"QpLongSkipsEscapes",
                  k300 + "=;A;next",
                  2,
                  {std::string(255, 'y'), "next", "", "", "", "", ""}},
        SplitCase{
            "QpSoftBreakInsideComponent", "Do=\r\ne;Jo", 2, {"Doe", "Jo", "", "", "", "", ""}},
        SplitCase{"PlainFoldInsideComponent", "Do\r\n e;Jo", 0, {"Do e", "Jo", "", "", "", "", ""}},
        SplitCase{"BackslashIsOrdinary", "a\\;b", 0, {"a\\", "b", "", "", "", "", ""}}),
    [](const ::testing::TestParamInfo<SplitCase> &p) { return std::string(p.param.name); });

// Components shown as they are read, from a line found whole in the buffer
// where they can be, make the calls that the buffers' texts make through
// EmitText, read byte by byte, and leave the input where SplitComponents
// leaves it.
TEST(ShownComponentsTest, AsTheBuffersTextsWouldBe) {
  const std::string nul("a\0b;\0c;d", 9);
  struct Case {
    std::string value;
    std::int32_t encoding;
    std::int32_t version;
  };
  const Case cases[] = {
      {"Doe;John;;Dr.;Jr.", 0, kVersion21},
      {"  Doe ;   ; John  ;;x", 0, kVersion21},
      {"  a\tb ; \tc;x\xFFy", 0, kVersion21},
      {nul, 0, kVersion21},
      {k300 + ";next;" + k255, 0, kVersion21},
      {"a;b;c;d;e;f;g;h;i", 0, kVersion21},
      {"a;b;c;d;e;f;g", 0, kVersion21},
      {";;;", 0, kVersion21},
      {"Do\r\n e;Jo\r\n\tn", 0, kVersion21},
      {";;1 Main=0D=0AApt=094;T=00wn;=3B;" + k300, 2, kVersion21},
      {"a;b;c;d;e;f;g;h=\r\nh2", 2, kVersion21},
      {"a\\nb\\;c;d\\\\e", 0, kVersion30},
  };
  for (const Case &c : cases) {
    const std::string text = c.value + "\r\nNEXT:1\r\n";
    for (int lead : {0, 2}) {
      Reader kept(text, 1, c.encoding);
      kept.h.b()->save.cardVersion = c.version;
      SplitComponents(kept.h.b(), c.encoding);
      for (const auto &component : kept.h.b()->work.components) {
        if (lead == 0 || component[0] != '\0') {
          for (int i = 0; i < lead && component[0] != '\0'; ++i) EmitChar('\t', kept.h.b());
          EmitText(component, 1, kept.h.b());
        }
      }
      Reader shown(text, 1, c.encoding);
      shown.Buffer();
      shown.h.b()->save.cardVersion = c.version;
      ValueComponents v = StartValue(shown.h.b(), c.encoding);
      for (int k = 0; k < kComponentCount; ++k) {
        if (ShowComponent(v, lead) || lead == 0) OutSpecial(shown.h.b(), VW_SPECIAL_LINE_END);
      }
      FinishValue(v);
      EXPECT_EQ(shown.h.Lines(), kept.h.Lines()) << c.value << " lead " << lead;
      EXPECT_EQ(shown.Tell(), kept.Tell()) << c.value;
      EXPECT_EQ(shown.h.b()->save.pushbackPending, kept.h.b()->save.pushbackPending) << c.value;
      EXPECT_EQ(shown.h.b()->save.pushbackChar, kept.h.b()->save.pushbackChar) << c.value;
    }
  }
}

// Each reader's result: 0 at a ";", 1 when the value has ended.
TEST(ComponentReaderTest, ResultsTellWhereTheValueEnds) {
  for (bool qp : {false, true}) {
    Reader r("Doe;John;;Dr.;Jr.\r\nX");
    std::vector<int> results;
    for (int i = 0; i < 5; ++i) {
      results.push_back(qp ? ReadQpComponent(i, r.h.b()) : ReadPlainComponent(i, r.h.b()));
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 1})) << qp;
    Reader t("Doe;\r\nX");
    auto read = qp ? ReadQpComponent : ReadPlainComponent;
    EXPECT_EQ(read(0, t.h.b()), 0);
    EXPECT_EQ(read(1, t.h.b()), 1);
    EXPECT_EQ(ComponentsOf(t.h.b())[0], "Doe");
    EXPECT_EQ(ComponentsOf(t.h.b())[1], "");
  }
}

TEST(ComponentReaderTest, QpEndOfInputAndByte0xFF) {
  Reader atEnd("Doe");
  EXPECT_EQ(ReadQpComponent(0, atEnd.h.b()), 1);
  EXPECT_EQ(atEnd.h.b()->work.atEof, 1);
  // A byte 0xFF in the file ends the value, not the input.
  Reader inFile("Doe\xFF;x\r\nTEL:1\r\n");
  EXPECT_EQ(ReadQpComponent(0, inFile.h.b()), 1);
  EXPECT_EQ(inFile.h.b()->work.atEof, 0);
  EXPECT_STREQ(inFile.h.b()->work.components[0], "Doe");
  // The same in the rest of an overlong component.
  Reader longFF(k300 + "\xFF;x\r\n");
  EXPECT_EQ(ReadQpComponent(0, longFF.h.b()), 1);
  EXPECT_EQ(longFF.h.b()->work.atEof, 0);
  Reader longEnd(k300);
  EXPECT_EQ(ReadQpComponent(0, longEnd.h.b()), 1);
  EXPECT_EQ(longEnd.h.b()->work.atEof, 1);
}

TEST(ComponentReaderTest, PositionsAfterTheLastComponent) {
  Reader plain("a;b\r\nXY");
  SplitComponents(plain.h.b(), 0);
  EXPECT_EQ(plain.h.b()->save.pushbackPending, 1);
  EXPECT_EQ(plain.h.b()->save.pushbackChar, 'X');
  Reader qp("a;b\r\nXY");
  SplitComponents(qp.h.b(), 2);
  EXPECT_EQ(qp.h.b()->save.pushbackPending, 0);
  EXPECT_EQ(qp.Tell(), 4u);
  // After a ";" the reader stands just after it.
  Reader semi("ab;cd");
  EXPECT_EQ(ReadPlainComponent(0, semi.h.b()), 0);
  EXPECT_EQ(semi.h.b()->save.pushbackPending, 0);
  EXPECT_EQ(semi.Tell(), 3u);
}

}  // namespace
