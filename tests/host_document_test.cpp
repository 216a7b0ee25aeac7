// The document model and its text writer, fed with output calls shaped as
// the filter makes them; and the label table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/document.h"
#include "host/writers.h"
#include "test_support.h"

namespace {

using vcfhost::Event;

// Writes output calls the way the filter's renderers do.
class Calls {
 public:
  Calls &Out(int slot, std::vector<std::int32_t> args, std::vector<std::int32_t> rec = {},
             int recArg = -1) {
    Event e;
    e.out.slot = slot;
    e.out.args = std::move(args);
    e.out.record = std::move(rec);
    e.out.recordArg = recArg;
    events.push_back(std::move(e));
    return *this;
  }
  Calls &Section() { return Out(VW_SO_SECTIONSTART, {0, 0, 0}); }
  Calls &Define(int id, int kind, int height = 0) {
    Out(VW_SO_STYLEBEGIN, {VW_STYLE_MARKER, id}, {28, id, kind, 0, -1, -1, 0}, 2);
    Out(VW_SO_COMMAND, {8, 2, 1, 0});
    if (height != 0) Out(VW_SO_CHARHEIGHT, {height});
    if (kind == 1) Out(VW_SO_TABSTOP, {}, {1, 0, 0, 360}, 0);
    return Out(VW_SO_STYLEEND, {VW_STYLE_MARKER, id});
  }
  Calls &Sheet() {
    for (int id = 0; id <= 2; ++id) Define(id, 0);
    Define(3, 0, 44).Define(4, 0, 32).Define(5, 0, 28).Define(6, 0, 24);
    return Define(7, 1).Define(8, 1);
  }
  Calls &Style(int id) { return Out(VW_SO_COMMAND, {28, 0, id, 0}); }
  Calls &Text(const std::string &s) {
    for (unsigned char c : s) Out(VW_SO_CHAR, {c});
    return *this;
  }
  Calls &Tab() { return Out(VW_SO_SPECIAL, {1}); }
  Calls &End() { return Out(VW_SO_SPECIAL, {5}); }
  Calls &Sep() { return Out(VW_SO_SPECIAL, {6}); }
  Calls &Label(int id) { return Out(VW_SO_STRINGBYID, {id}); }
  Calls &Break(int kind = 1) { return Out(VW_SO_BREAK, {kind, 0}); }
  Calls &TypeList(std::vector<int> ids) {
    Text("        ( ");
    for (int id : ids) Label(id).Sep();
    return Text(" )").End();
  }
  // A text property: label line, value in the value column.
  Calls &Property(int label, const std::string &value) {
    Style(8).Style(0).Label(label).End().Style(1);
    return Tab().Tab().Text(value).End().Break();
  }
  std::vector<Event> events;
};

// The text a render makes of the calls; `objects` as the drive read them,
// each after a VwDoSpecial among the calls.
std::string Render(const Calls &c, const vcfhost::LabelTable &labels,
                   std::vector<vcfhost::AnnouncedObject> objects = {}) {
  vcfhost::DriveResult drive;
  drive.ok = true;
  drive.events = c.events;
  drive.objects = std::move(objects);
  vcfhost::RenderSettings settings;
  settings.labels = &labels;
  return vcfhost::FormatDrive(drive, settings, nullptr);
}

vcfhost::LabelTable Labels(const char *text) {
  vcfhost::LabelTable t;
  std::string error;
  EXPECT_TRUE(t.Parse(text, &error)) << error;
  return t;
}

const char kSomeLabels[] =
    "79393\tFull name\n79406\tTelephone\n79399\tName\n79412\tFamily name\n"
    "79413\tGiven name\n79429\tWork\n79431\tVoice\n79402\tPhoto\n";

TEST(TextDocument, SummaryThenPropertiesWithValuesInOneColumn) {
  Calls c;
  c.Section().Sheet();
  // Summary: the name from N's parts, then a phone with its type list.
  c.Style(3).Text("Dr.").Sep().Text("John").Sep().Sep().Text("Doe").Sep().Break();
  c.Style(6).Text("555 0100").TypeList({79429, 79431}).Break();
  c.Style(6).End().Break();  // no URL: an empty line
  c.End();                   // the summary's own last line end
  c.Property(79393, "John Doe");
  // TEL;WORK;VOICE: the type list ends the label line, the value goes below.
  c.Style(8).Style(0).Label(79406).Style(1).TypeList({79429, 79431}).Style(1);
  c.Tab().Tab().Text("555 0100").End().Break();
  // N: rows of component label and value.
  c.Style(7).Style(0).Label(79399).End();
  c.Style(2).Tab().Label(79412).Style(1).Tab().Text("Doe").End();
  c.Style(2).Tab().Label(79413).Style(1).Tab().Text("John").End().Break();
  // A label the table lacks.
  c.Property(79400, "first").Break(2);

  EXPECT_EQ(Render(c, Labels(kSomeLabels)),
            "Dr. John Doe\n"
            "============\n"
            "555 0100 (Work, Voice)\n"
            "\n"
            "Full name               John Doe\n"
            "Telephone (Work, Voice)\n"
            "                        555 0100\n"
            "Name\n"
            "    Family name         Doe\n"
            "    Given name          John\n"
            "[79400]                 first\n");
}

// A type list is classified once, for every writer: "( a, b )" becomes
// the words a and b; a "(" that nothing closes on its line stays text.
TEST(Document, TypeListsAreWordsForEveryFormat) {
  Calls c;
  c.Section().Sheet();
  c.Style(6).Text("555 0100").TypeList({79429, 79431}).Break();
  c.Style(6).Text("odd (").End().Text(" )").Break();
  c.Break(2);
  vcfhost::DriveResult drive;
  drive.ok = true;
  drive.events = c.events;
  const vcfhost::LabelTable labels = Labels(kSomeLabels);
  vcfhost::RenderSettings settings;
  settings.labels = &labels;
  EXPECT_EQ(vcfhost::FormatDrive(drive, settings, nullptr), "555 0100 (Work, Voice)\nodd (\n)\n");
  settings.format = vcfhost::FindFormat("html");
  const std::string page = vcfhost::FormatDrive(drive, settings, nullptr);
  EXPECT_THAT(page, testing::HasSubstr("555 0100 </span><span class=\"types s6\">(Work, "
                                       "Voice)</span>"));
  EXPECT_THAT(page, testing::HasSubstr("<span class=\"s6\">odd (</span>"));
}

TEST(TextDocument, CardsAreSeparatedByOneBlankLine) {
  Calls c;
  c.Section().Sheet().Style(3).Text("A").Break().End().Property(79393, "A").Break(3);
  c.Section().Style(3).Text("B").Break().End().Property(79393, "B").Break(2);
  EXPECT_EQ(Render(c, Labels(kSomeLabels)),
            "A\n=\n\nFull name               A\n"
            "\n"
            "B\n=\n\nFull name               B\n");
}

TEST(TextDocument, ValueBytesShowAsUtf8WhateverTheirCharacterSet) {
  struct Case {
    std::string bytes;
    const char *shown;
  } cases[] = {
      {"M\xC3\xBCller", "M\xC3\xBCller"},  // UTF-8 stays
      {"M\xFCller", "M\xC3\xBCller"},      // Latin-1 is converted
      {"a\rb\x01", "ab?"},                 // carriage return dropped, controls shown
  };
  for (const Case &k : cases) {
    Calls c;
    c.Section().Sheet().Property(79393, k.bytes).Break(2);
    EXPECT_EQ(Render(c, Labels(kSomeLabels)),
              "Full name               " + std::string(k.shown) + "\n");
  }
}

// Summary lines and label lines close up their runs of blanks wherever the
// runs stand: the search for two blanks in a row looks at many bytes at a
// time, so a pair at the edge of a look, or in the last bytes, must not
// slip through.
TEST(TextDocument, BlanksCloseUpWhereverTheyStandInALine) {
  for (std::size_t size : {7, 8, 15, 16, 17, 31, 32, 33, 47}) {
    for (std::size_t at = 1; at + 2 < size; ++at) {
      std::string text(size, 'x');
      text[at] = text[at + 1] = ' ';
      if (at + 3 < size) text[at + 3] = ' ';  // and a single blank after them
      std::string shown;                      // every run of blanks as one
      for (char ch : text)
        if (ch != ' ' || shown.back() != ' ') shown += ch;
      if (shown.back() == ' ') shown.pop_back();
      Calls c;
      c.Section().Sheet().Style(6).Text(text).Break().End();
      c.Style(8).Style(0).Label(79406).Style(1).Text(" " + text).End().Break().Break(2);
      EXPECT_EQ(Render(c, Labels(kSomeLabels)), shown + "\n\nTelephone " + shown + "\n")
          << "size " << size << ", blanks at " << at;
    }
  }
}

TEST(TextDocument, ObjectsAreNamedWhereTheyStand) {
  Calls c;
  c.Section().Sheet().Style(8).Style(0).Label(79402).End().Style(1);
  c.Out(VW_SO_GETOBJECTCONTEXT, {}).Out(VW_SO_COMMAND, {193, 256, 120, 980});
  c.Out(VW_SO_COMMAND, {194, 0, 0, 0});
  c.Out(VW_SO_EMBEDDEDOBJECT, {}, std::vector<std::int32_t>(VW_OBJECT_WORDS), 0);
  c.End().Break().Break(2);
  EXPECT_EQ(Render(c, Labels(kSomeLabels)),
            "Photo                   [object 1: photo, base64 text at bytes 120..980, not\n"
            "                        extracted; use --objects DIR to extract it]\n");
  // Read by the drive: what it is and how large.
  Calls read = c;
  Event special;
  special.isHostCall = true;
  special.host = {"VwDoSpecial", true, 0};
  read.events.push_back(special);
  vcfhost::AnnouncedObject png;
  png.number = 1;
  png.extracted = true;
  png.bytes = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(623, 'x');
  EXPECT_EQ(Render(read, Labels(kSomeLabels), {png}),
            "Photo                   [object 1: PNG image, 631 bytes]\n");
}

// The two lines of long blanks around a tab in a line with a label, as the
// filter's calls make them: an address given by reference (the blanks
// before the tab), and a label line's raw parameters (the blanks after it).
struct BlankLines {
  Calls beforeTab, afterTab;
  BlankLines(std::int32_t valueLabel, const std::string &blanks) {
    beforeTab.Section().Sheet().Style(8).Style(0).Label(79402).End().Style(1).Style(7).Style(2);
    beforeTab.Tab().Label(valueLabel).Tab().Style(1).Text(blanks).Tab();
    beforeTab.Text("http://x.org/").End().Break().Break(2);
    afterTab.Section().Sheet().Style(8).Style(0).Text("X-BAR").Style(1).Text(" ( A=").Tab();
    afterTab.Text(blanks + "b )").End().Tab().Tab().Text("v").End().Break().Break(2);
  }
};

// Long runs of blanks that the builder cannot hand on as a count: before a
// tab in a line with a label, which shows or not by what follows the tab,
// and after a tab in a label line, which is laid out whole.  However many,
// it holds none of them as bytes of its paragraph, and the writer is told
// every one.
TEST(Document, BlanksAroundATabInALabelledLineAreNoBytesOfTheParagraph) {
  class Longest : public vcfhost::DocumentWriter {
   public:
    void Write(const vcfhost::Paragraph &p) override {
      used = std::max(used, p.used);
      for (const vcfhost::Run &r : p)
        if (r.kind == vcfhost::RunKind::Text) text += r.text;
    }
    void EndCard() override {}
    std::size_t used = 0;
    std::string text;
  };
  const std::string blanks(1u << 20, ' ');
  const BlankLines lines(79386, blanks);
  const Calls &beforeTab = lines.beforeTab, &afterTab = lines.afterTab;
  const struct {
    const char *what;
    const Calls &calls;
    std::string text;
  } cases[] = {
      {"before a tab", beforeTab, blanks + "http://x.org/"},
      {"after a tab in a label line", afterTab, "X-BAR ( A=" + blanks + "b )v"},
  };
  const vcfhost::LabelTable table = Labels(kSomeLabels);
  for (const auto &c : cases) {
    vcfhost::LabelUse labels(table);
    Longest writer;
    vcfhost::DocumentBuilder builder(&labels, &writer);
    vcfhost::Replay(c.calls.events, &builder);
    builder.Finish();
    EXPECT_LT(writer.used, vcfhost::DocumentBuilder::kPieceBytes) << c.what;
    EXPECT_TRUE(writer.text == c.text) << c.what << ": " << writer.text.size() << " bytes";
  }
}

// The same runs of blanks through the text writer: as many of them as
// there are show (a line of them, wrapped or not), or close up to one in a
// label line, and the writer gathers none of them into its line.
TEST(TextDocument, BlanksAroundATabInALabelledLineAreNotGathered) {
  const std::size_t n = 1u << 20;
  const std::string blanks(n, ' ');
  const BlankLines lines(79406, blanks);
  const Calls &beforeTab = lines.beforeTab, &afterTab = lines.afterTab;
  // "    Telephone" and the blanks to the value column, the run, and the
  // tab's blanks to the next stop of every eight.
  const std::string line = "    Telephone" + std::string(11 + n + 8, ' ');
  const struct {
    const char *what;
    const Calls &calls;
    int width;
    std::string text;
  } cases[] = {
      {"before a tab, wrapped", beforeTab, 80,
       "Photo\n" + line + "\n" + std::string(24, ' ') + "http://x.org/\n"},
      {"before a tab, not wrapped", beforeTab, 0, "Photo\n" + line + "http://x.org/\n"},
      {"after a tab in a label line", afterTab, 80, "X-BAR ( A= b )          v\n"},
  };
  const vcfhost::LabelTable table = Labels(kSomeLabels);
  for (const auto &c : cases) {
    vcfhost::DriveResult drive;
    drive.ok = true;
    drive.events = c.calls.events;
    vcfhost::RenderSettings settings;
    settings.labels = &table;
    settings.width = c.width;
    vcfhost::TakeLargestTextLine();
    const std::string text = vcfhost::FormatDrive(drive, settings, nullptr);
    EXPECT_TRUE(text == c.text) << c.what << ": " << text.size() << " bytes, " << text.substr(0, 40)
                                << "...";
    EXPECT_LT(vcfhost::TakeLargestTextLine(), n / 4) << c.what;
  }
}

TEST(LabelTable, ParsesIdentifierTabTextAndRefusesAnythingElse) {
  vcfhost::LabelTable t;
  std::string error;
  ASSERT_TRUE(t.Parse("# comment\r\n\n79393\tFull name\r\n79394\t\n", &error)) << error;
  EXPECT_EQ(t.Text(79393), "Full name");
  EXPECT_EQ(t.Text(79394), "");
  EXPECT_EQ(t.Text(79395), "[79395]");
  for (const char *bad :
       {"79393 Full name\n", "x79393\tA\n", "\tA\n", "79393x\tA\n", "99999999999\tA\n"}) {
    vcfhost::LabelTable u;
    EXPECT_FALSE(u.Parse(std::string("79000\tok\n") + bad, &error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// Every identifier the filter names has an English text built in.
TEST(LabelTable, BuiltInTextsCoverEveryLabelTheFilterUses) {
  const vcfhost::LabelTable t = vcfhost::LabelTable::BuiltIn();
  for (int id = VW_LABEL_FIRST; id <= VW_LABEL_LAST; ++id) {
    if (id == 79389 || id == 79390) continue;  // not used by any label
    EXPECT_TRUE(t.Has(id)) << id;
  }
  EXPECT_EQ(t.Text(79429), "Work");
  EXPECT_EQ(t.Text(79454), "PGP");
}

TEST(ObjectType, IsToldByTheFirstBytes) {
  struct Case {
    std::string bytes;
    const char *ext;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0rest", "jpg"},
      {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "png"},
      {"GIF89a....", "gif"},
      {"GIF87a....", "gif"},
      {"BM" + std::string(20, '\0'), "bmp"},
      {std::string("II*\0....", 8), "tif"},
      {std::string("MM\0*....", 8), "tif"},
      {std::string("RIFF\x24\x08\0\0WAVEfmt ", 16), "wav"},
      {std::string("RIFF\x24\x08\0\0AVI LIST", 16), "bin"},
      {"\xFF\xD8", "bin"},
      {"", "bin"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(vcfhost::DetectObjectType(c.bytes).extension, c.ext) << c.bytes;
}

}  // namespace
