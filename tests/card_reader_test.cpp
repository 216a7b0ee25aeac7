// The card reader: the tokenizer and its delimiters by parse state, the check
// of the first line (with a leading UTF-8 byte-order mark), opening a stream,
// and the two-pass read of a card with stops, resumption and card ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "block/block.h"
#include "host/vcfhost.h"
#include "input/input_stream.h"
#include "parse/parse.h"
#include "test_support.h"
#include "tests/support/attached_block.h"
#include "vcfilter.h"

namespace {

using vcftest::AttachedBlock;

// Label identifiers of the properties used below.
constexpr std::int32_t kFnLabel = 79393;
// The identifiers are written out as plain numbers here, so a label that changes its identifier in
// the filter makes these tests fail instead of passing along with it.
constexpr std::int32_t kNoteLabel = 79400;
constexpr std::int32_t kTitleLabel = 79407;
constexpr std::int32_t kTelLabel = 79406;

// ---- Tokenizer -----------------------------------------------------------------

struct TokenStep {
  // The caller chooses the state, not the tokenizer: 0 reads a group or property name, 1 a
  // parameter name, 2 a parameter value. State 3 stands after the colon and reads nothing: the
  // token comes back empty with code 4, and the value's first character is still there to be read.
  std::int32_t state;  // parse state set before the call
  std::string text;
  // The code tells which delimiter ended the token, as the cases below show: 0 for a dot, 1 for a
  // semicolon, 2 for an equals sign, 3 for the colon, 4 for the end of the line and 5 for the end
  // of the input.
  int code;
  // The start is the position of the first character examined, even when that character is
  // dropped. In "TEL ; TYPE = HOME : x" the blank after the semicolon is at 5 and the T at 6, and
  // the start of TYPE is 5.
  int start;  // expected tokenStart
};

struct TokenCase {
  // This becomes part of the test's name, so it may hold only letters, digits and underscores and
  // must differ from the other names of the same suite.
  const char *name;
  std::string input;
  std::vector<TokenStep> steps;
  int next;  // what NextChar yields after the last token, -1 unchecked
};
// GoogleTest finds this overload through the type's namespace and shows the case by its name in
// messages; without it the structure would be printed as raw bytes.
void PrintTo(const TokenCase &c, std::ostream *os) { *os << c.name; }

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

// Each case is one stream read token by token: the steps share the block, so a token that consumes
// one character too many or too few also spoils the start and the text of the next step.
TEST_P(TokenizerTest, CutsTheLineAtTheDelimitersOfEachState) {
  const TokenCase &c = GetParam();
  AttachedBlock a(c.input);
  PrepareBlock(a.b(), a.in());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const TokenStep &s = c.steps[i];
    SCOPED_TRACE("token " + std::to_string(i));
    a.b()->save.parseState = s.state;
    char text[kTextSize];
    // The fill makes a missing terminator visible. The search for the zero byte below is an ASSERT
    // and comes before the text is used as a string, so a text without an end is never read past
    // the buffer.
    std::memset(text, '#', sizeof text);
    const std::int16_t code = NextToken(text, kTextSize, a.b());
    EXPECT_EQ(code, s.code);
    ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr) << "text not terminated";
    EXPECT_EQ(std::string(text), s.text);
    EXPECT_EQ(a.b()->save.tokenStart, s.start);
    EXPECT_EQ(a.b()->save.parseState, s.state) << "the tokenizer leaves the state alone";
  }
  if (c.next >= 0) {
    // The start value 0 is expected by no case, so a NextChar that stores nothing fails the
    // comparison. At the end of the input the expected value is 0xFF, the byte that stands for the
    // end.
    std::uint8_t out = 0;
    NextChar(&out, a.b());
    EXPECT_EQ(out, c.next) << "reading goes on right after the last delimiter";
  }
}

// A name of 300 letters that runs through the alphabet over and over, longer than the text buffer.
// Because neighbouring letters differ, a cut one place off shows: the last letter kept, at index
// 254, is U, since 254 % 26 is 20.
std::string LongName() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// The starts can be checked by counting. In "A.B.TEL;HOME:x" the names begin at 0, 2 and 4, HOME
// at 8 and the value at 13. A fold takes up positions without adding text: in "TEL;TY\r\n
// PE=HOME:x" the name TYPE starts at 4 and HOME only at 12. In the long-name case the dropped
// letters still count, so the semicolon is at 300 and TYPE starts at 301.
INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizerTest,
    ::testing::Values(
        TokenCase{
            "GroupsNameBareParameter",
            "A.B.TEL;HOME:x\r\n",
            {{0, "A", 0, 0}, {0, "B", 0, 2}, {0, "TEL", 1, 4}, {1, "HOME", 3, 8}, {3, "", 4, 13}},
            'x'},
        TokenCase{"NamedParameter",
                  "TEL;TYPE=WORK:x",
                  {{0, "TEL", 1, 0}, {1, "TYPE", 2, 4}, {2, "WORK", 3, 9}, {3, "", 4, 14}},
                  'x'},
        TokenCase{"EqualsIsPartOfAName", "NOTE=a:b", {{0, "NOTE=a", 3, 0}, {3, "", 4, 7}}, 'b'},
        TokenCase{"DotIsPartOfAParameterName", "a.b=c:v", {{1, "a.b", 2, 0}, {2, "c", 3, 4}}, 'v'},
        TokenCase{"DotAndEqualsArePartOfAParameterValue", "x.y=z:v", {{2, "x.y=z", 3, 0}}, 'v'},
        TokenCase{"BlanksInsideTokensDropped",
                  "TEL ; TYPE = HOME : x",
                  {{0, "TEL", 1, 0}, {1, "TYPE", 2, 5}, {2, "HOME", 3, 12}, {3, "", 4, 19}},
                  ' '},
        TokenCase{"TabsInsideTokensDropped", "F N\t:x", {{0, "FN", 3, 0}}, 'x'},
        TokenCase{"LongNameKeepsItsFirst255",
                  LongName() + ";TYPE=HOME:v",
                  {{0, LongName().substr(0, 255), 1, 0}, {1, "TYPE", 2, 301}, {2, "HOME", 3, 306}},
                  'v'},
        TokenCase{"LineWithoutColon",
                  "WORD\r\nFN:x",
                  {{0, "WORD", 4, 0}, {0, "FN", 3, 6}},  // the held F is where it starts
                  'x'},
        TokenCase{"CrAloneEndsTheLine", "WORD\rFN:x", {{0, "WORD", 4, 0}, {0, "FN", 3, 5}}, 'x'},
        TokenCase{"BareParameterEndsTheLine",
                  "X;BARE\r\nN:y",
                  {{0, "X", 1, 0}, {1, "BARE", 4, 2}, {0, "N", 3, 8}},
                  'y'},
        TokenCase{"EmptyLinesAndBlanksBeforeAName",
                  "\r\n\r\n \t FN:x",
                  {{0, "FN", 3, 0}},  // the first character examined is a break
                  'x'},
        TokenCase{"FoldedHeader",
                  "TEL;TY\r\n PE=HOME:x",
                  {{0, "TEL", 1, 0}, {1, "TYPE", 2, 4}, {2, "HOME", 3, 12}, {3, "", 4, 17}},
                  'x'},
        TokenCase{"EndOfInputInsideAHeader",
                  "FN;TYPE=HO",
                  {{0, "FN", 1, 0}, {1, "TYPE", 2, 3}, {2, "HO", 5, 8}},
                  0xFF},
        TokenCase{"FfInAHeaderIsTheEnd",
                  "F\xFF"
                  "N:x",
                  {{0, "F", 5, 0}},
                  'N'},
        TokenCase{"EmptyInput", "", {{0, "", 5, 0}}, 0xFF}),
    [](const ::testing::TestParamInfo<TokenCase> &p) { return p.param.name; });

