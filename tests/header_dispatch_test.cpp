// Property headers (TYPE flags, VALUE, ENCODING, where the parameters begin),
// the keyword text routines, and the card index that the index pass records.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "input/input_stream.h"
#include "parse/keyword_table.h"
#include "parse/parse.h"
#include "tests/support/card_harness.h"

namespace {

using cardtest::Card;
using cardtest::Harness;

// Reads the header of the first property after "BEGIN:VCARD" token by
// token through the reader's own step (handler and next-state tables), and
// stops at the ":" that begins the value, before the value is dispatched.
void ParseHeader(Harness &h) {
  ProcBlock *b = h.b();
  char text[kTextSize];
  for (int guard = 0; guard < 100 && b->save.parseState != kStateValue; ++guard) {
    const std::int16_t code = NextToken(text, kTextSize, b);
    ASSERT_LT(code, kTokEndOfLine) << "the header ended before its value";
    TokenStep(code, text, b);
  }
  ASSERT_EQ(b->save.parseState, kStateValue);
}

struct HeaderCase {
  const char *line;
  std::set<int> flags;  // every TYPE flag expected to be 1
  const char *xTypeName;
  std::int32_t valueKind;
  std::int32_t encoding;
  int paramOffset;  // paramStart relative to the line, -1 none
  const char *propName;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.line; }

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, RecordsTheFieldsOfTheHeader) {
  const HeaderCase &c = GetParam();
  const std::string prefix = "BEGIN:VCARD\r\n";
  Harness h(prefix + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(h.Open(), 0);
  ParseHeader(h);
  const WorkArea &w = h.b()->work;
  for (int f = 0; f < kTypeFlagCount; ++f) {
    EXPECT_EQ(w.types.flag[f], c.flags.count(f) ? 1 : 0) << "flag " << f;
  }
  EXPECT_STREQ(w.xTypeName, c.xTypeName);
  EXPECT_EQ(w.valueKind, c.valueKind);
  EXPECT_EQ(w.encoding, c.encoding);
  EXPECT_EQ(h.b()->save.paramStart,
            c.paramOffset < 0 ? -1 : static_cast<int>(prefix.size()) + c.paramOffset);
  EXPECT_STREQ(w.propName, c.propName);
}

// The index pass cuts a simple header's parameters in place, without the
// tokenizer: each header of the table must come out of it with the same
// fields.
TEST_P(HeaderTest, TheIndexPassCutsTheParametersAlike) {
  const HeaderCase &c = GetParam();
  const std::string prefix = "BEGIN:VCARD\r\n";
  Harness h(prefix + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(h.Open(), 0);
  ProcBlock *b = h.b();
  const std::uint8_t *start = HeaderStartInBuffer(b);
  ASSERT_NE(start, nullptr);
  const SimpleHeader header = ScanSimpleHeader(start, b);
  if (header.length == 0 || !header.hasParameters) return;  // taken by other rules
  ReleaseHeldChar(b);
  TakeBufferedTo(b->work.input, start);
  CutSimpleParameters(header, b);
  const WorkArea &w = b->work;
  for (int f = 0; f < kTypeFlagCount; ++f) {
    EXPECT_EQ(w.types.flag[f], c.flags.count(f) ? 1 : 0) << "flag " << f;
  }
  EXPECT_STREQ(w.xTypeName, c.xTypeName);
  EXPECT_EQ(w.valueKind, c.valueKind);
  EXPECT_EQ(w.encoding, c.encoding);
  EXPECT_EQ(b->save.paramStart,
            c.paramOffset < 0 ? -1 : static_cast<int>(prefix.size()) + c.paramOffset);
  EXPECT_EQ(b->save.parseState, kStateValue);
  EXPECT_EQ(TellInput(b->work.input), prefix.size() + static_cast<std::size_t>(header.length));
}

constexpr int kHas = kTypeHasTypes;
constexpr int kX = kTypeXType;

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    ::testing::Values(
        // Words as parameter values and as bare parameters, any letter case.
        HeaderCase{"TEL;type=Work;HOME:x", {kTypeWork, kTypeHome, kHas}, "", 0, 0, 4, "TEL"},
        // A list written with a comma is one token, no TYPE word.
        HeaderCase{"TEL;TYPE=WORK,HOME:x", {}, "", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;TYPE=X-Custom:x", {kX, kHas}, "X-Custom", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;TYPE=x-low:x", {kX, kHas}, "x-low", 0, 0, 4, "TEL"},
        // A word after an extension value empties the name but keeps xType.
        HeaderCase{"TEL;TYPE=X-A;TYPE=WORK:x", {kTypeWork, kX, kHas}, "", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;TYPE=X-A;TYPE=X-B:x", {kX, kHas}, "X-B", 0, 0, 4, "TEL"},
        // Bare extension words are recorded nowhere.
        HeaderCase{"TEL;X-A:x", {}, "", 0, 0, 4, "TEL"},
        HeaderCase{"EMAIL;INTERNET;X-Corp:a", {kTypeInternet, kHas}, "", 0, 0, 6, "EMAIL"},
        HeaderCase{
            "EMAIL;INTERNET;TYPE=X-Corp:a", {kTypeInternet, kX, kHas}, "X-Corp", 0, 0, 6, "EMAIL"},
        HeaderCase{"TEL;HOME;TYPE=home:x", {kTypeHome, kHas}, "", 0, 0, 4, "TEL"},
        // Blanks inside the header are dropped wherever they stand; the
        // parameter token starts at the blank after ";".
        HeaderCase{"TEL ; TYPE = HOME : x", {kTypeHome, kHas}, "", 0, 0, 5, "TEL"},
        // Encodings: bare, named, unknown, extension, last one wins.
        HeaderCase{"NOTE;QUOTED-PRINTABLE:x", {}, "", 0, 2, 5, "NOTE"},
        HeaderCase{"NOTE;ENCODING=Quoted-Printable:x", {}, "", 0, 2, 5, "NOTE"},
        HeaderCase{"NOTE;ENCODING=B:x", {}, "", 0, 0, 5, "NOTE"},
        HeaderCase{"NOTE;ENCODING=QUOTED-PRINTABLE;ENCODING=8BIT:x", {}, "", 0, 1, 5, "NOTE"},
        HeaderCase{"NOTE;ENCODING=QUOTED-PRINTABLE;ENCODING=B:x", {}, "", 0, 2, 5, "NOTE"},
        HeaderCase{"NOTE;ENCODING=x-zip:x", {}, "", 0, 4, 5, "NOTE"},
        HeaderCase{"NOTE;BASE64:x", {}, "", 0, 3, 5, "NOTE"},
        // Value kinds.
        HeaderCase{"PHOTO;VALUE=CID:x", {}, "", 2, 0, 6, "PHOTO"},
        HeaderCase{"PHOTO;VALUE=content-id:x", {}, "", 2, 0, 6, "PHOTO"},
        HeaderCase{"PHOTO;VALUE=URI:x", {}, "", 0, 0, 6, "PHOTO"},
        HeaderCase{"PHOTO;VALUE=x-ref:x", {}, "", 3, 0, 6, "PHOTO"},
        HeaderCase{"PHOTO;URL:x", {}, "", 1, 0, 6, "PHOTO"},
        HeaderCase{"PHOTO;VALUE=URL;VALUE=INLINE:x", {}, "", 0, 0, 6, "PHOTO"},
        // Parameters whose values have no effect still mark paramStart.
        HeaderCase{"ADR;CHARSET=UTF-8;LANGUAGE=de:x", {}, "", 0, 0, 4, "ADR"},
        HeaderCase{"TEL;CHARSET=HOME:x", {}, "", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;LANGUAGE=QUOTED-PRINTABLE:x", {}, "", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;X-FOO=HOME:x", {}, "", 0, 0, 4, "TEL"},
        HeaderCase{"TEL;FOO=HOME:x", {}, "", 0, 0, 4, "TEL"},
        // An unknown parameter name after TYPE= resets the kind.
        HeaderCase{"TEL;TYPE=HOME;FOO=WORK:x", {kTypeHome, kHas}, "", 0, 0, 4, "TEL"},
        // A "=" in a parameter's value is one of its characters.
        HeaderCase{"TEL;TYPE=X-A=HOME:x", {kX, kHas}, "X-A=HOME", 0, 0, 4, "TEL"},
        // Groups are dropped; the name keeps its letter case.
        HeaderCase{"item1.TEL:x", {}, "", 0, 0, -1, "TEL"},
        HeaderCase{"a.b.TEL;HOME:x", {kTypeHome, kHas}, "", 0, 0, 8, "TEL"},
        HeaderCase{"TEL:x", {}, "", 0, 0, -1, "TEL"}, HeaderCase{"Tel:x", {}, "", 0, 0, -1, "Tel"},
        // Bytes above 127 are never lowered, so they never match a word.
        HeaderCase{"TEL;HOM\xC5:x", {}, "", 0, 0, 4, "TEL"}));

// A parameter "name=value" through the header handlers, on fields as a
// line's start leaves them.
void TakeParameter(Harness &h, const char *name, const char *value) {
  ResetProperty(h.b());
  OnParameterName(name, h.b());
  OnParameterValue(value, h.b());
}

// Each TYPE word sets its own flag and hasTypes, whatever its letter case,
// as a TYPE value and as a bare parameter.
TEST(TypeWordTest, EveryWordSetsItsOwnFlag) {
  const struct {
    const char *word;
    int flag;
  } kWords[] = {{"dom", kTypeDom},
                {"intl", kTypeIntl},
                {"postal", kTypePostal},
                {"parcel", kTypeParcel},
                {"home", kTypeHome},
                {"work", kTypeWork},
                {"pref", kTypePref},
                {"voice", kTypeVoice},
                {"fax", kTypeFax},
                {"msg", kTypeMsg},
                {"cell", kTypeCell},
                {"pager", kTypePager},
                {"bbs", kTypeBbs},
                {"modem", kTypeModem},
                {"car", kTypeCar},
                {"isdn", kTypeIsdn},
                {"video", kTypeVideo},
                {"aol", kTypeAol},
                {"applelink", kTypeApplelink},
                {"attmail", kTypeAttmail},
                {"cis", kTypeCis},
                {"eworld", kTypeEworld},
                {"internet", kTypeInternet},
                {"ibmmail", kTypeIbmmail},
                {"mcimail", kTypeMcimail},
                {"powershare", kTypePowershare},
                {"prodigy", kTypeProdigy},
                {"tlx", kTypeTlx},
                {"x400", kTypeX400},
                {"gif", kTypeGif},
                {"cgm", kTypeCgm},
                {"wmf", kTypeWmf},
                {"bmp", kTypeBmp},
                {"met", kTypeMet},
                {"pmb", kTypePmb},
                {"dib", kTypeDib},
                {"pict", kTypePict},
                {"tiff", kTypeTiff},
                {"pdf", kTypePdf},
                {"ps", kTypePs},
                {"jpeg", kTypeJpeg},
                {"qtime", kTypeQtime},
                {"mpeg", kTypeMpeg},
                {"mpeg2", kTypeMpeg2},
                {"avi", kTypeAvi},
                {"wave", kTypeWave},
                {"aiff", kTypeAiff},
                {"pcm", kTypePcm},
                {"x509", kTypeX509},
                {"pgp", kTypePgp}};
  std::set<int> named;
  for (const auto &w : kWords) named.insert(w.flag);
  ASSERT_EQ(named.size(), static_cast<std::size_t>(kTypeWordCount)) << "a word per flag";
  for (const auto &w : kWords) {
    std::string mixed = w.word;
    for (std::size_t i = 0; i < mixed.size(); i += 2) {
      mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
    }
    for (const std::string &text : {std::string(w.word), mixed}) {
      for (const bool bare : {false, true}) {
        Harness h("");
        h.Prepare();
        if (bare) {
          OnBareParameter(text.c_str(), h.b());
        } else {
          TakeParameter(h, "TYPE", text.c_str());
        }
        for (int f = 0; f < kTypeFlagCount; ++f) {
          EXPECT_EQ(h.b()->work.types.flag[f], (f == w.flag || f == kTypeHasTypes) ? 1 : 0)
              << text << (bare ? " bare" : " TYPE=") << " flag " << f;
        }
      }
    }
  }
}

TEST(TypeWordTest, NonWordsSetNoFlag) {
  Harness h("");
  h.Prepare();
  // Words of other roles too: a TYPE value is looked up among all words.
  for (const char *text : {"homes", "hom", "", "WORK,HOME", "jpg", "base64", "url", "uri", "b"}) {
    TakeParameter(h, "TYPE", text);
    for (int f = 0; f < kTypeFlagCount; ++f) EXPECT_EQ(h.b()->work.types.flag[f], 0) << text;
  }
}

// VALUE and ENCODING words, in a 2.1 card and in a 3.0 or 4.0 card, whose
// "uri" and "b" are words of their own; a value set before stays when the
// word means nothing.
TEST(KeywordMatchTest, ValueKindsAndEncodings) {
  const struct {
    const char *text;
    std::int32_t kind;  // in 2.1
    std::int32_t modernKind;
  } kinds[] = {{"URL", kKindUrl, kKindUrl},
               {"Inline", kKindInline, kKindInline},
               {"cid", kKindContentId, kKindContentId},
               {"CONTENT-ID", kKindContentId, kKindContentId},
               {"uri", kKindContentId, kKindUrl},
               {"URI", kKindContentId, kKindUrl},
               {"uris", kKindContentId, kKindContentId},
               {"x-url", kKindExtension, kKindExtension},
               {"base64", kKindContentId, kKindContentId}};
  const struct {
    const char *text;
    std::int32_t encoding;  // in 2.1
    std::int32_t modernEncoding;
  } encodings[] = {{"8Bit", kEnc8Bit, kEnc8Bit},
                   {"BASE64", kEncBase64, kEncBase64},
                   {"quoted-printable", kEncQuotedPrintable, kEncQuotedPrintable},
                   {"qp", kEnc8Bit, kEnc8Bit},
                   {"7BIT", kEnc7Bit, kEnc7Bit},
                   {"b", kEnc8Bit, kEncBase64},
                   {"B", kEnc8Bit, kEncBase64},
                   {"x-zip", kEncExtension, kEncExtension},
                   {"uri", kEnc8Bit, kEnc8Bit}};
  for (const std::int32_t version : {kVersion21, kVersion30, kVersion40}) {
    const bool modern = version != kVersion21;
    Harness h("");
    h.Prepare();
    ProcBlock *b = h.b();
    b->save.cardVersion = version;
    for (const auto &k : kinds) {
      TakeParameter(h, "VALUE", "CID");
      OnParameterValue(k.text, b);
      EXPECT_EQ(b->work.valueKind, modern ? k.modernKind : k.kind) << k.text << " " << version;
    }
    for (const auto &e : encodings) {
      TakeParameter(h, "ENCODING", "8BIT");
      OnParameterValue(e.text, b);
      EXPECT_EQ(b->work.encoding, modern ? e.modernEncoding : e.encoding)
          << e.text << " " << version;
    }
  }
}

TEST(TextRoutinesTest, LowerCopyLowersOnlyAsciiCapitals) {
  const char src[] = "AZaz@[`{09\xC0\xC9\xDA\xFF-";
  char dest[sizeof src];
  std::memset(dest, '#', sizeof dest);
  LowerCopy(dest, src);
  EXPECT_EQ(std::string(dest, sizeof dest), std::string("azaz@[`{09\xC0\xC9\xDA\xFF-", sizeof src));
  char inPlace[] = "BeGin";
  LowerCopy(inPlace, inPlace);
  EXPECT_STREQ(inPlace, "begin");
}

TEST(TextRoutinesTest, SameTextComparesWholeTextsExactly) {
  EXPECT_EQ(SameText("begin", "begin"), 0);
  EXPECT_EQ(SameText("", ""), 0);
  EXPECT_EQ(SameText("begin", "begin:"), -1);
  EXPECT_EQ(SameText("begin:", "begin"), -1);
  EXPECT_EQ(SameText("Begin", "begin"), -1);
  EXPECT_EQ(SameText("", "a"), -1);
  char copy[16];
  CopyText(copy, "Tel;x");
  EXPECT_STREQ(copy, "Tel;x");
}

// Words that begin alike share a hash slot ("cat", "ca" and "cab"; "x-cat"
// and "x-"); each must still be found at its own place, and near misses not.
constexpr const char *kProbeWords[] = {"cat", "cot",   "cut", "c",   "ca",
                                       "dog", "x-cat", "cit", "cab", "x-"};
constexpr KeywordTable kProbeIndex(kProbeWords);

// The place in kProbeWords of the entry found for a text, or -1.
int ProbeIndexOf(const char *text) {
  const char *const *entry = kProbeIndex.Find(text);
  return entry == nullptr ? -1 : static_cast<int>(entry - kProbeWords);
}

TEST(TextRoutinesTest, KeywordTableFindsEveryWordAndNothingElse) {
  for (int i = 0; i < static_cast<int>(std::size(kProbeWords)); ++i) {
    EXPECT_EQ(ProbeIndexOf(kProbeWords[i]), i) << kProbeWords[i];
  }
  // Words are matched with A..Z lowered and nothing else.
  EXPECT_EQ(ProbeIndexOf("CoT"), 1);
  EXPECT_EQ(ProbeIndexOf("X-CAT"), 6);
  for (const char *miss : {"", "cet", "cats", "do", "dot", "x-cot", "ct", "c\xC1t", "c_t"}) {
    EXPECT_EQ(ProbeIndexOf(miss), -1) << miss;
  }
}

// ---- The card index ---------------------------------------------------------------

// Byte offset of the value of the n-th (0-based) occurrence of `line` in the
// text: the first byte after its ":".
int ValueAt(const std::string &text, const std::string &line, int n = 0) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = text.find("\n" + line, at);
    EXPECT_NE(at, std::string::npos) << line;
    if (i < n) ++at;
  }
  return static_cast<int>(text.find(':', at + 1) + 1);
}

