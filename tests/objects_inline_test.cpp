// Inline object values as the renderers of PHOTO, LOGO, SOUND and KEY show
// them: notes for values given by reference, the data range announced for a
// base64 value, empty values, the embedded-object record, and the objects
// read back through VwDoSpecial byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "host/vcfhost.h"
#include "test_support.h"
#include "tests/support/card_harness.h"

namespace {

using b64ref::Encode;
using b64ref::Payload;

using cardtest::Harness;
using cardtest::Seq;

// The paragraphs of the output pass of `text`, driven to its end.
std::vector<std::vector<std::string>> ParagraphsOf(const std::string &text) {
  Harness h(text);
  EXPECT_TRUE(h.DriveAll());
  return h.Paragraphs();
}

bool EndsWith(const std::vector<std::string> &lines, const std::vector<std::string> &tail) {
  return lines.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), lines.end() - static_cast<long>(tail.size()));
}

// The paragraph holding label `id`; empty when there is none.
std::vector<std::string> ParagraphWithLabel(const std::vector<std::vector<std::string>> &paras,
                                            std::int32_t id) {
  const std::string label = "OutStringById " + std::to_string(id);
  for (const auto &p : paras) {
    if (std::find(p.begin(), p.end(), label) != p.end()) return p;
  }
  return {};
}