TEST(TokenizerLimitsTest, TextIsCutToTheCallersSizeAndTheDelimiterStillConsumed) {
  AttachedBlock a("ABCDEFGHIJ:x");
  PrepareBlock(a.b(), a.in());
  char text[kTextSize];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(NextToken(text, 8, a.b()), kTokColon);
  EXPECT_STREQ(text, "ABCDEFG");
  EXPECT_EQ(text[8], '#') << "nothing written beyond the size";
  std::uint8_t out = 0;
  NextChar(&out, a.b());
  EXPECT_EQ(out, 'x');
}

// Callers depend on this: once the end has been met the text keeps what it held before, which is
// why SkipNestedCard and SkipAgentCard empty their text ahead of NextToken. Otherwise an old
// "begin" or "end" could be taken for a new token.
TEST(TokenizerLimitsTest, AfterTheEndOfInputIsMetNothingIsReadOrWritten) {
  AttachedBlock a("FN:x\r\n");
  PrepareBlock(a.b(), a.in());
  a.b()->work.atEof = 1;
  char text[kTextSize] = "untouched";
  EXPECT_EQ(NextToken(text, kTextSize, a.b()), kTokEndOfInput);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(a.io.calls(), 0);
}

// ---- The first line ------------------------------------------------------------

struct StartCase {
  const char *name;
  std::string input;
  int result;  // of VwStreamOpen
  // To know that the line is over, the reader must look at the character after the break, since a
  // blank there would continue the line. That character stays held, so the first property still
  // begins with its own first letter.
  int held;    // the character held afterwards when accepted, -1 unchecked
};
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class CardStartTest : public ::testing::TestWithParam<StartCase> {};

// Opening is tested through the exported call, so the cases cover the type check, the preparation
// of the block and the check of the first line together.
TEST_P(CardStartTest, OpensOnlyATextThatBeginsWithBeginVcard) {
  const StartCase &c = GetParam();
  AttachedBlock a(c.input);
  EXPECT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a.handle), c.result);
  if (c.result == 0 && c.held >= 0) {
    EXPECT_EQ(a.b()->save.pushbackPending, 1);
    EXPECT_EQ(a.b()->save.pushbackChar, c.held);
  }
  // This holds for refused texts too: whatever states the check went through, the next token is
  // read as a name.
  EXPECT_EQ(a.b()->save.parseState, 0);
}

const std::string kBom = "\xEF\xBB\xBF";

// Several results follow from the tokenizer. Blanks inside a token are dropped, so "V CARD" is
// accepted, and empty lines before a token are passed over, so the word may stand on the line
// after "BEGIN:". An equals sign belongs to a name, so "BEGIN=VCARD" is one long name. The word
// must be ended by a line break: a CR as the very last byte is enough, with the end byte 0xFF then
// held, while a text that stops right after the word is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, CardStartTest,
    ::testing::Values(
        StartCase{"Plain", "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n", 0, 'F'},
        StartCase{"AnyCase", "Begin:vCard\nFN:x\n", 0, 'F'},
        StartCase{"LeadingEmptyLinesAndBlanks", "\r\n\r\nbegin : VCard\r\nFN:x\r\n", 0, 'F'},
        StartCase{"VcardOnTheNextLine", "BEGIN:\r\nVCARD\r\nFN:x\r\n", 0, 'F'},
        StartCase{"BlankInsideTheWord", "BEGIN:V CARD\r\nFN:x\r\n", 0, 'F'},
        StartCase{"CrAtTheEnd", "BEGIN:VCARD\r", 0, 0xFF},
        StartCase{"NoLineBreak", "BEGIN:VCARD", VW_NOT_A_VCARD, -1},
        StartCase{"ParameterOnBegin", "BEGIN;X:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"GroupOnBegin", "A.BEGIN:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"EqualsInsteadOfColon", "BEGIN=VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"ParameterAfterVcard", "BEGIN:VCARD;X\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"ColonAfterVcard", "BEGIN:VCARD:X\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"OtherWord", "BEGIN:VCALENDAR\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"LongerWord", "BEGINS:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"OtherFirstLine", "FN:x\r\nBEGIN:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"Empty", "", VW_NOT_A_VCARD, -1},
        // A UTF-8 byte-order mark is passed over at the very start only.
        StartCase{"ByteOrderMark", kBom + "BEGIN:VCARD\r\nFN:x\r\n", 0, 'F'},
        StartCase{"ByteOrderMarkThenEmptyLine", kBom + "\r\nBEGIN:VCARD\r\nFN:x\r\n", 0, 'F'},
        StartCase{"ByteOrderMarkAfterEmptyLine", "\r\n" + kBom + "BEGIN:VCARD\r\n", VW_NOT_A_VCARD,
                  -1},
        StartCase{"ByteOrderMarkAfterBlank", " " + kBom + "BEGIN:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"TwoByteOrderMarks", kBom + kBom + "BEGIN:VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"ByteOrderMarkInsideTheLine", "BEGIN:" + kBom + "VCARD\r\n", VW_NOT_A_VCARD, -1},
        StartCase{"PartialMarkTwoBytes",
                  "\xEF\xBB"
                  "BEGIN:VCARD\r\n",
                  VW_NOT_A_VCARD, -1},
        StartCase{"PartialMarkOneByte",
                  "\xEF"
                  "BEGIN:VCARD\r\n",
                  VW_NOT_A_VCARD, -1},
        StartCase{"OnlyAPartialMark", "\xEF\xBB", VW_NOT_A_VCARD, -1},
        StartCase{"OnlyAMark", kBom, VW_NOT_A_VCARD, -1}),
    [](const ::testing::TestParamInfo<StartCase> &p) { return p.param.name; });

