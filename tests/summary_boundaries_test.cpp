// The summary block that opens every card, the end of a card and the search
// for the next one, nested AGENT cards, and properties whose name is not
// known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "input/input_stream.h"
#include "test_support.h"
#include "tests/support/card_harness.h"

namespace {

using cardtest::Card;
using cardtest::Harness;
using cardtest::Seq;
using cardtest::TextOf;
using Lines = std::vector<std::string>;
using namespace cardtest;  // style identifiers

// A new empty chain per call; the helpers below append to the chain they are given.
Seq S() { return Seq{}; }

// The three list items of a card without telephones, e-mail or URLs, and
// the line end that closes the block.
Seq &NoLists(Seq &s) {
  // The fourth heading style opens the telephone, e-mail and URL items in turn, and only the third
  // ends a line before its break. The function appends to its argument and returns a reference to
  // it, so with a chain built from S() the result must become Lines within the same expression.
  return s.Style(kSHeading4)
      .Break()
      .Style(kSHeading4)
      .Break()
      .Style(kSHeading4)
      .End()
      .Break()
      .End();
}

// lines go between the BEGIN and END that Card supplies. name becomes part of the test's name, so
// it must be unique in the suite and use only letters, digits and underscores.
struct SummaryCase {
  const char *name;
  std::vector<std::string> lines;
  Lines expected;
};

void PrintTo(const SummaryCase &c, std::ostream *os) { *os << c.name; }

class SummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// The document is driven to its end, but only Lines(0), the calls of the summary, is compared. The
// paragraphs that follow do not matter to these cases.
TEST_P(SummaryTest, EmitsTheBlock) {
  const SummaryCase &c = GetParam();
  Harness h(Card(c.lines));
  ASSERT_TRUE(h.DriveAll());
  EXPECT_EQ(h.Lines(0), c.expected);
}

// Ends the name with its break and adds the empty lists, for cards that hold nothing but a name.
Lines Name(Seq name) { return NoLists(name.Break()); }
// The address is an item in the fourth heading style directly after the empty heading. It closes
// with a line end of its own on top of those given by the case, so an address ending in a line end
// is followed by two.
Lines Address(Seq address) {
  Seq s = S().Style(kSHeading1).Style(kSHeading4);
  // Copies the recorded lines over as they are, which lets a case describe only the address text.
  s.lines.insert(s.lines.end(), address.lines.begin(), address.lines.end());
  return NoLists(s.End().Break());
}

// The first heading style appears even without a name, but then has no break. A name is printed as
// components 4, 2, 3, 1, 5 with all four separators kept, so N:Doe gives three separators, Doe,
// one more. Town, region and postal code share a line as "Springfield, IL   123"; without a
// region, town and code get separate lines. FN beats N, a label beats an address and INTL beats
// domestic, whatever the order in the file. Items are grouped by kind, so a URL written first is
// still listed last.
INSTANTIATE_TEST_SUITE_P(
    Summary, SummaryTest,
    ::testing::Values(
        SummaryCase{"EmptyCard", {}, NoLists(S().Style(kSHeading1))},
        SummaryCase{"FnWinsOverN",
                    {"N:Doe;John", "FN:John Doe"},
                    Name(S().Style(kSHeading1).T("John Doe"))},
        SummaryCase{"NameInReadingOrder",
                    {"N:Doe;John;;Dr.;Jr."},
                    Name(S().Style(kSHeading1)
                             .T("Dr.")
                             .Sep()
                             .T("John")
                             .Sep()
                             .Sep()
                             .T("Doe")
                             .Sep()
                             .T("Jr."))},
        SummaryCase{"NameWithFourSeparators",
                    {"N:Doe"},
                    Name(S().Style(kSHeading1).Sep().Sep().Sep().T("Doe").Sep())},
        // A plain value on a line of its own is read where it lies in the
        // buffer; a tab, a fold or an empty line after it go to the reader.
        SummaryCase{
            "FnLeadingBlanksDropped", {"FN:  John Doe"}, Name(S().Style(kSHeading1).T("John Doe"))},
        SummaryCase{"FnWithTabs",
                    {"FN: \tJohn\tDoe"},
                    Name(S().Style(kSHeading1).T("John").Tab().T("Doe"))},
        SummaryCase{
            "FnFolded", {"FN:  John", "  Doe", ""}, Name(S().Style(kSHeading1).T("John Doe"))},
        SummaryCase{"QuotedPrintableFn",
                    {"FN;ENCODING=QUOTED-PRINTABLE:J=C3=B6 D=\r\noe"},
                    Name(S().Style(kSHeading1).T("J\xC3\xB6 Doe"))},
        SummaryCase{"Title",
                    {"TITLE;QUOTED-PRINTABLE:Head=3DSales", "TITLE:Second"},
                    NoLists(S().Style(kSHeading1).Style(kSHeading2).T("Head=Sales").Break())},
        SummaryCase{"Organisation",
                    {"ORG:Acme;Sales;;East"},
                    NoLists(S().Style(kSHeading1)
                                .Style(kSHeading3)
                                .T("Acme")
                                .End()
                                .T("Sales")
                                .End()
                                .T("East")
                                .End()
                                .Break())},
        SummaryCase{"FullAddress",
                    {"ADR:;;1 Main St;Springfield;IL;123;USA"},
                    Address(S().T("1 Main St")
                                .End()
                                .T("Springfield")
                                .T(", ")
                                .T("IL")
                                .T("   ")
                                .T("123")
                                .End()
                                .T("USA")
                                .End())},
        SummaryCase{
            "AddressWithoutRegion",
            {"ADR:Box 1;;St;Town;;123;C"},
            Address(
                S().T("Box 1").End().T("St").End().T("Town").End().T("123").End().T("C").End())},
        SummaryCase{"AddressWithoutPostalCode",
                    {"ADR:;;St;Town;IL;;C"},
                    Address(S().T("St").End().T("Town, IL").End().T("C").End())},
        SummaryCase{"LabelWinsOverAddress",
                    {"ADR;INTL:;;St", "LABEL:The label"},
                    Address(S().T("The label"))},
        SummaryCase{"IntlLabelWinsOverDomesticLabel",
                    {"LABEL:dom", "LABEL;INTL:intl"},
                    Address(S().T("intl"))},
        SummaryCase{"IntlAddressWinsOverDomesticAddress",
                    {"ADR:;;dom", "ADR;INTL:;;intl"},
                    Address(S().T("intl").End())},
        SummaryCase{"Phones",
                    {"TEL;WORK:1", "TEL:2", "TEL;CELL;X-A:3"},
                    S().Style(kSHeading1)
                        .Style(kSHeading4)
                        .T("1")
                        .T("        ( ")
                        .Label(79429)
                        .Sep()
                        .T(" )")
                        .End()
                        .T("2")
                        .End()
                        .T("3")
                        .T("        ( ")
                        .Label(79434)
                        .Sep()
                        .T(" )")
                        .End()
                        .Break()
                        .Style(kSHeading4)
                        .Break()
                        .Style(kSHeading4)
                        .End()
                        .Break()
                        .End()},
        // The snapshot keeps xType, but no name: the list shows an empty one.
        SummaryCase{"PhoneWithExtensionType",
                    {"TEL;TYPE=X-Mobile:1"},
                    S().Style(kSHeading1)
                        .Style(kSHeading4)
                        .T("1        ( ")
                        .Sep()
                        .T(" )")
                        .End()
                        .Break()
                        .Style(kSHeading4)
                        .Break()
                        .Style(kSHeading4)
                        .End()
                        .Break()
                        .End()},
        SummaryCase{"EmailsAndUrls",
                    {"URL:u1", "EMAIL;INTERNET:e1", "URL;QUOTED-PRINTABLE:u=3D2"},
                    S().Style(kSHeading1)
                        .Style(kSHeading4)
                        .Break()
                        .Style(kSHeading4)
                        .T("e1        ( ")
                        .Label(79446)
                        .Sep()
                        .T(" )")
                        .End()
                        .Break()
                        .Style(kSHeading4)
                        .T("u1")
                        .End()
                        .T("u=2")
                        .End()
                        .Break()
                        .End()},
        // Quoted-printable structured values are decoded in the summary too.
        SummaryCase{"QuotedPrintableName",
                    {"N;ENCODING=QUOTED-PRINTABLE:D=C3=B6e;J=3Dohn"},
                    Name(S().Style(kSHeading1)
                             .Sep()
                             .T("J=ohn")
                             .Sep()
                             .Sep()
                             .T("D\xC3\xB6"
                                "e")
                             .Sep())},
        SummaryCase{
            "QuotedPrintableOrganisation",
            {"ORG;QUOTED-PRINTABLE:A=3Dcme;Sa=\r\nles"},
            NoLists(
                S().Style(kSHeading1).Style(kSHeading3).T("A=cme").End().T("Sales").End().Break())},
        SummaryCase{
            "QuotedPrintableAddress",
            {"ADR;QUOTED-PRINTABLE:;;1 Main St=0D=0AApt 4;T=C3=B6wn"},
            Address(S().T("1 Main St").End().Tabs().T("Apt 4").End().T("T\xC3\xB6wn").End())},
        // Each address is decoded with its own encoding.
        SummaryCase{"ShownAddressKeepsItsOwnEncoding",
                    {"ADR;QUOTED-PRINTABLE:;;a=3Db", "ADR;INTL:;;c=3Dd"},
                    Address(S().T("c=3Dd").End())},
        SummaryCase{"QuotedPrintableLabel",
                    {"LABEL;ENCODING=QUOTED-PRINTABLE:a=3Db"},
                    Address(S().T("a=b"))},
        SummaryCase{"ShownLabelKeepsItsOwnEncoding",
                    {"LABEL;QUOTED-PRINTABLE:x=41", "LABEL;INTL:y=41"},
                    Address(S().T("y=41"))},
        SummaryCase{"LaterDomesticLabelDoesNotChangeTheEncoding",
                    {"LABEL;INTL:y=41", "LABEL;QUOTED-PRINTABLE:x=41"},
                    Address(S().T("y=41"))},
        SummaryCase{"FirstDomesticLabelKeepsItsEncoding",
                    {"LABEL;QUOTED-PRINTABLE:x=41", "LABEL:y=41"},
                    Address(S().T("xA"))}),
    [](const ::testing::TestParamInfo<SummaryCase> &p) { return std::string(p.param.name); });

// The card fills every part of the block, with encoded values among them, so a stop asked for at
// an early break has plenty left to cut off.
TEST(SummaryTest, StopRequestedInTheBlockStillEmitsItWhole) {
  const std::string text = Card({"FN:a", "TITLE:t", "ORG;QUOTED-PRINTABLE:o", "TEL;WORK:1",
                                 "EMAIL;INTERNET:e", "ADR;QUOTED-PRINTABLE:;;s"});
  Harness plain(text);
  ASSERT_TRUE(plain.DriveAll());
  Harness h(text);
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  VwStreamTell(nullptr, h.block());
  // Set before the first read, so the breaks inside the summary are already answered with a stop.
  h.StopEvery(1);
  VwStreamRead(nullptr, h.block());
  EXPECT_EQ(h.b()->work.stopRequested, 1);
  // The request is recorded but acted on only when the block is complete: the summary equals that
  // of an unstopped run, and the output pass has not begun.
  EXPECT_EQ(h.Lines(0), plain.Lines(0));
  EXPECT_TRUE(h.Lines(1).empty());
  // Nothing of the summary is left in the property fields.
  for (int f = 0; f < kTypeFlagCount; ++f) EXPECT_EQ(h.b()->work.types.flag[f], 0) << f;
  // Two of the values were quoted-printable; a leftover encoding would make the next plain value
  // be decoded.
  EXPECT_EQ(h.b()->work.encoding, 0);
}

// The summary leaves no type flags and no encoding behind for the first
// property of the output pass.
TEST(SummaryTest, NothingLeaksIntoTheOutputPass) {
  // The first two properties have no parameters and hold =3D, which must stay as written. The
  // later lines give the summary encodings and type words to work with, the last of them an
  // extension type.
  Harness h(Card({"TEL:9=3D1", "NOTE:a=3Db", "N;QUOTED-PRINTABLE:D=3Doe", "ORG;QUOTED-PRINTABLE:x",
                  "ADR;QUOTED-PRINTABLE:;;x", "EMAIL;INTERNET;TYPE=X-A:e"}));
  ASSERT_TRUE(h.DriveAll());
  const auto paragraphs = h.Paragraphs();
  ASSERT_GE(paragraphs.size(), 2u);
  // A leftover type flag would replace the bare line end after the value style with a bracketed
  // list, and a leftover encoding would turn 9=3D1 into 9=1.
  EXPECT_EQ(paragraphs[0], Lines(S().Style(kSProperty)
                                     .Style(kSLabel)
                                     .Label(79406)
                                     .Style(kSValue)
                                     .End()
                                     .Style(kSValue)
                                     .Tabs()
                                     .T("9=3D1")
                                     .End()
                                     .Break()));
  EXPECT_EQ(TextOf(paragraphs[1]), "\n\t\ta=3Db\n");
}

// A card index restored by the host may hold any value in a TYPE flag: all
// but 0 count as set, in every group of flags the summary reads at once.
// Entry 0 is the card's own telephone as such an index could hold it; the
// index pass records the same line, with flags of 1, in entry 1.
TEST(SummaryTest, RestoredTypeFlagsOfAnyValueCountAsSet) {
  const std::string text = Card({"FN:a", "TEL;HOME;X400;X509;PGP:1"});
  Harness h(text);
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  SaveArea &s = h.b()->save;
  // Points at the first byte of the value: the search finds the colon and 1 steps over it. The
  // line end in the pattern ties the match to the telephone line.
  s.telPos[0] = static_cast<Position>(text.find(":1\r\n") + 1);
  s.telEncoding[0] = 0;
  // None of these values is 1. The negative ones would fail a test for greater than zero, and
  // INT32_MIN and 0x100 have a zero low byte, so a test that narrows or masks the flag would miss
  // them.
  const std::pair<int, std::int32_t> flags[] = {{kTypeHome, 7},
                                                {kTypeX400, -1},
                                                {kTypeX509, INT32_MIN},
                                                {kTypePgp, 0x100},
                                                {kTypeHasTypes, 2}};
  for (const auto &[flag, value] : flags) s.telTypes[0].flag[flag] = value;
  VwStreamRead(nullptr, h.block());
  const Lines lines = h.Lines(0);
  // The telephone number is the single character 1, code 49, so its call marks where each of the
  // two entries starts.
  const auto first = std::find(lines.begin(), lines.end(), "OutChar 49");
  ASSERT_NE(first, lines.end());
  const auto second = std::find(first + 1, lines.end(), "OutChar 49");
  ASSERT_NE(second, lines.end());
  // Ensures that as many calls follow the second number as lie between the two; the comparison
  // below would otherwise read past the end.
  ASSERT_GE(lines.end() - second, second - first);
  // Everything between the two numbers is the rest of the first entry: its type list and the line
  // end.
  const Lines restored(first + 1, second);
  EXPECT_EQ(restored, Lines(second + 1, second + (second - first)));
  // Two lists that both lacked a word would still be equal, so each of the four words is also
  // looked for by its label.
  for (const char *word : {"OutStringById 79428", "OutStringById 79452", "OutStringById 79453",
                           "OutStringById 79454"}) {
    EXPECT_NE(std::find(restored.begin(), restored.end(), word), restored.end()) << word;
  }
}

// A quoted-printable value cut short by the end of the input in the index
// pass silences neither the summary nor the output pass.
TEST(SummaryTest, ValueCutByTheEndOfTheInput) {
  // The input stops after the equals sign and carriage return, in the middle of a soft line break,
  // and the card has no END line.
  Harness h("BEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:a\r\nNOTE;QUOTED-PRINTABLE:ab=\r");
  ASSERT_TRUE(h.DriveAll());
  // The a is the formatted name; the two line ends are those of the last empty list and of the
  // block itself.
  EXPECT_EQ(TextOf(h.Lines(0)), "a\n\n");
  std::vector<std::string> texts;
  for (const auto &p : h.Paragraphs()) texts.push_back(TextOf(p));
  // The cut value keeps what came before the soft line break, and the equals sign is not shown.
  EXPECT_EQ(texts, (std::vector<std::string>{"\n\t\ta\n", "\n\t\tab\n"}));
  EXPECT_EQ(h.Lines().back(), "OutBreak 2 0");
  // Nothing for the summary to read: the output pass still starts afresh.
  Harness bare("BEGIN:VCARD\r\nNOTE:a\r\nNOTE;QUOTED-PRINTABLE:ab=\r");
  ASSERT_TRUE(bare.DriveAll());
  texts.clear();
  for (const auto &p : bare.Paragraphs()) texts.push_back(TextOf(p));
  EXPECT_EQ(texts, (std::vector<std::string>{"\n\t\ta\n", "\n\t\tab\n"}));
}

// ---- The end of a card and the next one ---------------------------------------------

int Count(const Lines &lines, const std::string &line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// One read without stops takes the card through its index, summary and properties and on to the
// search. Break 3 announces a following card, while break 2, the end of the document, must not
// appear.
TEST(FindNextCardTest, StopsAtTheNextBegin) {
  const std::string first = Card({"FN:one"});
  const std::string text = first + "BEGIN:VCARD\r\nFN:two\r\nEND:VCARD\r\n";
  Harness h(text);
  ASSERT_EQ(h.Open(), 0);
  h.Section();
  VwStreamTell(nullptr, h.block());
  VwStreamRead(nullptr, h.block());
  EXPECT_EQ(h.Lines().back(), "OutBreak 3 0");
  EXPECT_EQ(h.b()->work.cardDone, 1);
  EXPECT_EQ(h.b()->save.pushbackPending, 0);
  // The search has to leave the input on the first letter of the next BEGIN, with nothing pushed
  // back, so that the next section reads that line from its start. The size of the first card is
  // exactly that offset.
  EXPECT_EQ(TellInput(h.in()), first.size());
  EXPECT_EQ(Count(h.Lines(), "OutBreak 2 0"), 0);
}

// sections is the number of cards that should be found. The test derives the breaks from it: one
// less than that between cards and a single one at the end.
struct NextCardCase {
  const char *name;
  std::string text;
  int sections;
  std::string rendered;     // text that must appear in the output
  std::string notRendered;  // text that must not
};

void PrintTo(const NextCardCase &c, std::ostream *os) { *os << c.name; }

class NextCardTest : public ::testing::TestWithParam<NextCardCase> {};

// Besides counting the breaks, this checks that the document's end is the very last call,
// whichever way the search ended.
TEST_P(NextCardTest, FindsTheCardsThatFollow) {
  const NextCardCase &c = GetParam();
  Harness h(c.text);
  ASSERT_TRUE(h.DriveAll());
  const Lines all = h.Lines();
  EXPECT_EQ(Count(all, "OutSectionStart 0 0 0"), c.sections);
  EXPECT_EQ(Count(all, "OutBreak 3 0"), c.sections - 1);
  EXPECT_EQ(Count(all, "OutBreak 2 0"), 1);
  EXPECT_EQ(all.back(), "OutBreak 2 0");
  // Takes the text of the output pass only, so a name shown in a summary cannot satisfy the
  // search.
  const std::string text = TextOf(h.Lines(1));
  EXPECT_NE(text.find(c.rendered), std::string::npos) << text;
  // Guards the check because an empty string is found in every text, which would fail the cases
  // that exclude nothing.
  if (!c.notRendered.empty()) {
    EXPECT_EQ(text.find(c.notRendered), std::string::npos) << text;
  }
}

// The extra B must not spoil the match: the second B fails as the second letter but has to count
// as a new first one. For the buffer case, card one plus filler is kInputBufferSize - 3 bytes
// long, so BEG lies before that boundary and IN after it. A blank before the colon, a word cut off
// by the end of the file and a byte 0xFF each lead to no further card.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, NextCardTest,
    ::testing::Values(
        NextCardCase{"EndAtEndOfFileWithLineBreak", Card({"FN:one"}), 1, "one", ""},
        NextCardCase{"EndAtEndOfFileWithoutLineBreak", "BEGIN:VCARD\r\nFN:one\r\nEND:VCARD", 1,
                     "one", ""},
        NextCardCase{"TwoCards", Card({"FN:one"}) + Card({"FN:two"}), 2, "two", ""},
        NextCardCase{"TextBetweenCards", Card({"FN:one"}) + "Bob\r\n" + Card({"FN:two"}), 2, "two",
                     ""},
        NextCardCase{"RepeatedLetterB", Card({"FN:one"}) + "B" + Card({"FN:two"}), 2, "two", ""},
        NextCardCase{"BlankBeforeColonIsNoCard",
                     Card({"FN:one"}) + "BEGIN :VCARD\r\nFN:hidden\r\nEND:VCARD\r\n", 1, "one",
                     "hidden"},
        NextCardCase{"LowerCaseBeginIsFound",
                     Card({"FN:one"}) + "begin:vcard\r\nFN:two\r\nend:vcard\r\n", 2, "two", ""},
        NextCardCase{"MixedCaseBeginIsFound",
                     Card({"FN:one"}) + "bEgIn:VCARD\r\nFN:two\r\nEND:VCARD\r\n", 2, "two", ""},
        // 0x1A is a colon with its case bit, 0x05 an "e" without it.
        NextCardCase{"NoColonIsNoCard",
                     Card({"FN:one"}) + "BEGIN\x1AVCARD\r\nb\x05gin:\r\nFN:hidden\r\n", 1, "one",
                     "hidden"},
        // The word across the end of the buffered stretch.
        NextCardCase{
            "BeginAcrossTheBufferEnd",
            Card({"FN:one"}) +
                std::string(std::size_t{kInputBufferSize} - Card({"FN:one"}).size() - 3, 'x') +
                Card({"FN:two"}),
            2, "two", ""},
        NextCardCase{"FileEndingInsideTheWord", Card({"FN:one"}) + "Begi", 1, "one", ""},
        NextCardCase{"Byte0xFFEndsTheSearch", Card({"FN:one"}) + "\xFF" + Card({"FN:two"}), 1,
                     "one", "two"}),
    [](const ::testing::TestParamInfo<NextCardCase> &p) { return std::string(p.param.name); });

// ---- AGENT ------------------------------------------------------------------------

struct AgentCase {
  const char *name;
  std::string text;
  // One entry per paragraph, in order and over all cards; an empty list means that nothing may be
  // rendered.
  std::vector<std::string> paragraphTexts;  // TextOf each paragraph of the document
};

void PrintTo(const AgentCase &c, std::ostream *os) { *os << c.name; }

class AgentTest : public ::testing::TestWithParam<AgentCase> {};

// Comparing the whole list catches both mistakes: a property of the nested card would add an
// entry, and skipping too far would lose one of the outer card's.
TEST_P(AgentTest, NestedCardProducesNothing) {
  const AgentCase &c = GetParam();
  Harness h(c.text);
  ASSERT_TRUE(h.DriveAll());
  std::vector<std::string> texts;
  for (const auto &p : h.Paragraphs()) texts.push_back(TextOf(p));
  EXPECT_EQ(texts, c.paragraphTexts);
  EXPECT_EQ(h.Lines().back(), "OutBreak 2 0");
}

// AGENT itself gives no paragraph. In DepthTwo, TEL:inner comes after the innermost END but still
// inside the first nested card, so nesting has to be counted and not ended at the first END. An
// AGENT with a value by reference has no card after it, and TEL:2 must survive. In the last case
// the only END closes the nested card, yet the document still ends with its usual break.
INSTANTIATE_TEST_SUITE_P(
    Agents, AgentTest,
    ::testing::Values(
        AgentCase{"NestedCard",
                  Card({"AGENT:", "BEGIN:VCARD", "VERSION:2.1", "N:Friday;Fred", "TEL:1",
                        "END:VCARD", "TEL:2"}),
                  {"\n\t\t2\n"}},
        AgentCase{"DepthTwo",
                  Card({"AGENT:", "BEGIN:VCARD", "N:A", "AGENT:", "BEGIN:VCARD", "TEL:1",
                        "END:VCARD", "TEL:inner", "END:VCARD", "TEL:2"}),
                  {"\n\t\t2\n"}},
        AgentCase{"ValueByReference", Card({"AGENT;VALUE=URL:http://x", "TEL:2"}), {"\n\t\t2\n"}},
        // The nested END right after its BEGIN line closes the nested card;
        // the outer card keeps its properties and its own END.
        AgentCase{"NestedEndRightAfterBegin",
                  Card({"AGENT:", "BEGIN:VCARD", "END:VCARD", "TEL:3"}) + Card({"NOTE:next"}),
                  {"\n\t\t3\n", "\n\t\tnext\n"}},
        AgentCase{"NestedCardWithoutEnd",
                  "BEGIN:VCARD\r\nAGENT:\r\nBEGIN:VCARD\r\nTEL:1\r\nEND:VCARD\r\n",
                  {}}),
    [](const ::testing::TestParamInfo<AgentCase> &p) { return std::string(p.param.name); });

// ---- Unknown properties -------------------------------------------------------------

struct UnknownCase {
  const char *line;
  // The name as printed: in its written letter case and without a group, so group.X-ABC appears as
  // X-ABC.
  const char *name;
  const char *params;  // nullptr: none
  // The expected text after folds and soft line breaks are joined.
  const char *value;
};

void PrintTo(const UnknownCase &c, std::ostream *os) { *os << c.line; }

class UnknownPropertyTest : public ::testing::TestWithParam<UnknownCase> {};

// The name is printed as text where a known property has a label number, and parameters go on the
// same line in brackets. X-MANAGER;TYPE=WORK;X-A=1:Jane gives the name, the value style, " (
// TYPE=WORK;X-A=1 )", a line end, the tabs, Jane, a line end and the break.
TEST_P(UnknownPropertyTest, NameParametersAndRawValue) {
  const UnknownCase &c = GetParam();
  // The telephone behind the property shows that its value, including continued lines, was
  // consumed exactly and no further.
  Harness h(Card({c.line, "TEL:1"}));
  ASSERT_TRUE(h.DriveAll());
  Seq e = S().Style(kSProperty).Style(kSLabel).T(c.name).Style(kSValue);
  if (c.params != nullptr) e.T(" ( ").T(c.params).T(" )");
  e.End().Tabs().T(c.value).End().Break();
  const auto paragraphs = h.Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u) << c.line;
  EXPECT_EQ(paragraphs[0], Lines(e)) << c.line;
  // The property after it is read as usual.
  EXPECT_EQ(TextOf(paragraphs[1]), "\n\t\t1\n") << c.line;
}