std::vector<std::string> CommandsOf(const std::vector<std::string> &lines, int code) {
  std::vector<std::string> out;
  const std::string prefix = "OutCommand " + std::to_string(code) + " ";
  for (const auto &l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

constexpr std::int32_t kLabelPhoto = 79402;
constexpr std::int32_t kLabelLogo = 79396;
constexpr std::int32_t kLabelSound = 79405;
constexpr std::int32_t kLabelTel = 79406;

// ---- Values given by reference ----------------------------------------------------

struct NoteCase {
  const char *name;
  std::string line;
  std::int32_t property;
  std::vector<std::string> tail;  // how the property's paragraph ends
};

// The note: a tab, the label if the kind has one, a tab, the value as read.
Seq Note(const char *label, const std::string &value) {
  Seq s;
  s.Style(cardtest::kSStructured).Style(cardtest::kSComponentLabel).Tab();
  if (label != nullptr) s.L(label);
  s.Tab().Style(cardtest::kSValue).T(value).End().Break();
  return s;
}

class NoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteTest, ShowsTheReferenceAndReadsItWhole) {
  const NoteCase &c = GetParam();
  const auto paras = ParagraphsOf(cardtest::Card({c.line, "TEL:123"}));
  const auto p = ParagraphWithLabel(paras, c.property);
  EXPECT_TRUE(EndsWith(p, c.tail)) << ::testing::PrintToString(p);
  // The value was read through its end of line: the next line is a property.
  const auto tel = ParagraphWithLabel(paras, kLabelTel);
  EXPECT_FALSE(tel.empty());
  EXPECT_NE(cardtest::TextOf(tel).find("123"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NoteTest,
    ::testing::Values(NoteCase{"Url", "LOGO;VALUE=URL:x", kLabelLogo,
                               Note("OutStringById 79386", "x")},
                      NoteCase{"ContentIdFolded", "PHOTO;VALUE=CID:ab\r\n  cd", kLabelPhoto,
                               Note("OutStringById 79387", "ab cd")},
                      NoteCase{"BlanksKept", "SOUND;VALUE=url: a b", kLabelSound,
                               Note("OutStringById 79386", " a b")},
                      // An x- kind has no label; its value is shown and consumed all the
                      // same, so that it is not read as the next property.
                      NoteCase{"ExtensionKind", "SOUND;VALUE=x-thing:NAME:zz", kLabelSound,
                               Note(nullptr, "NAME:zz")},
                      NoteCase{"ExtensionKindOnLogo", "LOGO;VALUE=X-Y:TEL:999", kLabelLogo,
                               Note(nullptr, "TEL:999")}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(NoteTest, ExtensionKindValueIsNotTakenForAProperty) {
  const auto paras = ParagraphsOf(cardtest::Card({"PHOTO;VALUE=x-ref:TEL:999", "NOTE:n"}));
  int tels = 0;
  for (const auto &p : paras) {
    if (std::find(p.begin(), p.end(), "OutStringById 79406") != p.end()) ++tels;
  }
  EXPECT_EQ(tels, 0);
}

TEST(NoteTest, InlineBase64HasNoNote) {
  const auto p =
      ParagraphWithLabel(ParagraphsOf(cardtest::Card({"PHOTO;ENCODING=BASE64:QUJD"})), kLabelPhoto);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(std::count(p.begin(), p.end(), "OutStringById 79386"), 0);
  EXPECT_EQ(std::count(p.begin(), p.end(), "OutStringById 79387"), 0);
  EXPECT_EQ(CommandsOf(p, 193).size(), 1u);
}

// ---- The announced range ------------------------------------------------------------

struct RangeCase {
  const char *name;
  std::string text;   // the card file
  std::string first;  // the range starts at the first occurrence of this text
  std::string last;   // and ends at the last byte of the first occurrence of this
};

class AnnouncedRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(AnnouncedRangeTest, CoversTheTextWithItsFoldsAndLineBreaks) {
  const RangeCase &c = GetParam();
  const std::size_t start = c.text.find(c.first);
  const std::size_t endOf = c.text.find(c.last);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(endOf, std::string::npos);
  const std::size_t end = endOf + c.last.size() - 1;
  const auto p = ParagraphWithLabel(ParagraphsOf(c.text), kLabelPhoto);
  EXPECT_EQ(CommandsOf(p, 193),
            std::vector<std::string>{"OutCommand 193 256 " + std::to_string(start) + " " +
                                     std::to_string(end)});
}

const std::string kBegin = "BEGIN:VCARD\r\n";
const std::string kEnd = "END:VCARD\r\n";

INSTANTIATE_TEST_SUITE_P(
    Values, AnnouncedRangeTest,
    ::testing::Values(
        RangeCase{"SameLine", kBegin + "PHOTO;ENCODING=BASE64:R0lG\r\n" + kEnd, "R0lG", "R0lG\r\n"},
        RangeCase{"NextLineAfterTwoSpaces",
                  kBegin + "PHOTO;ENCODING=BASE64:\r\n  R0lG\r\n  QUJD\r\n" + kEnd, "R0lG",
                  "QUJD\r\n"},
        RangeCase{"EmptyLineAfterTheValue",
                  kBegin + "PHOTO;ENCODING=BASE64:R0lG\r\n\r\nTEL:1\r\n" + kEnd, "R0lG",
                  "R0lG\r\n\r\n"},
        RangeCase{"LineFeedsOnly", "BEGIN:VCARD\nPHOTO;ENCODING=BASE64:\n R0lG\n QQ==\nEND:VCARD\n",
                  "R0lG", "QQ==\n"},
        // A fold whose blanks run into a break, then an indented line: the
        // value goes on there.
        RangeCase{"BlankContinuationThenText",
                  kBegin + "PHOTO;ENCODING=BASE64:\r\n  \r\n  R0lG\r\n" + kEnd, "R0lG",
                  "R0lG\r\n"}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- Empty values -----------------------------------------------------------------------

struct EmptyCase {
  const char *name;
  std::string text;
};

class EmptyValueTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyValueTest, AnnouncesNothingAndTheNextLineIsTheNextProperty) {
  const auto paras = ParagraphsOf(GetParam().text);
  for (const auto &p : paras) EXPECT_TRUE(CommandsOf(p, 193).empty());
  const auto tel = ParagraphWithLabel(paras, kLabelTel);
  ASSERT_FALSE(tel.empty()) << "TEL was swallowed as base64 text";
  EXPECT_NE(cardtest::TextOf(tel).find("123"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EmptyValueTest,
    ::testing::Values(
        EmptyCase{"BreakRightAfterColon", kBegin + "PHOTO;ENCODING=BASE64:\r\nTEL:123\r\n" + kEnd},
        EmptyCase{"TrailingBlanks", kBegin + "PHOTO;ENCODING=BASE64:  \t\r\nTEL:123\r\n" + kEnd},
        EmptyCase{"LineFeedOnly", "BEGIN:VCARD\nKEY;ENCODING=BASE64:\nTEL:123\nEND:VCARD\n"},
        EmptyCase{"EmptyLinesAfter",
                  kBegin + "LOGO;ENCODING=BASE64:\r\n\r\n\r\nTEL:123\r\n" + kEnd},
        // The blanks of a fold run into a line break, handed back as an
        // ordinary character: still a line break, followed by no blank.
        EmptyCase{"FoldIntoBreak", kBegin + "PHOTO;ENCODING=BASE64:\r\n  \r\nTEL:123\r\n" + kEnd},
        EmptyCase{"FoldIntoLoneCarriageReturn",
                  kBegin + "SOUND;ENCODING=BASE64:\r\n  \rTEL:123\r\n" + kEnd}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- The embedded-object record ---------------------------------------------------------

TEST(EmbeddedObjectTest, FourCallsWithTheHostsContextInTheRecord) {
  const std::string trace =
      TraceOf(cardtest::Card({"PHOTO;ENCODING=BASE64:QUJD", "KEY;ENCODING=BASE64:QUJD", "TEL:1"}));
  auto record = [](int context) {
    return "OutEmbeddedObject [160,0,1,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,0,"
           "0,4," +
           std::to_string(context) + ",-1,0,0,0,0,0]";
  };
  for (int context : {1, 2}) {
    const std::string calls = "GetObjectContext\nOutCommand 193 256 ";
    const std::size_t at = trace.find(calls, context == 1 ? 0 : trace.find(record(1)));
    ASSERT_NE(at, std::string::npos) << trace;
    const std::size_t next = trace.find('\n', trace.find('\n', at + calls.size()) + 1);
    EXPECT_EQ(trace.substr(next + 1, record(context).size() + 1), record(context) + "\n")
        << "OutCommand 194 and the record follow at once";
    EXPECT_EQ(trace.substr(trace.find('\n', at + calls.size()) + 1, 20), "OutCommand 194 0 0 0");
  }
}

// ---- Objects read back -------------------------------------------------------------------

struct ObjectCase {
  const char *name;
  std::size_t width;
  const char *eol;
  std::size_t bytes;
  bool blankLineAfter;
};

class ExtractedObjectTest : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(ExtractedObjectTest, IsByteIdenticalToTheEncodedBytes) {
  const ObjectCase &c = GetParam();
  const std::string eol = c.eol;
  const std::string photo = Payload(c.bytes, 1);
  const std::string key = Payload(c.bytes / 3 + 1, 2);
  auto value = [&](const std::string &bytes) {
    const std::string text = Encode(bytes);
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += c.width)
      out += eol + "  " + text.substr(i, c.width);
    return out + eol + (c.blankLineAfter ? eol : "");
  };
  const std::string vcf = "BEGIN:VCARD" + eol + "FN:A" + eol +
                          "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + value(photo) +
                          "KEY;ENCODING=BASE64:" + value(key) + "TEL:123" + eol + "END:VCARD" + eol;
  vcfhost::DriveOptions options;
  options.extractObjects = true;
  const vcfhost::DriveResult r = DriveOf(vcf, options);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.objects.size(), 2u);
  ASSERT_TRUE(r.objects[0].extracted);
  ASSERT_TRUE(r.objects[1].extracted);
  EXPECT_EQ(r.objects[0].bytes.size(), photo.size());
  EXPECT_TRUE(r.objects[0].bytes == photo);
  EXPECT_TRUE(r.objects[1].bytes == key);
  // Reading the objects moved the input; the card still renders to its end.
  EXPECT_NE(vcfhost::FormatTrace(r.events, false).find("OutStringById 79406"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Widths, ExtractedObjectTest,
                         ::testing::Values(ObjectCase{"W76Crlf", 76, "\r\n", 3000, true},
                                           ObjectCase{"W75Crlf", 75, "\r\n", 3001, false},
                                           ObjectCase{"W72Lf", 72, "\n", 3002, true},
                                           ObjectCase{"W64Lf", 64, "\n", 3000, false},
                                           ObjectCase{"W75Lf", 75, "\n", 2999, false},
                                           ObjectCase{"W76CrlfLarge", 76, "\r\n", 150000, true},
                                           ObjectCase{"W75LfLarge", 75, "\n", 140001, false}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