// The check itself answers -1, while VwStreamOpen reports the same refusal as VW_NOT_A_VCARD. The
// state 2 set here is one that the check has to replace in order to read a name, so finding 2
// again shows that it is put back on success and on refusal alike.
TEST(CardStartCheckTest, ReportsMinusOneAndPutsTheParseStateBack) {
  for (const char *text : {"BEGIN:VCARD\r\nFN:x\r\n", "BEGIN;VCARD\r\n"}) {
    AttachedBlock a(text);
    PrepareBlock(a.b(), a.in());
    a.b()->save.parseState = 2;
    // The sixth character tells the two texts apart: a colon in the good one, a semicolon in the
    // other.
    const bool good = text[5] == ':';
    EXPECT_EQ(CheckCardStart(a.b()), good ? 0 : -1) << text;
    EXPECT_EQ(a.b()->save.parseState, 2);
  }
}

// Reading the X first moves the reader to position 1, so the check meets the mark as the next
// bytes but not at the start of the input. The second block holds the same text without the X and
// is accepted, which shows that the position alone decides.
TEST(CardStartCheckTest, ByteOrderMarkCountsOnlyAtPositionZero) {
  AttachedBlock a("X" + kBom + "BEGIN:VCARD\r\nFN:x\r\n");
  PrepareBlock(a.b(), a.in());
  ASSERT_EQ(ReadChar(a.in()), 'X');
  EXPECT_EQ(CheckCardStart(a.b()), -1) << "a mark at position 1 was passed over";

  AttachedBlock b(kBom + "BEGIN:VCARD\r\nFN:x\r\n");
  PrepareBlock(b.b(), b.in());
  EXPECT_EQ(CheckCardStart(b.b()), 0);
}

TEST(CardStartCheckTest, AfterAByteOrderMarkTheNextLineStartsThreeBytesLater) {
  AttachedBlock plain("BEGIN:VCARD\r\nFN:x\r\n");
  AttachedBlock marked(kBom + "BEGIN:VCARD\r\nFN:x\r\n");
  ASSERT_EQ(VwStreamOpen(plain.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, plain.handle), 0);
  ASSERT_EQ(VwStreamOpen(marked.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, marked.handle), 0);
  // The first line takes 11 characters and its break 2, so F is at position 13; it has been read
  // and is held, which leaves the reader at 14. The mark adds its three bytes: positions count
  // from the start of the input, not from the BEGIN.
  EXPECT_EQ(TellInput(plain.in()), 14u);
  EXPECT_EQ(TellInput(marked.in()), 17u);
}

// ---- Opening a stream ----------------------------------------------------------

struct TypeCase {
  std::int32_t fileType;
  int result;
};
void PrintTo(const TypeCase &c, std::ostream *os) { *os << "type " << c.fileType; }

class StreamOpenTypeTest : public ::testing::TestWithParam<TypeCase> {};

// 1141 is 0x0475. The values with other upper halves, 0x10475 and 0xFFFF0475, are accepted, while
// 1141 + 0x8000 changes bit 15, which is still in the lower half, and is refused.
TEST_P(StreamOpenTypeTest, AcceptsOnlyTypeNumber1141ByItsLow16Bits) {
  const TypeCase c = GetParam();
  AttachedBlock a("BEGIN:VCARD\r\nFN:x\r\n");
  auto *bytes = reinterpret_cast<unsigned char *>(a.handle);
  // A pattern that changes from byte to byte, so that clearing the area, filling it with one value
  // or moving it all show up in the comparison with the copy.
  for (std::size_t i = 0; i < kSaveAreaSize; ++i) bytes[i] = static_cast<unsigned char>(i + 3);
  const std::vector<unsigned char> before(bytes, bytes + kSaveAreaSize);
  // The buffer is larger than what is filled in: two four-byte numbers and "vCard" with its
  // terminator make 14 bytes. The rest must keep the fill, which shows that nothing is written
  // behind the name.
  alignas(8) unsigned char info[64];
  std::memset(info, 0xA5, sizeof info);

  EXPECT_EQ(
      VwStreamOpen(a.inputHandle, c.fileType, 0, reinterpret_cast<VwFileInfo *>(info), a.handle),
      c.result);
  // A refused type must leave no mark at all: no file information, no change in the save area and
  // no read from the input. The type is therefore checked before the block is prepared.
  if (c.result == VW_FAILURE) {
    for (unsigned char byte : info) ASSERT_EQ(byte, 0xA5) << "file information written";
    EXPECT_EQ(std::memcmp(bytes, before.data(), kSaveAreaSize), 0) << "block touched";
    EXPECT_EQ(a.io.calls(), 0) << "input read";
    return;
  }
  std::int32_t format = 0;
  std::int32_t second = 0;
  std::memcpy(&format, info, 4);
  std::memcpy(&second, info + 4, 4);
  EXPECT_EQ(format, 120);
  EXPECT_EQ(second, 0x30100);
  EXPECT_EQ(std::memcmp(info + 8, "vCard", 6), 0);
  for (std::size_t i = 14; i < sizeof info; ++i) {
    ASSERT_EQ(info[i], 0xA5) << "byte " << i << " of the file information written";
  }
}

INSTANTIATE_TEST_SUITE_P(Types, StreamOpenTypeTest,
                         ::testing::Values(TypeCase{1141, 0}, TypeCase{1141 | 0x10000, 0},
                                           TypeCase{static_cast<std::int32_t>(0xFFFF0475u), 0},
                                           TypeCase{1140, -1}, TypeCase{1142, -1}, TypeCase{0, -1},
                                           TypeCase{-1, -1}, TypeCase{0x10000, -1},
                                           TypeCase{1141 + 0x8000, -1}),
                         [](const ::testing::TestParamInfo<TypeCase> &p) {
                           // The number is taken as unsigned because a minus sign is not allowed
                           // in a test name: -1 becomes "type4294967295".
                           return "type" +
                                  std::to_string(static_cast<std::uint32_t>(p.param.fileType));
                         });

// Unlike a wrong file type, a wrong first line is found only after the file information has been
// written, so a host gets the information together with the refusal.
TEST(StreamOpenTest, FileInformationIsFilledAlsoForATextThatIsNoCard) {
  AttachedBlock a("FN:x\r\n");
  VwFileInfo info{};
  EXPECT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, &info, a.handle), VW_NOT_A_VCARD);
  EXPECT_EQ(info.formatCode, 120);
  EXPECT_EQ(info.secondValue, 0x30100);
  EXPECT_STREQ(info.typeName, "vCard");
}