TEST(CardIndexTest, TwelveTelephonesOfWhichTenAreIndexed) {
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) {
    std::string line = "TEL";
    if (i % 3 == 1) line += ";WORK;VOICE";
    if (i % 3 == 2) line += ";ENCODING=QUOTED-PRINTABLE";
    lines.push_back(line + ":" + std::to_string(100 + i));
  }
  const std::string text = Card(lines);
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const SaveArea &s = h.b()->save;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.telPos[i], static_cast<int>(text.find(":" + std::to_string(100 + i))) + 1) << i;
    EXPECT_EQ(s.telEncoding[i], i % 3 == 2 ? 2 : 0) << i;
    for (int f = 0; f < kTypeFlagCount; ++f) {
      const bool set = i % 3 == 1 && (f == kTypeWork || f == kTypeVoice || f == kTypeHasTypes);
      EXPECT_EQ(s.telTypes[i].flag[f], set ? 1 : 0) << "entry " << i << " flag " << f;
    }
  }
  EXPECT_EQ(s.emailPos[0], -1);
  // All twelve are rendered; the summary lists ten.
  int rendered = 0;
  for (const auto &p : h.Paragraphs()) rendered += p[2] == "OutStringById 79406";
  EXPECT_EQ(rendered, 12);
  const std::string summary = cardtest::TextOf(h.Lines(0));
  EXPECT_NE(summary.find("100\n101        ( "), std::string::npos) << summary;
  EXPECT_NE(summary.find("109\n"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("110"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("111"), std::string::npos) << summary;
}

struct IndexCase {
  const char *name;
  std::vector<std::string> lines;
  // Expected positions as (line prefix, occurrence), or empty for none.
  std::string fn, n, title, org, intlLabel, domLabel, intlAdr, domAdr;
  std::int32_t fnEncoding, titleEncoding;
};

void PrintTo(const IndexCase &c, std::ostream *os) { *os << c.name; }

class CardIndexCaseTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(CardIndexCaseTest, RecordsTheFirstOfEachKind) {
  const IndexCase &c = GetParam();
  const std::string text = Card(c.lines);
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const SaveArea &s = h.b()->save;
  auto pos = [&](const std::string &line) { return line.empty() ? -1 : ValueAt(text, line); };
  EXPECT_EQ(s.fnPos, pos(c.fn));
  EXPECT_EQ(s.nPos, pos(c.n));
  EXPECT_EQ(s.titlePos, pos(c.title));
  EXPECT_EQ(s.orgPos, pos(c.org));
  EXPECT_EQ(s.intlLabelPos, pos(c.intlLabel));
  EXPECT_EQ(s.domLabelPos, pos(c.domLabel));
  EXPECT_EQ(s.intlAdrPos, pos(c.intlAdr));
  EXPECT_EQ(s.domAdrPos, pos(c.domAdr));
  EXPECT_EQ(s.fnEncoding, c.fnEncoding);
  EXPECT_EQ(s.titleEncoding, c.titleEncoding);
}

INSTANTIATE_TEST_SUITE_P(Index, CardIndexCaseTest,
                         ::testing::Values(IndexCase{"IntlAndDomesticAddress",
                                                     {"ADR;INTL;HOME:;;a", "ADR;HOME:;;b"},
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "ADR;INTL",
                                                     "ADR;HOME",
                                                     0,
                                                     0},
                                           IndexCase{"TwoDomesticAddressesKeepTheFirst",
                                                     {"ADR;DOM:;;a", "ADR;DOM:;;b"},
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "ADR;DOM",
                                                     0,
                                                     0},
                                           IndexCase{"IntlLabelThenPlainLabel",
                                                     {"LABEL;INTL:x", "LABEL:y"},
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "LABEL;INTL",
                                                     "LABEL:",
                                                     "",
                                                     "",
                                                     0,
                                                     0},
                                           IndexCase{"FirstFnWinsWithItsEncoding",
                                                     {"FN;ENCODING=QUOTED-PRINTABLE:x", "FN:y"},
                                                     "FN;",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     2,
                                                     0},
                                           IndexCase{"FirstTitleWinsWithItsEncoding",
                                                     {"TITLE:a", "TITLE;QUOTED-PRINTABLE:b"},
                                                     "",
                                                     "",
                                                     "TITLE:",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     0,
                                                     0},
                                           IndexCase{"TitleWithColonInItsValueIsSkippedWhole",
                                                     {"TITLE:Head: Sales", "ORG:Acme", "N:Doe"},
                                                     "",
                                                     "N:",
                                                     "TITLE",
                                                     "ORG",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     0,
                                                     0},
                                           IndexCase{"GroupsAndLetterCaseDoNotMatter",
                                                     {"item1.fn:A", "Org:B", "n:C"},
                                                     "item1.fn",
                                                     "n:",
                                                     "",
                                                     "Org",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     0,
                                                     0},
                                           // A BEGIN:VCARD line inside a card is passed over.
                                           IndexCase{"BeginInsideACardIsSkipped",
                                                     {"BEGIN:VCARD", "FN:a"},
                                                     "FN",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     0,
                                                     0}),
                         [](const ::testing::TestParamInfo<IndexCase> &p) {
                           return std::string(p.param.name);
                         });

TEST(CardIndexTest, EndInAnyLetterCaseEndsTheIndexPass) {
  for (const char *end : {"END", "End", "end"}) {
    const std::string text =
        std::string("BEGIN:VCARD\r\nFN:a\r\n") + end + ":VCARD\r\nTEL:1\r\nEMAIL:x\r\n";
    Harness h(text);
    ASSERT_TRUE(h.DriveAll()) << end;
    EXPECT_EQ(h.b()->save.fnPos, ValueAt(text, "FN")) << end;
    EXPECT_EQ(h.b()->save.telPos[0], -1) << end;
    EXPECT_EQ(h.b()->save.emailPos[0], -1) << end;
    // Only FN is rendered; the document ends after it.
    ASSERT_EQ(h.Paragraphs().size(), 1u) << end;
    EXPECT_EQ(h.Lines(1).back(), "OutBreak 2 0") << end;
  }
}

// A token's text ends at a zero byte, in the names and parameters that the
// index pass takes from the buffer as in the reader's token texts: "N" with
// zero bytes after it is N, a TYPE word with them is that word.
TEST(CardIndexTest, ZeroBytesEndTheTextOfANameOrParameter) {
  using namespace std::string_literals;
  const std::string text =
      Card({"N\0\0ICKNAME:Doe"s, "TEL;HOME\0X;TYPE=WORK\0=Y:1"s, "EMAIL;X\0Y=INTERNET:a@b"s});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const SaveArea &s = h.b()->save;
  EXPECT_EQ(s.nPos, static_cast<Position>(text.find("Doe")));
  EXPECT_EQ(s.telTypes[0].flag[kTypeHome], 1);
  EXPECT_EQ(s.telTypes[0].flag[kTypeWork], 1);
  // "X" is no parameter's name: INTERNET is not taken as a TYPE value.
  EXPECT_EQ(s.emailTypes[0].flag[kTypeInternet], 0);
  EXPECT_NE(s.emailPos[0], -1);
}

TEST(CardIndexTest, UnknownNamesAreNotIndexed) {
  const std::string text = Card({"TELEPHONE:1", "X-CUSTOM:2", "EMAILS:3", "URLX:4", "TEL:5"});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  EXPECT_EQ(h.b()->save.telPos[0], ValueAt(text, "TEL:"));
  EXPECT_EQ(h.b()->save.telPos[1], -1);
  EXPECT_EQ(h.b()->save.emailPos[0], -1);
  EXPECT_EQ(h.b()->save.urlPos[0], -1);
}

TEST(CardIndexTest, EmailAndUrlListsKeepEncodingAndTypes) {
  const std::string text =
      Card({"URL:a", "EMAIL;INTERNET:b", "URL;ENCODING=QUOTED-PRINTABLE:c", "EMAIL;X400:d"});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const SaveArea &s = h.b()->save;
  EXPECT_EQ(s.urlPos[0], ValueAt(text, "URL:"));
  EXPECT_EQ(s.urlPos[1], ValueAt(text, "URL;"));
  EXPECT_EQ(s.urlEncoding[1], 2);
  EXPECT_EQ(s.urlPos[2], -1);
  EXPECT_EQ(s.emailPos[0], ValueAt(text, "EMAIL;INTERNET"));
  EXPECT_EQ(s.emailTypes[0].flag[kTypeInternet], 1);
  EXPECT_EQ(s.emailTypes[0].flag[kTypeX400], 0);
  EXPECT_EQ(s.emailTypes[1].flag[kTypeX400], 1);
  EXPECT_EQ(s.emailTypes[1].flag[kTypeInternet], 0);
}

// The nested card of an AGENT is passed over in the index pass as well: its
// TEL does not join the outer card's list, its END does not end the pass.
TEST(CardIndexTest, AgentNestedCardIsNotIndexed) {
  const std::string text = Card({"AGENT:", "BEGIN:VCARD", "VERSION:2.1", "FN:Fred", "TEL:1",
                                 "EMAIL:fred@x", "END:VCARD", "TEL:2", "FN:Outer"});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const SaveArea &s = h.b()->save;
  EXPECT_EQ(s.telPos[0], ValueAt(text, "TEL:2"));
  EXPECT_EQ(s.telPos[1], -1);
  EXPECT_EQ(s.emailPos[0], -1);
  EXPECT_EQ(s.fnPos, ValueAt(text, "FN:Outer"));
}

// The index pass takes whole lines of the buffered stretch at once and
// leaves a line that runs past the stretch's end to the careful reader: the
// index must come out the same wherever the end falls.  A padding property
// first moves the 2048-byte buffer's end across every later line in turn.
TEST(CardIndexTest, TheIndexIsTheSameWhereverTheBufferEnds) {
  const std::vector<std::string> lines = {
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Doe;J=C3=B6rg",
      "item1.FN:Jane Doe",
      "TITLE;ENCODING=QUOTED-PRINTABLE:Head =",
      " of Sales",
      "ORG:Acme;Labs",
      "TEL;TYPE=HOME;TYPE=VOICE:1",
      "TEL;WORK;FAX:2",
      "TEL:3",
      "EMAIL;PREF;INTERNET:j@example.org",
      "LABEL;INTL;ENCODING=QUOTED-PRINTABLE:1 Main St=0D=0ASpringfield",
      "ADR;DOM:;;1 Main St",
      "NOTE:folded",
      "  over two lines",
      "URL;WORK:http://example.org/",
      "URL:http://example.com/"};
  struct Index {
    std::vector<Position> positions;
    std::vector<std::int32_t> codes;
  };
  auto indexOf = [](const SaveArea &s, Position shift) {
    Index x;
    for (Position p : {s.fnPos, s.nPos, s.titlePos, s.orgPos, s.intlLabelPos, s.domLabelPos,
                       s.intlAdrPos, s.domAdrPos}) {
      x.positions.push_back(p == -1 ? -1 : p - shift);
    }
    for (int i = 0; i < kIndexEntries; ++i) {
      for (Position p : {s.telPos[i], s.emailPos[i], s.urlPos[i]}) {
        x.positions.push_back(p == -1 ? -1 : p - shift);
      }
      x.codes.insert(x.codes.end(), {s.telEncoding[i], s.emailEncoding[i], s.urlEncoding[i]});
      for (int f = 0; f < kTypeFlagCount; ++f) {
        x.codes.insert(x.codes.end(), {s.telTypes[i].flag[f], s.emailTypes[i].flag[f]});
      }
    }
    x.codes.insert(x.codes.end(), {s.fnEncoding, s.titleEncoding, s.labelEncoding, s.nEncoding,
                                   s.orgEncoding, s.intlAdrEncoding, s.domAdrEncoding});
    return x;
  };
  const std::string unshifted = Card(lines);
  // Unshifted, the whole card lies before the buffer's end; shifted by its
  // length, after it.
  const int padLength = kInputBufferSize - 40 - static_cast<int>(unshifted.size());
  Index first;
  for (int shift = 0; shift <= static_cast<int>(unshifted.size()); ++shift) {
    std::vector<std::string> padded = lines;
    padded.insert(padded.begin(),
                  "X-PAD:" + std::string(static_cast<std::size_t>(padLength + shift), 'p'));
    Harness h(Card(padded));
    ASSERT_TRUE(h.DriveAll()) << shift;
    const Index x = indexOf(h.b()->save, shift);
    if (shift == 0) {
      first = x;
      // Every line above is indexed: the comparison is not of empty lists.
      EXPECT_NE(h.b()->save.titlePos, -1);
      EXPECT_NE(h.b()->save.urlPos[1], -1);
      EXPECT_EQ(h.b()->save.titleEncoding, kEncQuotedPrintable);
      continue;
    }
    EXPECT_EQ(x.positions, first.positions) << "shifted by " << shift;
    EXPECT_EQ(x.codes, first.codes) << "shifted by " << shift;
  }
}

// After each dispatched property the per-property fields are empty again, so
// a host that stops after a paragraph keeps a clean point: after a header
// cut by the tokenizer (an extension TYPE word), after headers the output
// pass takes from their records, of a property in the table and of one
// outside it, and after a modern card's data: URI, whose media type the
// renderer sets as a TYPE flag of its own.
TEST(DispatchTest, FieldsAreClearedAfterEveryProperty) {
  const struct {
    std::vector<std::string> lines;  // the last but one is the property examined
  } cases[] = {
      {{"TEL;WORK;TYPE=X-A;ENCODING=8BIT;VALUE=URL:1", "NOTE:x"}},
      {{"TEL;WORK;PREF;ENCODING=8BIT;VALUE=URL:1", "NOTE:x"}},
      {{"X-OTHER;WORK;P=1:x", "NOTE:x"}},
      {{"VERSION:4.0", "PHOTO:data:image/jpeg;base64,AAAA", "NOTE:x"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines[c.lines.size() - 2]);
    Harness h(Card(c.lines));
    ASSERT_EQ(h.Open(), 0);
    h.Section();
    VwStreamTell(nullptr, h.block());
    h.StopEvery(1);
    VwStreamRead(nullptr, h.block());  // index pass and summary, stopped at the switch
    // The paragraphs up to the examined property's.
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) VwStreamRead(nullptr, h.block());
    ASSERT_EQ(h.b()->work.stopRequested, 1);
    const WorkArea &w = h.b()->work;
    EXPECT_STREQ(w.propName, "");
    EXPECT_STREQ(w.xTypeName, "");
    for (int f = 0; f < kTypeFlagCount; ++f) EXPECT_EQ(w.types.flag[f], 0) << f;
    EXPECT_EQ(w.typeBits[0], 0u);
    EXPECT_EQ(w.typeBits[1], 0u);
    EXPECT_EQ(w.valueKind, 0);
    EXPECT_EQ(w.encoding, 0);
    EXPECT_EQ(w.paramKind, 0);
    EXPECT_EQ(w.propertyRow, 0);
    EXPECT_EQ(h.b()->save.paramStart, -1);
    EXPECT_EQ(h.b()->save.valueStart, -1);
    EXPECT_EQ(h.b()->save.parseState, 0);
  }
}

}  // namespace