// Values stay raw: leading and double blanks are kept, and a=3Db is not decoded although the line
// says quoted-printable. A fold within the parameters leaves its blank, giving "TYPE=WORK; X-B=1".
// TELEPHONE shows that a name must match in full, not merely begin with TEL.
INSTANTIATE_TEST_SUITE_P(
    Unknown, UnknownPropertyTest,
    ::testing::Values(
        UnknownCase{"X-MANAGER;TYPE=WORK;X-A=1:Jane", "X-MANAGER", "TYPE=WORK;X-A=1", "Jane"},
        UnknownCase{"X-NOTE:  two  blanks", "X-NOTE", nullptr, "  two  blanks"},
        UnknownCase{"X-NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db", "X-NOTE", "ENCODING=QUOTED-PRINTABLE",
                    "a=3Db"},
        // Soft line breaks are followed; the escapes stay as written.
        UnknownCase{"X-NOTE;QUOTED-PRINTABLE:ab=\r\ncd=3D=\r\n=41", "X-NOTE", "QUOTED-PRINTABLE",
                    "abcd=3D=41"},
        UnknownCase{"X-NOTE;QUOTED-PRINTABLE:a=\r\n b", "X-NOTE", "QUOTED-PRINTABLE", "a b"},
        UnknownCase{"group.X-ABC:1", "X-ABC", nullptr, "1"},
        UnknownCase{"TELEPHONE:x", "TELEPHONE", nullptr, "x"},
        UnknownCase{"X-CUSTOM:a\r\n b", "X-CUSTOM", nullptr, "a b"},
        UnknownCase{"X-A;TYPE=WORK;\r\n X-B=1:v", "X-A", "TYPE=WORK; X-B=1", "v"}));