// Only the address matters: it puts a value that is not null into a routine slot, so that a change
// to the host area during opening can be seen.
void VW_CALL SomeHostRoutine(void) {}

// The host sets its routines and user values before it opens the stream, so opening must clear
// everything else in the block and leave those alone.
TEST(StreamOpenTest, PreparesTheBlockAndKeepsTheHostArea) {
  AttachedBlock a("BEGIN:VCARD\r\nFN:x\r\n");
  VwSetSoRtn(VW_SO_BREAK, SomeHostRoutine, a.handle);
  VwSetUser(11, 22, a.handle);
  const HostArea host = a.b()->host;
  // The fill covers just the part that opening is expected to clear. The copy of the host area is
  // taken before it and compared at the end, so a clearing that runs too far is caught there.
  std::memset(static_cast<void *>(a.b()), 0x5A, kClearedSize);  // stale state of a former use

  ASSERT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a.handle), 0);
  const SaveArea &s = a.b()->save;
  const WorkArea &w = a.b()->work;
  EXPECT_EQ(w.input, a.in());
  // Zeroing alone does not give the right start for these fields: 0 is a valid position, so "not
  // present" has to be -1, and the summary leaves out a value on that ground.
  for (Position p : {s.fnPos, s.nPos, s.titlePos, s.orgPos, s.intlLabelPos, s.domLabelPos,
                     s.intlAdrPos, s.domAdrPos, s.paramStart, s.valueStart}) {
    EXPECT_EQ(p, -1);
  }
  for (int i = 0; i < kIndexEntries; ++i) {
    EXPECT_EQ(s.telPos[i], -1);
    EXPECT_EQ(s.emailPos[i], -1);
    EXPECT_EQ(s.urlPos[i], -1);
    EXPECT_EQ(s.telEncoding[i], 0);
    EXPECT_EQ(s.telTypes[i].flag[kTypeHome], 0);
  }
  EXPECT_EQ(s.savedPos, 0);
  EXPECT_EQ(s.outputPass, 0);
  EXPECT_EQ(s.passCount, 0);
  EXPECT_EQ(s.fnEncoding, 0);
  EXPECT_EQ(w.atEof, 0);
  EXPECT_EQ(w.cardDone, 0);
  EXPECT_EQ(w.stopRequested, 0);
  EXPECT_EQ(w.styleCount, 0);
  EXPECT_EQ(w.encoding, 0);
  EXPECT_EQ(w.propName[0], '\0');
  // One byte at the start of one reserve and the last byte of the other: a clearing that covers
  // only the named fields would leave the fill 0x5A in them.
  EXPECT_EQ(a.b()->workUnused[0], 0) << "the whole working area is cleared";
  EXPECT_EQ(a.b()->saveUnused[sizeof a.b()->saveUnused - 1], 0);
  EXPECT_EQ(std::memcmp(&a.b()->host, &host, sizeof host), 0) << "host area changed";
}

// ---- Reading a card ------------------------------------------------------------

// A host that records every output call (as the reference host's events, so
// that the trace is formatted the same way) and answers OutBreak as a test
// wants: `answer(kind, label)` gets the label identifier of the paragraph
// that the break ends (0 when it had none).
struct MiniHost {
  std::vector<vcfhost::Event> events;
  std::function<std::int32_t(std::int32_t kind, std::int32_t label)> answer;
  // Holds the first string identifier since the last break. A property's label comes before its
  // type words, so the label is what remains here.
  std::int32_t paragraphLabel = 0;
  int contexts = 0;

  // The user value that the filter passes back on every call is the address of the MiniHost, as
  // the Session constructor sets it.
  static MiniHost *From(VwUser u) { return reinterpret_cast<MiniHost *>(u); }
  // The last parameter gives the place of the structure among the call's arguments: 0 for a tab
  // stop or an object, 2 for a style, whose two numbers come first, and -1 when the call has no
  // structure.
  void Record(int slot, std::vector<std::int32_t> args, std::vector<std::int32_t> record = {},
              int recordArg = -1) {
    vcfhost::Event e;
    e.out.slot = slot;
    e.out.args = std::move(args);
    e.out.record = std::move(record);
    e.out.recordArg = recordArg;
    events.push_back(std::move(e));
  }
  template <typename T>
  static std::vector<std::int32_t> Words(const T *r) {
    // The structure is copied word by word into the event, since the filter's own copy need not
    // outlive the call. Its size must be a multiple of four, or the copy would be longer than the
    // vector.
    std::vector<std::int32_t> w(sizeof(T) / 4);
    std::memcpy(w.data(), r, sizeof(T));
    return w;
  }
  std::string Trace() const { return vcfhost::FormatTrace(events, false); }
};

std::int32_t VW_CALL MhChar(std::int32_t ch, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_CHAR, {ch});
  return 0;
}
std::int32_t VW_CALL MhSpecial(std::int32_t code, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_SPECIAL, {code});
  return 0;
}
std::int32_t VW_CALL MhHeight(std::int32_t h, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_CHARHEIGHT, {h});
  return 0;
}
std::int32_t VW_CALL MhTab(const VwTabStop *t, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_TABSTOP, {}, MiniHost::Words(t), 0);
  return 0;
}
// The break is recorded before the answer is formed, so a break that stops the filter is still in
// the trace. The label is taken and reset first, so it cannot carry over into the next paragraph
// even if no answer function is set.
std::int32_t VW_CALL MhBreak(std::int32_t kind, std::int32_t zero, VwUser u, VwUser) {
  MiniHost *h = MiniHost::From(u);
  h->Record(VW_SO_BREAK, {kind, zero});
  const std::int32_t label = h->paragraphLabel;
  h->paragraphLabel = 0;
  return h->answer ? h->answer(kind, label) : 0;
}
std::int32_t VW_CALL MhSection(std::int32_t a, std::int32_t b, std::int32_t c, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_SECTIONSTART, {a, b, c});
  return 0;
}
std::int32_t VW_CALL MhFailure(std::int32_t z, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_REPORTFAILURE, {z});
  return -1;
}
std::int32_t VW_CALL MhObject(const VwEmbeddedObject *o, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_EMBEDDEDOBJECT, {}, MiniHost::Words(o), 0);
  return 0;
}
std::int32_t VW_CALL MhStyleBegin(std::int32_t m, std::int32_t id, const VwStyleRecord *r, VwUser u,
                                  VwUser) {
  MiniHost::From(u)->Record(VW_SO_STYLEBEGIN, {m, id}, MiniHost::Words(r), 2);
  return 0;
}
std::int32_t VW_CALL MhStyleEnd(std::int32_t m, std::int32_t id, VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_STYLEEND, {m, id});
  return 0;
}
// Each request gets a new number, counted from 1, so two objects of one session can be told apart.
std::int32_t VW_CALL MhContext(std::int32_t *ctx, VwUser u, VwUser) {
  MiniHost *h = MiniHost::From(u);
  h->Record(VW_SO_GETOBJECTCONTEXT, {});
  *ctx = ++h->contexts;
  return 0;
}
std::int32_t VW_CALL MhString(std::int32_t id, VwUser u, VwUser) {
  MiniHost *h = MiniHost::From(u);
  h->Record(VW_SO_STRINGBYID, {id});
  // Only the first string of a paragraph counts as its label; the type words that follow also
  // arrive here and are recorded, but do not replace it.
  if (h->paragraphLabel == 0) h->paragraphLabel = id;
  return 0;
}
std::int32_t VW_CALL MhCommand(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c,
                               VwUser u, VwUser) {
  MiniHost::From(u)->Record(VW_SO_COMMAND, {code, a, b, c});
  return 0;
}

