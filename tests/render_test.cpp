// Output primitives, the style sheet of a section, and the paragraph every
// known property becomes: styles, label, type list, value, line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/input_stream.h"
#include "output/output.h"
#include "test_support.h"
#include "tests/support/card_harness.h"

namespace {

using cardtest::Card;
using cardtest::Harness;
using cardtest::Seq;
using Lines = std::vector<std::string>;
using namespace cardtest;  // style identifiers

// Starts a fresh chain for each expectation, so no two expected sequences share lines.
Seq S() { return Seq{}; }

// ---- Primitives -------------------------------------------------------------------

TEST(PrimitivesTest, EmitTextConventions) {
  // Only flag 1 adds a closing line end; 0, 2 and -1 print the text alone. With flag 1 even an
  // empty text gives that line end. A newline inside the text becomes a line end plus the tabs
  // that indent the next line, so "a\nb" with flag 1 gives a, end, tabs, b, end. A carriage return
  // goes out as character 13, and bytes above 0x7F keep their unsigned value, 0xE9 being 233.
  const struct {
    const char *text;
    std::int32_t flag;
    Lines expected;
  } cases[] = {
      {"", 0, {}},
      {"", 1, S().End()},
      {"", 2, {}},
      {"a\nb", 1, S().T("a").End().Tabs().T("b").End()},
      {"\r\n", 0, S().L("OutChar 13").End().Tabs()},
      {"a\tb", 0, S().T("a").Tab().T("b")},
      {"\xE9\xFF", 0, {"OutChar 233", "OutChar 255"}},
      {"ab", 2, S().T("ab")},
      {"ab", -1, S().T("ab")},
  };
  for (const auto &c : cases) {
    // One harness per case keeps the calls recorded for one text out of the comparison for the
    // next.
    Harness h("");
    h.Prepare();
    EmitText(c.text, c.flag, h.b());
    // The message gives the byte count and flag, since texts made of control characters or raw
    // bytes read badly in a failure report.
    EXPECT_EQ(h.Lines(), c.expected)
        << "text of " << std::string(c.text).size() << " bytes, flag " << c.flag;
  }
}

// A tab becomes special character 1, while a carriage return given to EmitChar stays character 13.
// For EmitLabel only the flag 1 adds the line end, OutSpecial 5: it follows label 79400 but
// neither 79401 (flag 0) nor 79402 (flag 2).
TEST(PrimitivesTest, EmitCharAndEmitLabel) {
  Harness h("");
  h.Prepare();
  EmitChar('\t', h.b());
  EmitChar(233, h.b());
  EmitChar('\r', h.b());
  EmitLabel(79400, 1, h.b());
  EmitLabel(79401, 0, h.b());
  EmitLabel(79402, 2, h.b());
  EXPECT_EQ(h.Lines(), (Lines{"OutSpecial 1", "OutChar 233", "OutChar 13", "OutStringById 79400",
                              "OutSpecial 5", "OutStringById 79401", "OutStringById 79402"}));
}

// ---- Section start and style sheet ----------------------------------------------

Lines StyleSheetCalls() {
  // The identifier appears twice in the call, once as an argument and once inside the bracketed
  // definition, so both must change together. The kind is 0 for styles 0 to 6 and 1 for styles 7
  // and 8.
  auto begin = [](int id, int kind) {
    return "OutStyleBegin -1610088420 " + std::to_string(id) + " [28," + std::to_string(id) + "," +
           std::to_string(kind) + ",0,-1,-1,0]";
  };
  auto end = [](int id) { return "OutStyleEnd -1610088420 " + std::to_string(id); };
  Lines l{"OutSectionStart 0 0 0"};
  auto add = [&l](const Lines &more) { l.insert(l.end(), more.begin(), more.end()); };
  add({begin(0, 0), "OutCommand 8 2 1 0", "OutCommand 8 4 1 0", end(0)});
  add({begin(1, 0), "OutCommand 8 2 0 0", "OutCommand 8 4 0 0", "OutCommand 8 3 0 0", end(1)});
  add({begin(2, 0), "OutCommand 8 2 0 0", "OutCommand 8 4 0 0", "OutCommand 8 3 1 0", end(2)});
  // Styles 3 to 6 differ only in their identifier and height: i = 0 gives style 3 height 44, i = 3
  // gives style 6 height 24.
  const int heights[] = {44, 32, 28, 24};
  for (int i = 0; i < 4; ++i) {
    add({begin(3 + i, 0), "OutCommand 8 2 1 0", "OutCommand 8 4 0 0", "OutCommand 8 3 0 0",
         "OutCharHeight " + std::to_string(heights[i]), end(3 + i)});
  }
  // The two styles of kind 1 set tab stops instead of command 8 attributes, and the stops must lie
  // between commands 21 and 23.
  add({begin(7, 1), "OutCommand 21 0 0 0", "OutTabStop [2,0,0,2160]", "OutTabStop [1,0,0,2340]",
       "OutCommand 23 0 0 0", end(7)});
  add({begin(8, 1), "OutCommand 21 0 0 0", "OutTabStop [1,0,0,360]", "OutTabStop [1,0,0,360]",
       "OutCommand 23 0 0 0", end(8)});
  return l;
}

TEST(StyleSheetTest, FirstSectionDefinesNineStylesInFiftyOneCalls) {
  Harness h(Card({"FN:a"}));
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  const Lines expected = StyleSheetCalls();
  // Checks the expected list itself, so an edit to the helper cannot go unnoticed: 1 section
  // start, 4 calls for style 0, 5 each for styles 1 and 2, 6 each for styles 3 to 8, so 1 + 4 + 10
  // + 36 = 51.
  ASSERT_EQ(expected.size(), 51u);
  EXPECT_EQ(h.Lines(), expected);
  const WorkArea &w = h.b()->work;
  // The work area keeps the identifier of each style by role. They must match the order of
  // definition, 0 to 8, because the renderers select styles by these numbers.
  EXPECT_EQ(w.styleCount, 9);
  EXPECT_EQ((std::vector<int>{w.styleLabel, w.styleValue, w.styleComponentLabel, w.styleHeading1,
                              w.styleHeading2, w.styleHeading3, w.styleHeading4, w.styleStructured,
                              w.styleProperty}),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Drives a whole card first so that there is state to clear, then starts another section on the
// same block. The recorded calls are cleared in between, which leaves only what the second section
// emits.
TEST(StyleSheetTest, LaterSectionsOnlyAnnounceAndClearTheCard) {
  Harness h(
      Card({"FN:a", "N:b", "TEL:1", "EMAIL:e", "URL:u", "ORG:o", "TITLE:t", "ADR:;;s", "LABEL:l"}));
  ASSERT_TRUE(h.DriveAll());
  // Shows that the index really filled a position; otherwise the checks for -1 below could pass on
  // fields that were never set.
  ASSERT_NE(h.b()->save.fnPos, -1);
  h.Clear();
  EXPECT_EQ(h.Section(), 0);
  EXPECT_EQ(h.Lines(), (Lines{"OutSectionStart 0 0 0"}));
  const SaveArea &s = h.b()->save;
  // -1 marks a position as absent. For the repeatable properties only the first entry of each
  // array is checked.
  for (Position p : {s.fnPos, s.nPos, s.titlePos, s.orgPos, s.intlLabelPos, s.domLabelPos,
                     s.intlAdrPos, s.domAdrPos, s.telPos[0], s.emailPos[0], s.urlPos[0]}) {
    EXPECT_EQ(p, -1);
  }
  EXPECT_EQ(s.outputPass, 0);
  EXPECT_EQ(s.passCount, 0);
  // The count stays at nine, which goes with the single call above: the sheet is neither dropped
  // nor defined a second time.
  EXPECT_EQ(h.b()->work.styleCount, 9);
  // A new open defines the sheet again, with the same identifiers.
  h.Clear();
  SeekInput(h.in(), 0);  // the host rewinds its file before opening it again
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  EXPECT_EQ(h.Lines(), StyleSheetCalls());
}

// The trace holds one call per line, hence the newline added to each expected call. Only the
// leading part is compared; a trace shorter than the sheet gives a shorter substring and fails the
// comparison.
TEST(StyleSheetTest, TheTraceOfADocumentStartsWithTheSheet) {
  const std::string trace = TraceOf(Card({"FN:a"}));
  std::string expected;
  for (const auto &l : StyleSheetCalls()) expected += l + "\n";
  EXPECT_EQ(trace.substr(0, expected.size()), expected);
}

// ---- Renderers ----------------------------------------------------------------------

// The paragraph of the first property of a one-card document.
Lines FirstParagraph(const std::string &line) {
  Harness h(Card({line}));
  // EXPECT rather than ASSERT, because the fatal form returns without a value and so cannot be
  // used in a function that returns Lines.
  EXPECT_TRUE(h.DriveAll()) << line;
  const auto paragraphs = h.Paragraphs();
  // The placeholder matches no recorded call, so a missing paragraph shows up as a readable
  // mismatch instead of an access past the end.
  if (paragraphs.empty()) return {"(no paragraph)"};
  return paragraphs[0];
}

// The flags describe how the paragraphs of plain text properties differ. Each case sets exactly
// one of labelEndsLine and typeList: the line end comes either straight after the label or, where
// a type list belongs, after the value style.
struct TextShapeCase {
  const char *line;  // value "v1"
  int label;
  bool labelEndsLine;
  bool typeList;
  bool valueStyleAgain;
};

// GoogleTest finds this overload by argument type and names a failing case by its line; without it
// the struct would be shown as raw bytes.
void PrintTo(const TextShapeCase &c, std::ostream *os) { *os << c.line; }

class TextRendererTest : public ::testing::TestWithParam<TextShapeCase> {};

// For FN the sequence is property style, label style, label 79393, line end, value style, tabs,
// v1, line end, break. For EMAIL the line end moves behind the value style, and the value style is
// set again before the tabs.
TEST_P(TextRendererTest, LabelStylesAndValue) {
  const TextShapeCase &c = GetParam();
  Seq e;
  e.Style(kSProperty).Style(kSLabel).Label(c.label);
  if (c.labelEndsLine) e.End();
  e.Style(kSValue);
  if (c.typeList) e.End();  // no TYPE given: the list is a line end alone
  if (c.valueStyleAgain) e.Style(kSValue);
  e.Tabs().T("v1").End().Break();
  EXPECT_EQ(FirstParagraph(c.line), Lines(e)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Renderers, TextRendererTest,
                         ::testing::Values(TextShapeCase{"BDAY:v1", 79391, true, false, false},
                                           TextShapeCase{"EMAIL:v1", 79392, false, true, true},
                                           TextShapeCase{"FN:v1", 79393, true, false, false},
                                           TextShapeCase{"GEO:v1", 79394, true, false, false},
                                           TextShapeCase{"LOCATION:v1", 79394, true, false, false},
                                           TextShapeCase{"KEY:v1", 79395, false, true, false},
                                           TextShapeCase{"LOGO:v1", 79396, true, false, false},
                                           TextShapeCase{"LABEL:v1", 79397, false, true, false},
                                           TextShapeCase{"MAILER:v1", 79398, true, false, false},
                                           TextShapeCase{"NOTE:v1", 79400, true, false, false},
                                           TextShapeCase{"PHOTO:v1", 79402, true, false, false},
                                           TextShapeCase{"ROLE:v1", 79404, true, false, false},
                                           TextShapeCase{"SOUND:v1", 79405, true, false, false},
                                           TextShapeCase{"TEL:v1", 79406, false, true, true},
                                           TextShapeCase{"TITLE:v1", 79407, true, false, false},
                                           TextShapeCase{"TZ:v1", 79408, true, false, false},
                                           TextShapeCase{"UID:v1", 79409, true, false, false},
                                           TextShapeCase{"URL:v1", 79410, true, false, false},
                                           TextShapeCase{"VERSION:v1", 79411, true, false, false},
                                           // Names match in any letter case, with groups.
                                           TextShapeCase{"home.tel:v1", 79406, false, true, true},
                                           TextShapeCase{"Note:v1", 79400, true, false, false}));

// The value holds a semicolon and the line an unknown parameter, so a difference in how either
// name splits its value would show. The NOTE after it also compares where reading resumes.
TEST(TextRendererTest, GeoAndLocationGiveTheSameOutput) {
  Harness geo(Card({"GEO;X-A=1:37.3;-122.0", "NOTE:n"}));
  Harness loc(Card({"LOCATION;X-A=1:37.3;-122.0", "NOTE:n"}));
  ASSERT_TRUE(geo.DriveAll());
  ASSERT_TRUE(loc.DriveAll());
  EXPECT_EQ(geo.Lines(), loc.Lines());
}

// The type list of a property: "        ( ", one label and separator per
// printed flag in flag order, the extension name, " )" and the line end.
struct TypeListCase {
  const char *line;
  Lines list;
};

void PrintTo(const TypeListCase &c, std::ostream *os) { *os << c.line; }

class TypeListTest : public ::testing::TestWithParam<TypeListCase> {};

// Compares only as many calls as the case lists, starting behind the label and value style. A case
// may therefore stop at the closing line end or run on into the value to pin what follows the
// list.
TEST_P(TypeListTest, ListsTheTypeWords) {
  const TypeListCase &c = GetParam();
  const Lines paragraph = FirstParagraph(c.line);
  // The list follows the label (3 lines) and the value style (1 line).
  ASSERT_GT(paragraph.size(), 4 + c.list.size()) << c.line;
  EXPECT_EQ(Lines(paragraph.begin() + 4, paragraph.begin() + 4 + c.list.size()), c.list) << c.line;
}

Seq ListOpen() { return S().T("        ( "); }

// The printed order is fixed and does not follow the input: PGP;X509;X400;DOM comes out as 79424,
// 79452, 79453, 79454. WORK;VOICE and VOICE;TYPE=work give the same list, so bare words, TYPE= and
// letter case are equal. An extension name is printed only when given through TYPE=; a bare X-Corp
// adds nothing. The value style returns after the list for TEL but not for KEY.
INSTANTIATE_TEST_SUITE_P(
    TypeLists, TypeListTest,
    ::testing::Values(
        TypeListCase{"TEL:555", S().End().Style(kSValue).Tabs().T("555")},
        TypeListCase{"TEL;WORK;VOICE:555",
                     ListOpen().Label(79429).Sep().Label(79431).Sep().T(" )").End().Style(kSValue)},
        TypeListCase{"TEL;VOICE;TYPE=work:555",
                     ListOpen().Label(79429).Sep().Label(79431).Sep().T(" )").End()},
        TypeListCase{"EMAIL;INTERNET;TYPE=X-Corp:a",
                     ListOpen().Label(79446).Sep().T("X-Corp").Sep().T(" )").End()},
        TypeListCase{"EMAIL;INTERNET;X-Corp:a", ListOpen().Label(79446).Sep().T(" )").End()},
        // An extension value followed by a word: the name is empty.
        TypeListCase{"TEL;TYPE=X-A;TYPE=WORK:1", ListOpen().Label(79429).Sep().Sep().T(" )").End()},
        // Format words set hasTypes but are never printed.
        TypeListCase{"TEL;TYPE=GIF;JPEG:1", ListOpen().T(" )").End().Style(kSValue)},
        TypeListCase{"TEL;PGP;X509;X400;DOM:1", ListOpen()
                                                    .Label(79424)
                                                    .Sep()
                                                    .Label(79452)
                                                    .Sep()
                                                    .Label(79453)
                                                    .Sep()
                                                    .Label(79454)
                                                    .Sep()
                                                    .T(" )")
                                                    .End()},
        TypeListCase{"KEY;PGP:abc", ListOpen().Label(79454).Sep().T(" )").End().Tabs().T("abc")},
        TypeListCase{"LABEL;PARCEL;INTL:x",
                     ListOpen().Label(79425).Sep().Label(79427).Sep().T(" )").End().Tabs()}));

// A name fills exactly five rows. Missing or empty components still get their label and an empty
// value, and components beyond the fifth, here Extra and More, are dropped.
TEST(ComponentRendererTest, NamePrintsFiveRows) {
  Seq e;
  e.Style(kSStructured).Style(kSLabel).Label(79399).End();
  const char *rows[] = {"Doe", "John", "", "", ""};
  for (int k = 0; k < 5; ++k) {
    // Row labels are consecutive, so k selects the text: 79412 for Doe up to 79416 for the last
    // row.
    e.Style(kSComponentLabel).Tab().Label(79412 + k).Style(kSValue).Tab().T(rows[k]).End();
  }
  e.Break();
  EXPECT_EQ(FirstParagraph("N:Doe;John;;;;Extra;More"), Lines(e));
}

// The type list shares the line of the address label, before the rows start. The value has four
// components, yet seven rows labelled 79417 to 79423 are printed, the last three empty.
TEST(ComponentRendererTest, AddressPrintsSevenRowsAfterItsTypeList) {
  Seq e;
  e.Style(kSStructured).Style(kSLabel).Label(79388).Style(kSValue);
  e.T("        ( ").Label(79428).Sep().T(" )").End();
  const char *rows[] = {"", "", "Main St. 1", "Town", "", "", ""};
  for (int k = 0; k < 7; ++k) {
    e.Style(kSComponentLabel).Tab().Label(79417 + k).Style(kSValue).Tab().T(rows[k]).End();
  }
  e.Break();
  EXPECT_EQ(FirstParagraph("ADR;HOME:;;Main St. 1;Town"), Lines(e));
  // Without types the list is a line end alone.
  const Lines plain = FirstParagraph("ADR:;;Main St. 1;Town");
  // Indexes 0 to 3 hold the two styles, the label and the value style. The line end must be at 4
  // and the style of the first row at 5, so at least six calls are needed.
  ASSERT_GT(plain.size(), 5u);
  EXPECT_EQ(plain[4], "OutSpecial 5");
  EXPECT_EQ(plain[5], "OutCommand 28 0 2 0");
}

// The decoded =0D=0A turns into a line end plus tabs within the street's row and does not start a
// new row: the next label is the town's. Street and town are the third and fourth components,
// hence labels 79417 + 2 and 79417 + 3.
TEST(ComponentRendererTest, QuotedPrintableStreetKeepsItsLineBreak) {
  const Lines p = FirstParagraph("ADR;ENCODING=QUOTED-PRINTABLE:;;1 Main St=0D=0AApt 4;T=C3=B6wn");
  const Lines street = S().Style(kSComponentLabel)
                           .Tab()
                           .Label(79419)
                           .Style(kSValue)
                           .Tab()
                           .T("1 Main St")
                           .End()
                           .Tabs()
                           .T("Apt 4")
                           .End()
                           .Style(kSComponentLabel)
                           .Tab()
                           .Label(79420)
                           .Style(kSValue)
                           .Tab()
                           .T("T\xC3\xB6wn")
                           .End();
  // Looks for the two rows as one unbroken run anywhere in the paragraph; the other rows are not
  // compared here.
  EXPECT_NE(std::search(p.begin(), p.end(), street.begin(), street.end()), p.end());
}

// Unlike names and addresses, an organisation skips empty components, so Acme;;Research gives two
// lines rather than three. With nothing to print, the value style is followed directly by the
// break, without tabs or a line end.
TEST(OrganisationRendererTest, NonEmptyComponentsOnLinesOfTheirOwn) {
  EXPECT_EQ(FirstParagraph("ORG:Acme;;Research"), Lines(S().Style(kSProperty)
                                                            .Style(kSLabel)
                                                            .Label(79401)
                                                            .End()
                                                            .Style(kSValue)
                                                            .Tabs()
                                                            .T("Acme")
                                                            .End()
                                                            .Tabs()
                                                            .T("Research")
                                                            .End()
                                                            .Break()));
  EXPECT_EQ(FirstParagraph("ORG:"),
            Lines(S().Style(kSProperty).Style(kSLabel).Label(79401).End().Style(kSValue).Break()));
}

TEST(RevisionRendererTest, FirstComponentOnly) {
  const Lines rev = S().Style(kSProperty)
                        .Style(kSLabel)
                        .Label(79403)
                        .End()
                        .Style(kSValue)
                        .Tabs()
                        .T("2001-04-03")
                        .End()
                        .Break();
  EXPECT_EQ(FirstParagraph("REV:2001-04-03;x"), rev);
  EXPECT_EQ(FirstParagraph("REV:2001-04-03"), rev);
  // Read plain whatever the encoding says.
  const Lines qp = FirstParagraph("REV;ENCODING=QUOTED-PRINTABLE:20=3D01");
  // The text keeps only characters, tabs and line ends; styles, labels and breaks leave no trace
  // in it. Decoding would have turned =3D into an equals sign.
  EXPECT_EQ(TextOf(qp), "\n\t\t20=3D01\n");
}

// What follows the first ";" of REV is consumed with the value: it is never
// read as a property line of its own.
TEST(RevisionRendererTest, RestOfTheValueIsNotAProperty) {
  Harness h(Card({"REV:2001;X-A:b", "TEL:1"}));
  ASSERT_TRUE(h.DriveAll());
  const auto paragraphs = h.Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  // Index 2 is the label call, behind two style calls. An X-A property would have come between REV
  // and TEL as a third paragraph.
  EXPECT_EQ(paragraphs[0][2], "OutStringById 79403");
  EXPECT_EQ(paragraphs[1][2], "OutStringById 79406");
  for (const auto &p : paragraphs) EXPECT_EQ(TextOf(p).find("X-A"), std::string::npos);
}

// Only quoted-printable is decoded: base64 text, 8BIT and an unknown encoding appear as written. A
// soft line break vanishes but keeps the blank after it, so "ab=\r\n cd" gives "ab cd". A fold
// with two blanks leaves one. An empty value still gets its tabs and line end, unlike an empty
// ORG.
TEST(TextRendererTest, ValuesByEncoding) {
  const struct {
    const char *line;
    std::string text;  // the paragraph's text
  } cases[] = {
      {"NOTE;ENCODING=BASE64:QUJD", "\n\t\tQUJD\n"},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab", "\n\t\ta\n\t\tb\n"},
      {"NOTE;QUOTED-PRINTABLE:ab=\r\n cd", "\n\t\tab cd\n"},
      {"NOTE;ENCODING=8BIT:a=3Db", "\n\t\ta=3Db\n"},
      {"NOTE;ENCODING=X-ODD:a=3Db", "\n\t\ta=3Db\n"},
      {"NOTE:", "\n\t\t\n"},
      {"NOTE:a\r\n  b", "\n\t\ta b\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TextOf(FirstParagraph(c.line)), c.text) << c.line;
  }
}

// A host that answers 1 to a paragraph break gets one property per read,
// and the same output calls as without stops.
TEST(StopTest, OneParagraphPerReadAndTheSameOutput) {
  // Six properties of different kinds, one for each of the six stopped reads counted further down.
  const std::string text = Card({"FN:a", "TEL;WORK:1", "N:b;c", "ORG:o", "NOTE:n", "X-A:x"});
  Harness plain(text);
  ASSERT_TRUE(plain.DriveAll());
  Harness stopping(text);
  ASSERT_TRUE(stopping.DriveAll(1));
  EXPECT_EQ(stopping.Lines(), plain.Lines());

  Harness h(text);
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  VwStreamTell(nullptr, h.block());
  h.StopEvery(1);
  VwStreamRead(nullptr, h.block());  // index pass and summary
  // The first read ends with the summary and renders no property, so the loop starts at the first
  // paragraph.
  EXPECT_TRUE(h.Lines(1).empty());
  for (int i = 0; i < 6; ++i) {
    // Clearing before each read lets the paragraph count below cover that read alone.
    h.Clear();
    VwStreamRead(nullptr, h.block());
    EXPECT_EQ(h.b()->work.stopRequested, 1) << i;
    EXPECT_EQ(h.Paragraphs().size(), 1u) << i;
    // The break the host answered with 1 must be the last call: nothing may be emitted after the
    // request to stop.
    EXPECT_EQ(h.Lines().back(), "OutBreak 1 0") << i;
  }
  h.Clear();
  VwStreamRead(nullptr, h.block());
  // After the sixth property nothing is left to render, so this read reports the end of the
  // document and nothing else.
  EXPECT_EQ(h.Lines(), (Lines{"OutBreak 2 0"}));
}

// The inputs put a stop next to the harder places to resume: an encoded structured value, an
// unknown property continued over a soft line break, and the change from one card to the next.
TEST(StopTest, ReferenceHostSeesTheSameOutputWithStopsAndRestores) {
  const std::string text = Card({"FN:a", "TEL;WORK:1", "N;QUOTED-PRINTABLE:b=3D;c", "ORG:o",
                                 "X-A;ENCODING=QUOTED-PRINTABLE:x=\r\ny", "NOTE:n"}) +
                           Card({"FN:second", "EMAIL:e"});
  const std::string plain = TraceOf(text);
  vcfhost::DriveOptions stops;
  stops.stopEvery = 1;
  EXPECT_EQ(TraceOf(text, stops), plain);
  stops.restore = true;
  EXPECT_EQ(TraceOf(text, stops), plain);
  // restore is still set here, so this run combines a stop at every second break with restoring.
  stops.stopEvery = 2;
  EXPECT_EQ(TraceOf(text, stops), plain);
}

}  // namespace