// ---- A byte 0xFF after a soft line break ---------------------------------------------

// The byte 0xFF after "=" and a carriage return in the middle of the file
// ends the escape, not the document: what follows is rendered, with and
// without stops.
TEST(Byte0xFFTest, PropertiesAfterItStillRender) {
  // Properties follow in the same card and in a second one, so a reader that took the byte for the
  // end of the input would lose three of the four paragraphs.
  const std::string text =
      Card({"NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\xFF", "TEL:1", "FN:Fred"}) + Card({"NOTE:next"});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  std::vector<std::string> texts;
  for (const auto &p : h.Paragraphs()) texts.push_back(TextOf(p));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"\n\t\ta\n", "\n\t\t1\n", "\n\t\tFred\n", "\n\t\tnext\n"}));
  const std::string plain = TraceOf(text);
  vcfhost::DriveOptions stops;
  // Each stop makes the following read resume in the middle of the document, which must not change
  // how the byte is taken; the second run adds restoring.
  stops.stopEvery = 1;
  EXPECT_EQ(TraceOf(text, stops), plain);
  stops.restore = true;
  EXPECT_EQ(TraceOf(text, stops), plain);
}

// Here the byte stands inside the first component, with another component after it. The name's own
// text is not pinned; what counts is that it gives one paragraph and that TEL follows intact.
TEST(Byte0xFFTest, InAStructuredValue) {
  const std::string text = Card({"N;ENCODING=QUOTED-PRINTABLE:Doe\xFF;x", "TEL:1"});
  Harness h(text);
  ASSERT_TRUE(h.DriveAll());
  const auto paragraphs = h.Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(TextOf(paragraphs[1]), "\n\t\t1\n");
  vcfhost::DriveOptions stops;
  stops.stopEvery = 1;
  stops.restore = true;
  // Compares a run that stops at each break and restores with an uninterrupted one, so both must
  // treat the byte alike.
  EXPECT_EQ(TraceOf(text, stops), TraceOf(text));
}

}  // namespace