// One stream over a card text, driven step by step.
class Session {
 public:
  explicit Session(std::string text) : a_(std::move(text)) {
    // The casts bring routines of different shapes to one type, so the compiler no longer checks
    // them: each routine's parameters must agree with the call that its slot stands for.
    const std::pair<int, VwRoutine> slots[] = {
        {VW_SO_CHAR, reinterpret_cast<VwRoutine>(&MhChar)},
        {VW_SO_SPECIAL, reinterpret_cast<VwRoutine>(&MhSpecial)},
        {VW_SO_CHARHEIGHT, reinterpret_cast<VwRoutine>(&MhHeight)},
        {VW_SO_TABSTOP, reinterpret_cast<VwRoutine>(&MhTab)},
        {VW_SO_BREAK, reinterpret_cast<VwRoutine>(&MhBreak)},
        {VW_SO_SECTIONSTART, reinterpret_cast<VwRoutine>(&MhSection)},
        {VW_SO_REPORTFAILURE, reinterpret_cast<VwRoutine>(&MhFailure)},
        {VW_SO_EMBEDDEDOBJECT, reinterpret_cast<VwRoutine>(&MhObject)},
        {VW_SO_STYLEBEGIN, reinterpret_cast<VwRoutine>(&MhStyleBegin)},
        {VW_SO_STYLEEND, reinterpret_cast<VwRoutine>(&MhStyleEnd)},
        {VW_SO_GETOBJECTCONTEXT, reinterpret_cast<VwRoutine>(&MhContext)},
        {VW_SO_STRINGBYID, reinterpret_cast<VwRoutine>(&MhString)},
        {VW_SO_COMMAND, reinterpret_cast<VwRoutine>(&MhCommand)},
    };
    for (const auto &s : slots) VwSetSoRtn(s.first, s.second, a_.handle);
    // The filter keeps this address for as long as the stream is used, so a Session has to stay
    // where it was built. Routines and user values are set before the stream is opened, which
    // keeps them.
    const VwUser self = reinterpret_cast<VwUser>(&host);
    VwSetUser(self, self, a_.handle);
    opened = VwStreamOpen(a_.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a_.handle);
  }

  // VwStreamSection and VwStreamTell, as the host starts every card.
  void StartCard() {
    // Needed before the first read of every card, the second one included: the section call comes
    // first, and the tell then keeps the place from which the card is read.
    VwStreamSection(nullptr, a_.handle);
    VwStreamTell(nullptr, a_.handle);
  }
  // One VwStreamRead; the trace of what it produced.
  std::string Read() {
    // Events pile up over the whole session; remembering their number beforehand limits the
    // returned trace to this one read, so the traces of two reads can be compared or joined.
    const std::size_t from = host.events.size();
    EXPECT_EQ(VwStreamRead(nullptr, a_.handle), 0);
    return vcfhost::FormatTrace(
        std::vector<vcfhost::Event>(host.events.begin() + static_cast<std::ptrdiff_t>(from),
                                    host.events.end()),
        false);
  }
  // Keeps the resumable point after a read returned early.
  std::vector<unsigned char> Keep() {
    // The tell must come before the copy. It has no other place for the position than the block,
    // so a copy taken first would carry an older one.
    EXPECT_EQ(VwStreamTell(nullptr, a_.handle), 0);
    std::vector<unsigned char> copy(kSaveAreaSize);
    VwGetData(copy.data(), a_.handle);
    return copy;
  }
  // Returns to a kept point.
  void Restore(const std::vector<unsigned char> &copy) {
    // The reverse order of Keep: the seek is given no position and works from the block, so the
    // kept save area must be back in place before it.
    VwSetData(copy.data(), a_.handle);
    EXPECT_EQ(VwStreamSeek(nullptr, a_.handle), 0);
  }

  ProcBlock *b() { return a_.b(); }
  InputBlock *in() { return a_.in(); }

  MiniHost host;
  int opened = -99;

 private:
  AttachedBlock a_;
};

// What a stretch of trace shows: its paragraphs (each ended by OutBreak),
// with the first label and the characters of each.
struct Paragraph {
  std::int32_t label = 0;
  std::string text;
  int breakKind = 0;
};

// Reads the trace back line by line. "OutChar %d" does not match a line for another call whose
// name merely begins with OutChar, because no number follows at that point. Lines of other kinds,
// such as tabs and line ends, are passed over, so a paragraph's text holds characters only. The
// break that ends the document becomes a paragraph of its own, without label or text.
std::vector<Paragraph> Paragraphs(const std::string &trace) {
  std::vector<Paragraph> out;
  Paragraph p;
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    int v = 0;
    int k = 0;
    if (std::sscanf(line.c_str(), "OutChar %d", &v) == 1) {
      p.text += static_cast<char>(v);
    } else if (std::sscanf(line.c_str(), "OutStringById %d", &v) == 1) {
      if (p.label == 0) p.label = v;
    } else if (std::sscanf(line.c_str(), "OutBreak %d %d", &k, &v) == 2) {
      p.breakKind = k;
      out.push_back(p);
      p = Paragraph{};
    }
  }
  // Characters or a label after the last break are kept as a paragraph of kind 0, so output that
  // was cut off is seen rather than lost.
  if (!p.text.empty() || p.label != 0) out.push_back(p);  // unfinished: breakKind 0
  return out;
}

// The labelled paragraphs (the output pass) as "label:text" items.
std::vector<std::string> Rendered(const std::string &trace) {
  std::vector<std::string> out;
  for (const Paragraph &p : Paragraphs(trace)) {
    if (p.label != 0) out.push_back(std::to_string(p.label) + ":" + p.text);
  }
  return out;
}

// The text of the summary: the paragraphs before the first labelled one.
std::string SummaryText(const std::string &trace) {
  std::string s;
  for (const Paragraph &p : Paragraphs(trace)) {
    if (p.label != 0) break;
    s += p.text;
  }
  return s;
}

// Leaves out the unfinished paragraph, whose kind is 0, so the last element is the last break that
// was really sent.
std::vector<int> BreakKinds(const std::string &trace) {
  std::vector<int> kinds;
  for (const Paragraph &p : Paragraphs(trace)) {
    if (p.breakKind != 0) kinds.push_back(p.breakKind);
  }
  return kinds;
}

int Count(const std::vector<int> &v, int x) {
  return static_cast<int>(std::count(v.begin(), v.end(), x));
}

std::string Item(std::int32_t label, const std::string &text) {
  return std::to_string(label) + ":" + text;
}

const std::string kThreeProperties =
    "BEGIN:VCARD\r\nFN:Ann Smith\r\nTITLE:Boss\r\nNOTE:hello\r\nEND:VCARD\r\n";

// One read call does both passes. The summary text is "Ann SmithBoss" because name and title are
// separate paragraphs whose texts are joined here without a gap; the note is not part of the
// summary and appears only among the rendered properties.
TEST(CardReadTest, OneReadMakesTheSummaryRendersEveryPropertyAndEndsTheDocument) {
  Session s(kThreeProperties);
  ASSERT_EQ(s.opened, 0);
  s.StartCard();
  const std::string t = s.Read();
  EXPECT_EQ(Rendered(t),
            (std::vector<std::string>{Item(kFnLabel, "Ann Smith"), Item(kTitleLabel, "Boss"),
                                      Item(kNoteLabel, "hello")}));
  EXPECT_EQ(SummaryText(t), "Ann SmithBoss");
  const std::vector<int> kinds = BreakKinds(t);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), VW_BREAK_DOCUMENT);
  EXPECT_EQ(Count(kinds, VW_BREAK_DOCUMENT), 1);
  EXPECT_EQ(Count(kinds, VW_BREAK_CARD), 0);
  // "OutBreak 2 0" with its line feed is 13 characters, and 2 is the kind that ends a document.
  EXPECT_EQ(t.substr(t.size() - 13), "OutBreak 2 0\n") << "the end of the document comes last";

  // Read again: the card is done, only the end of the document again.
  EXPECT_EQ(s.Read(), "OutBreak 2 0\n");
  EXPECT_EQ(s.Read(), "OutBreak 2 0\n");
}

// The second text also lacks the last line break, so its note is ended by the end of the input
// itself. Both must give the same paragraphs and one single end of the document.
TEST(CardReadTest, CardWithoutEndIsReadToTheEndOfTheInput) {
  for (const char *text :
       {"BEGIN:VCARD\r\nFN:Ann\r\nNOTE:last\r\n", "BEGIN:VCARD\r\nFN:Ann\r\nNOTE:last"}) {
    Session s(text);
    ASSERT_EQ(s.opened, 0);
    s.StartCard();
    const std::string t = s.Read();
    EXPECT_EQ(Rendered(t),
              (std::vector<std::string>{Item(kFnLabel, "Ann"), Item(kNoteLabel, "last")}));
    EXPECT_EQ(BreakKinds(t).back(), VW_BREAK_DOCUMENT);
    EXPECT_EQ(Count(BreakKinds(t), VW_BREAK_DOCUMENT), 1);
  }
}

// The search for the next card moves the reader back to the B of the BEGIN it has found before it
// sends the break. The host can therefore start the second card from there, and that card gets a
// summary and an output pass of its own.
TEST(CardReadTest, TwoCardsEndTheFirstWithANextCardBreakAndReadTheSecondWhole) {
  Session s(
      "BEGIN:VCARD\r\nFN:One\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nFN:Two\r\nNOTE:second\r\nEND:VCARD\r\n");
  ASSERT_EQ(s.opened, 0);
  s.StartCard();
  const std::string first = s.Read();
  EXPECT_EQ(Rendered(first), (std::vector<std::string>{Item(kFnLabel, "One")}));
  EXPECT_EQ(BreakKinds(first).back(), VW_BREAK_CARD);
  EXPECT_EQ(Count(BreakKinds(first), VW_BREAK_DOCUMENT), 0);
  EXPECT_EQ(Count(BreakKinds(first), VW_BREAK_CARD), 1);

  s.StartCard();
  const std::string second = s.Read();
  EXPECT_EQ(SummaryText(second), "Two");
  EXPECT_EQ(Rendered(second),
            (std::vector<std::string>{Item(kFnLabel, "Two"), Item(kNoteLabel, "second")}));
  EXPECT_EQ(BreakKinds(second).back(), VW_BREAK_DOCUMENT);
  EXPECT_EQ(Count(BreakKinds(second), VW_BREAK_CARD), 0);
}

// Answers 1 to the break that ends the paragraph of `label`.
std::function<std::int32_t(std::int32_t, std::int32_t)> StopAfter(std::int32_t label,
                                                                  std::int32_t value = 1) {
  // The summary's paragraphs for name and title carry no label, so this function stops at the
  // property in the output pass and not at the same value in the summary. Breaks of other kinds
  // are answered with 0.
  return [label, value](std::int32_t kind, std::int32_t l) {
    return kind == VW_BREAK_PARAGRAPH && l == label ? value : 0;
  };
}

// Both ways of going on must give the same rest: reading on at once, and returning to a kept point
// after the block has been used for something else.
TEST(CardStopTest, StopAfterTheSecondPropertyResumesWithTheThird) {
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "kept point restored" : "read on directly");
    Session s(kThreeProperties);
    ASSERT_EQ(s.opened, 0);
    s.host.answer = StopAfter(kTitleLabel);
    s.StartCard();
    const std::string first = s.Read();
    EXPECT_EQ(Rendered(first),
              (std::vector<std::string>{Item(kFnLabel, "Ann Smith"), Item(kTitleLabel, "Boss")}));
    EXPECT_EQ(first.substr(first.size() - 13), "OutBreak 1 0\n") << "returns at the break";
    s.host.answer = nullptr;
    if (restore) {
      const std::vector<unsigned char> kept = s.Keep();
      // The host reads elsewhere meanwhile.
      SeekInput(s.in(), 0);
      // Parse state and held character are spoiled along with the position. If one of them were
      // not part of the kept area, the third property would be read with a false first character
      // or in the wrong state.
      s.b()->save.parseState = 2;
      s.b()->save.pushbackPending = 1;
      s.b()->save.pushbackChar = 'Z';
      s.Restore(kept);
    }
    const std::string second = s.Read();
    EXPECT_EQ(Rendered(second), (std::vector<std::string>{Item(kNoteLabel, "hello")}));
    EXPECT_EQ(SummaryText(second), "") << "nothing before the third property";
    EXPECT_EQ(BreakKinds(second), (std::vector<int>{VW_BREAK_PARAGRAPH, VW_BREAK_DOCUMENT}));
  }
}

struct AnswerCase {
  std::int32_t answer;
  bool stops;
};
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << "answer " << c.answer; }

class BreakAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The values test the width of the comparison: 0x10001 has a lower half of 1 and stops, 0x10000
// has a lower half of 0 and does not, and 257 is 0x0101, which would stop the filter if only the
// lowest byte were compared.
TEST_P(BreakAnswerTest, OnlyALow16BitOneToAParagraphBreakStops) {
  const AnswerCase c = GetParam();
  Session s(kThreeProperties);
  ASSERT_EQ(s.opened, 0);
  s.host.answer = StopAfter(kFnLabel, c.answer);
  s.StartCard();
  const std::string t = s.Read();
  // A stop is visible as one rendered property and no end of the document; without a stop all
  // three properties appear and the document ends.
  if (c.stops) {
    EXPECT_EQ(Rendered(t), (std::vector<std::string>{Item(kFnLabel, "Ann Smith")}));
    EXPECT_EQ(Count(BreakKinds(t), VW_BREAK_DOCUMENT), 0);
  } else {
    EXPECT_EQ(Rendered(t).size(), 3u);
    EXPECT_EQ(BreakKinds(t).back(), VW_BREAK_DOCUMENT);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, BreakAnswerTest,
                         ::testing::Values(AnswerCase{1, true}, AnswerCase{0x10001, true},
                                           AnswerCase{static_cast<std::int32_t>(0xFFFF0001u), true},
                                           AnswerCase{0, false}, AnswerCase{2, false},
                                           AnswerCase{-1, false}, AnswerCase{0x10000, false},
                                           AnswerCase{257, false}, AnswerCase{0x10002, false}),
                         [](const ::testing::TestParamInfo<AnswerCase> &p) {
                           return "answer" +
                                  std::to_string(static_cast<std::uint32_t>(p.param.answer));
                         });

// Paragraph breaks, kind 1, get 0 and all others 1. The request flag must stay 0, or the next card
// would begin with a stop that nobody asked for. A pass count of 2 means that both the index pass
// and the output pass were finished.
TEST(CardStopTest, AnswerOneToCardAndDocumentBreaksRequestsNothing) {
  Session s(
      "BEGIN:VCARD\r\nFN:One\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nFN:Two\r\nEND:VCARD\r\n");
  ASSERT_EQ(s.opened, 0);
  s.host.answer = [](std::int32_t kind, std::int32_t) { return kind == 1 ? 0 : 1; };
  s.StartCard();
  EXPECT_EQ(BreakKinds(s.Read()).back(), VW_BREAK_CARD);
  EXPECT_EQ(s.b()->work.stopRequested, 0);
  EXPECT_EQ(s.b()->save.passCount, 2) << "the card was read through";
  s.StartCard();
  EXPECT_EQ(BreakKinds(s.Read()).back(), VW_BREAK_DOCUMENT);
  EXPECT_EQ(s.b()->work.stopRequested, 0);
  EXPECT_EQ(s.b()->save.passCount, 2);
}

// A stop asked for in the summary takes effect at the switch to the output
// pass, before any of its tokens is read: the kept point is resumable even
// after the block has read on.
TEST(CardStopTest, StopDuringTheSummaryKeepsAPointBeforeTheFirstProperty) {
  const std::string card =
      "BEGIN:VCARD\r\nFN:Ann Smith\r\nTITLE:Boss\r\nX-CUSTOM;A=b:free\r\nNOTE:hello\r\n"
      "END:VCARD\r\n";
  std::string uninterrupted;
  {
    Session s(card);
    ASSERT_EQ(s.opened, 0);
    s.StartCard();
    uninterrupted = s.Read();
  }
  // Checks the card itself first: FN, TITLE and NOTE give the three labelled paragraphs, so the
  // comparisons further down are not made between empty lists.
  ASSERT_EQ(Rendered(uninterrupted).size(), 3u);  // the X- property has no label

  Session s(card);
  ASSERT_EQ(s.opened, 0);
  bool asked = false;
  // Asks for one stop only, at the first paragraph break. Every later break gets 0, so the reads
  // that follow run to the end without another stop.
  s.host.answer = [&asked](std::int32_t kind, std::int32_t) {
    if (kind != VW_BREAK_PARAGRAPH || asked) return 0;
    asked = true;
    return 1;  // the summary's first paragraph, the name
  };
  s.StartCard();
  const std::string stopped = s.Read();
  EXPECT_TRUE(Rendered(stopped).empty()) << "an output-pass property was started";
  // An empty name shows that no header of the output pass has been read yet, while the pass itself
  // is already marked as the output pass: the stop falls exactly between the two.
  EXPECT_EQ(s.b()->work.propName[0], '\0') << "name " << s.b()->work.propName << " already read";
  EXPECT_EQ(s.b()->save.parseState, 0);
  EXPECT_EQ(s.b()->save.outputPass, 1);
  const std::vector<unsigned char> kept = s.Keep();

  const std::string rest = s.Read();
  // Joining the two traces and comparing them with the run without a stop shows that no call is
  // lost and none is made twice.
  EXPECT_EQ(stopped + rest, uninterrupted);

  // Back to the kept point after the block has read the card through.
  s.Restore(kept);
  // The block now stands at the end of the card with its passes done; the kept area alone must
  // bring back the position and the pass, so that the same trace comes out again.
  const std::string replay = s.Read();
  EXPECT_EQ(replay, rest);
  EXPECT_EQ(Rendered(replay), Rendered(uninterrupted));
}

// When the input ends inside the header of the last property, what that
// header set belongs to no value: not to the summary, not to the first
// property of the output pass.
TEST(CardIndexEndTest, HeaderCutByTheEndOfInputLeavesNoTraceInSummaryOrOutput) {
  // The index pass meets the end while the working area already holds the last header's encoding
  // and type name. Left there, the encoding would turn "Ann Smith=41" into "Ann SmithA", since
  // 0x41 is the letter A, and the type name would be printed in the telephone's type list, which
  // reads the working area's single type name.
  const std::string card =
      "BEGIN:VCARD\r\nFN:Ann Smith=41\r\nTEL;TYPE=X-Car:555\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE;TYPE=X-Foo";
  Session s(card);
  ASSERT_EQ(s.opened, 0);
  s.StartCard();
  const std::string t = s.Read();
  const std::string summary = SummaryText(t);
  EXPECT_NE(summary.find("Ann Smith=41"), std::string::npos) << summary;
  EXPECT_NE(summary.find("555"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("X-Foo"), std::string::npos) << summary;
  const std::vector<std::string> rendered = Rendered(t);
  // Two, not three: the note whose header was cut has no value and gives no paragraph.
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0], Item(kFnLabel, "Ann Smith=41")) << "a plain value decoded otherwise";
  // Tests only the beginning, because the type list, with its brackets and blanks, is part of the
  // paragraph's characters.
  EXPECT_EQ(rendered[1].rfind(std::to_string(kTelLabel) + ":", 0), 0u);
  EXPECT_NE(rendered[1].find("X-Car"), std::string::npos) << rendered[1];
  EXPECT_EQ(t.find("X-Foo"), std::string::npos);
  EXPECT_EQ(BreakKinds(t).back(), VW_BREAK_DOCUMENT);
}

struct CutValueCase {
  const char *name;
  std::string card;
  std::string summary;
  std::vector<std::string> rendered;
};
void PrintTo(const CutValueCase &c, std::ostream *os) { *os << c.name; }

class CutValueTest : public ::testing::TestWithParam<CutValueCase> {};

// A quoted-printable value cut by the end of the input meets the end where
// it really is; the other values of the summary and the output pass are read
// as usual.
TEST_P(CutValueTest, EndMetInOneValueSilencesNoOther) {
  const CutValueCase &c = GetParam();
  Session s(c.card);
  ASSERT_EQ(s.opened, 0);
  s.StartCard();
  const std::string t = s.Read();
  EXPECT_EQ(SummaryText(t), c.summary);
  EXPECT_EQ(Rendered(t), c.rendered);
  EXPECT_EQ(BreakKinds(t).back(), VW_BREAK_DOCUMENT);
}

// The escapes decode as =20 to a blank, =73 to s and =31 to 1. The "=" followed by a CR at the
// very end is a soft line break with nothing after it, so the value is what came before. In the
// first card the index pass alone meets the end before the summary is written; in the second the
// title is cut, so the summary meets the end again just before the output pass, which must still
// start from the first property.
INSTANTIATE_TEST_SUITE_P(
    Cards, CutValueTest,
    ::testing::Values(CutValueCase{"CutNoteAfterSummaryValues",
                                   "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:Ann=20Smith\r\n"
                                   "TITLE;ENCODING=QUOTED-PRINTABLE:Bo=73s\r\nNOTE:plain\r\n"
                                   "NOTE;ENCODING=QUOTED-PRINTABLE:ab=\r",
                                   "Ann SmithBoss",
                                   {Item(kFnLabel, "Ann Smith"), Item(kTitleLabel, "Boss"),
                                    Item(kNoteLabel, "plain"), Item(kNoteLabel, "ab")}},
                      CutValueCase{"CutTitleReadLastBySummary",
                                   "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:Ann=20Smith\r\n"
                                   "NOTE;ENCODING=QUOTED-PRINTABLE:n=31\r\n"
                                   "TITLE;ENCODING=QUOTED-PRINTABLE:Bo=\r",
                                   "Ann SmithBo",
                                   {Item(kFnLabel, "Ann Smith"), Item(kNoteLabel, "n1"),
                                    Item(kTitleLabel, "Bo")}}),
    [](const ::testing::TestParamInfo<CutValueCase> &p) { return p.param.name; });

// ---- Stops at every paragraph --------------------------------------------------

const char *const kStopCards[] = {
    "BEGIN:VCARD\r\nFN:Ann Smith\r\nTITLE:Boss\r\nNOTE:hello\r\nEND:VCARD\r\n",
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann;;Dr.;\r\nFN:Ann\r\n"
    "TEL;WORK;VOICE:+1 555\r\nTEL;TYPE=X-Car:556\r\nEMAIL;INTERNET:a@b.c\r\n"
    "ADR;DOM:;;1 Main St;Town;;12345;\r\nURL:http://x.y/\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:line=0D=0Anext =\r\n  soft\r\n"
    "NOTE:folded\r\n  line\r\nX-OTHER;P=1:raw\r\nEND:VCARD\r\n",
    "BEGIN:VCARD\r\nFN:One\r\nNOTE:a\r\nEND:VCARD\r\n\r\n"
    "BEGIN:VCARD\r\nFN:Two\r\nTITLE:t\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nFN:Three\r\nEND:VCARD\r\n",
    "BEGIN:VCARD\r\nFN:NoEnd\r\nNOTE:x\r\nTITLE:y",
    "\xEF\xBB\xBF"
    "BEGIN:VCARD\r\nFN:Marked\r\nNOTE:m\r\nEND:VCARD\r\n",
    "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:A=20B\r\nNOTE:n\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:cut=\r",
};

// The reference host drives each card without stops and then with a stop at every paragraph, every
// second and every third, so the stops fall at different places, in the summary as well as among
// the properties. With restore the run also goes through the kept save area.
TEST(StopEquivalenceTest, OutputCallsWithStopsEqualThoseWithout) {
  for (const char *card : kStopCards) {
    SCOPED_TRACE(card);
    const vcfhost::DriveResult plain = DriveOf(card);
    ASSERT_TRUE(plain.ok) << plain.error;
    const std::string expected = vcfhost::FormatTrace(plain.events, false);
    for (int every : {1, 2, 3}) {
      for (bool restore : {false, true}) {
        vcfhost::DriveOptions o;
        o.stopEvery = every;
        o.restore = restore;
        const vcfhost::DriveResult r = DriveOf(card, o);
        ASSERT_TRUE(r.ok) << "every " << every << (restore ? " restore: " : ": ") << r.error;
        EXPECT_EQ(vcfhost::FormatTrace(r.events, false), expected)
            << "stop every " << every << (restore ? " with restore" : "");
        // Equal traces would also come out if no stop were ever made; needing more reads than the
        // plain run shows that the stops did take place.
        if (every == 1) {
          EXPECT_GT(r.reads, plain.reads) << "the stops were not taken";
        }
      }
    }
  }
}

// All positions in the marked text are three higher, yet the output calls must be the same: the
// mark changes where the card is read, not what the host sees.
TEST(StopEquivalenceTest, MarkedCardRendersAsTheUnmarkedOne) {
  EXPECT_EQ(TraceOf(kBom + "BEGIN:VCARD\r\nFN:Ann\r\nNOTE:m\r\nEND:VCARD\r\n"),
            TraceOf("BEGIN:VCARD\r\nFN:Ann\r\nNOTE:m\r\nEND:VCARD\r\n"));
}

}  // namespace
