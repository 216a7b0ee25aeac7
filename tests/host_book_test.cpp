// The page and the text as an address book reads: links where a value is a
// telephone number, an e-mail address or a web address (and only there),
// the photo beside the name, the contents of a page of several cards,
// dates in ISO form, no rows for empty parts of a name or an address, and
// text wrapped at its width under its values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/render.h"
#include "html_check.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Render(std::string_view vcf, const char *format, int width = 80) {
  vcfhost::DriveOptions o;
  o.extractObjects = true;
  const vcfhost::DriveResult r = DriveOf(vcf, o);
  EXPECT_TRUE(r.ok) << r.error;
  vcfhost::RenderSettings s;
  s.format = vcfhost::FindFormat(format);
  s.width = width;
  return vcfhost::FormatDrive(r, s, nullptr);
}

std::string Html(std::string_view vcf) { return Render(vcf, "html"); }

std::string Card(const std::string &lines, const char *version = "2.1") {
  return std::string("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + lines + "END:VCARD\r\n";
}

std::string Link(const std::string &href, const std::string &text) {
  return "<a href=\"" + href + "\" rel=\"noopener noreferrer\">" + text + "</a>";
}

std::size_t Count(const std::string &s, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(BookPage, ValuesAreLinksInTheSummaryAndTheirRows) {
  const std::string page =
      Html(Card("FN:Jane Roe\r\nTEL;FAX:+49 30 1234568\r\nEMAIL;INTERNET:jane@roe.example\r\n"
                "URL:https://roe.example/?a=1&b=2\r\nADR:;;Unter den Linden 5;Berlin;;10117;\r\n"));
  EXPECT_EQ(CheckHtmlStructure(page), "");
  // Each twice: in the summary and in the property's row.
  EXPECT_EQ(Count(page, Link("tel:+49301234568", "+49 30 1234568")), 2u);
  EXPECT_EQ(Count(page, Link("mailto:jane@roe.example", "jane@roe.example")), 2u);
  EXPECT_EQ(
      Count(page, Link("https://roe.example/?a=1&amp;b=2", "https://roe.example/?a=1&amp;b=2")),
      2u);
  // The summary's address lines are no telephone numbers, whatever they
  // look like.
  EXPECT_THAT(page, Not(HasSubstr("tel:10117")));
  // The type words stay outside the link.
  EXPECT_THAT(page, HasSubstr("+49 30 1234568</a> </span><span class=\"types s6\">(Fax)</span>"));
}

TEST(BookPage, NoOtherSchemeIsEverALink) {
  const std::string page =
      Html(Card("FN:M\r\nURL:javascript:alert(1)\r\nURL;WORK: JavaScript:alert(2)\r\n"
                "URL;HOME:data:text/html,<b>x</b>\r\nURL:file:///etc/passwd\r\n"
                "EMAIL:\"><script>x</script>@example.org\r\nTEL:call me\r\n"));
  EXPECT_EQ(CheckHtmlStructure(page), "");
  EXPECT_EQ(Count(page, "<a "), 0u) << page;
  EXPECT_THAT(page, HasSubstr("javascript:alert(1)"));
  EXPECT_THAT(page, HasSubstr("data:text/html,&lt;b&gt;x&lt;/b&gt;"));
}

TEST(BookPage, ThePhotoStandsBesideTheNameAndLeavesTheList) {
  const std::string page = Html(SourceFile("examples/photo.vcf"));
  EXPECT_EQ(CheckHtmlStructure(page), "");
  const std::size_t header = page.find("</header>");
  const std::size_t portrait =
      page.find("<div class=\"portrait\"><img class=\"obj\" id=\"object-1\"");
  ASSERT_NE(portrait, std::string::npos) << page;
  // A part of the card of its own, after the summary and the properties
  // before it, which the card's grid places beside the summary.
  EXPECT_LT(header, portrait);
  EXPECT_EQ(page.rfind("</div>\n", portrait) + 7, portrait);
  EXPECT_EQ(Count(page, "<img"), 1u);
  EXPECT_THAT(page, Not(HasSubstr(">Photo</span>")));
  EXPECT_EQ(Count(page, "<div class=\"properties\">"), 2u);
  const std::string css = page.substr(page.find("<style>"));
  EXPECT_THAT(css, HasSubstr(".card>.portrait{grid-row:1;grid-column:2;"));
  EXPECT_THAT(css, HasSubstr(".card>.summary{grid-row:1;grid-column:1}"));
}

TEST(BookPage, APageOfSeveralCardsOpensWithTheirContents) {
  const std::string several =
      Html(Card("FN:Ada\r\n") + Card("N:Doe;John;;;\r\n") + Card("TEL:555 0100\r\n"));
  EXPECT_EQ(CheckHtmlStructure(several), "");
  EXPECT_THAT(several, HasSubstr("<title>3 contacts</title>"));
  EXPECT_THAT(several, HasSubstr("<li><a href=\"#card-1\">Ada</a></li>\n"
                                 "<li><a href=\"#card-2\">John Doe</a></li>\n"
                                 "<li><a href=\"#card-3\">Card 3</a></li>\n"));
  EXPECT_LT(several.find("<nav class=\"contents\""), several.find("<section class=\"card\""));
  const std::string one = Html(Card("N:Doe;John;;;\r\n"));
  EXPECT_THAT(one, HasSubstr("<title>John Doe</title>"));
  EXPECT_THAT(one, Not(HasSubstr("<nav")));
}

TEST(BookPage, DatesInIsoFormAndNoRowsForEmptyParts) {
  const std::string vcf = Card(
      "N:Doe;John;;;\r\nBDAY:19800322\r\nREV:19960415T231000Z\r\n"
      "ADR;WORK:;;1 Main St;Springfield;;62701;\r\nNOTE:19800322\r\n");
  const std::string page = Html(vcf);
  EXPECT_THAT(page, HasSubstr(">1980-03-22<"));
  EXPECT_THAT(page, HasSubstr(">1996-04-15T23:10:00Z<"));
  EXPECT_THAT(page, HasSubstr(">19800322<"));  // a note is no date
  for (const char *empty :
       {"PO box", "Extended address", "Region", "Country", "Prefix", "Suffix", "Additional names"})
    EXPECT_THAT(page, Not(HasSubstr(std::string(">") + empty + "<"))) << empty;
  EXPECT_THAT(page, HasSubstr(">Street<"));
  const std::string text = Render(vcf, "text");
  EXPECT_THAT(text, HasSubstr("Birthday                1980-03-22\n"));
  EXPECT_THAT(text, HasSubstr("Revision                1996-04-15T23:10:00Z\n"));
  EXPECT_THAT(text, HasSubstr("Note                    19800322\n"));
  EXPECT_THAT(text, HasSubstr("Address (Work)\n    Street              1 Main St\n"
                              "    Locality            Springfield\n"
                              "    Postal code         62701\n"));
  EXPECT_THAT(text, Not(HasSubstr("PO box")));
  EXPECT_THAT(text, HasSubstr("Name\n    Family name         Doe\n    Given name          John\n"
                              "Birthday"));
  // The trace still shows every part.
  const std::string trace = Render(vcf, "trace");
  EXPECT_EQ(Count(trace, "OutStringById 79417"), 1u);  // PO box
}

TEST(BookPage, ALongNameGoesOnInPiecesAndTheTitleKeepsItsStart) {
  std::string name;
  for (int i = 0; i < 40000; ++i) name += "n" + std::to_string(i) + " ";
  name.pop_back();  // some 270 KB: several pieces
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string first = Card("FN:" + name + "\r\nTITLE:Boss\r\nTEL:555\r\nEMAIL:a@b.c\r\n");
  const std::string page = Html(first);
  EXPECT_EQ(CheckHtmlStructure(page), "");
  EXPECT_THAT(page, HasSubstr("<h1 class=\"s3\"><span class=\"s3\">" + name +
                              "</span></h1>\n<h2 class=\"s4\"><span class=\"s4\">Boss<"));
  EXPECT_THAT(page, HasSubstr("<title>" + name.substr(0, 256) + ellipsis + "</title>"));
  EXPECT_THAT(page, HasSubstr(Link("tel:555", "555")));
  EXPECT_THAT(page, HasSubstr(Link("mailto:a@b.c", "a@b.c")));
  // The paragraphs before a long one come first, as held.
  const std::string later = Html(Card("FN:Jane\r\nTITLE:" + name + "\r\nTEL:555\r\n"));
  EXPECT_EQ(CheckHtmlStructure(later), "");
  EXPECT_THAT(later, HasSubstr("<header class=\"summary\">\n<h1 class=\"s3\"><span "
                               "class=\"s3\">Jane</span></h1>\n<h2 class=\"s4\"><span "
                               "class=\"s4\">" +
                               name + "</span></h2>\n<h4"));
  EXPECT_THAT(later, HasSubstr("<title>Jane</title>"));
  EXPECT_THAT(later, HasSubstr(Link("tel:555", "555")));
  // Cut before a character, not inside one.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
  const std::string two = Html(Card("FN:" + wide + "\r\n") + Card("FN:B\r\n"));
  EXPECT_THAT(two, HasSubstr("<li><a href=\"#card-1\">" + wide.substr(0, 512) + ellipsis + "</a>"));
  // A long run of blanks in a name closes up as a short one does.
  const std::string gap = Card("FN:a" + std::string(200000, ' ') + "b\r\n");
  EXPECT_THAT(Html(gap), HasSubstr("<h1 class=\"s3\"><span class=\"s3\">a b</span></h1>"));
  EXPECT_EQ(Render(gap, "text", 80).substr(0, 8), "a b\n===\n");
  // The text: the whole name, underlined as wide as it or its lines.
  EXPECT_THAT(Render(first, "text", 0),
              HasSubstr(name + "\n" + std::string(name.size(), '=') + "\nBoss\n"));
  const std::string text = Render(first, "text", 80);
  EXPECT_THAT(text, HasSubstr("\n" + std::string(80, '=') + "\nBoss\n"));
  std::string joined;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos && text[at] == 'n';
       at = nl + 1) {
    EXPECT_LE(nl - at, 80u);
    joined += text.substr(at, nl - at) + ' ';
  }
  EXPECT_EQ(joined, name + ' ');
}

// The columns of a name are counted as its pieces are laid out, a word at a
// time: a letter of two bytes (one column), a wide one (two) or one shown as
// "?" anywhere in names of every length around a word's is counted so.
TEST(BookText, TheNameIsUnderlinedAsWideAsItsColumns) {
  const struct {
    const char *letter;
    std::size_t columns;
  } letters[] = {{"\xC3\xA9", 1}, {"\xE5\xB1\xB1", 2}, {"\xC2\x85", 1}};
  for (const auto &l : letters) {
    for (std::size_t size = 1; size <= 20; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string name(size, 'n');
        name.replace(at, 1, l.letter);
        const std::string text = Render(Card("FN;CHARSET=UTF-8:" + name + "\r\n"), "text", 0);
        const std::size_t nl = text.find('\n');
        ASSERT_NE(nl, std::string::npos);
        EXPECT_EQ(text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1),
                  std::string(size - 1 + l.columns, '='))
            << name;
      }
    }
  }
}

TEST(BookText, LongValuesWrapUnderTheirValue) {
  std::string note;
  for (int i = 1; i <= 30; ++i) note += " word" + std::to_string(i);
  const std::string vcf = Card("FN:A\r\nNOTE:" + note.substr(1) + "\r\n");
  const std::string text = Render(vcf, "text", 60);
  EXPECT_THAT(text, HasSubstr("Note                    word1 word2 word3 word4 word5 word6\n"
                              "                        word7 word8 word9 word10 word11\n"));
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    EXPECT_LE(nl - at, 60u) << text.substr(at, nl - at);
  EXPECT_THAT(Render(vcf, "text", 0),
              HasSubstr("Note                    " + note.substr(1) + "\n"));
}

// The commonest lines are laid out on short paths of their own, the others
// on the general one: each pair of cases sits on the two sides of what a
// short path takes (a line of exactly the width and one that wraps, a
// value that begins with a blank, a letter beyond ASCII, a part's label so
// long that its value goes on to the next column of eight, a type list
// beside or above its value), and both come out as the general path lays
// them out.
TEST(BookText, CommonLinesComeOutAsAnyOther) {
  vcfhost::LabelTable longLabel;  // the label of a given name, 22 letters
  ASSERT_TRUE(longLabel.Parse("79413\tA given name, long one\n", nullptr));
  const struct {
    const char *lines;
    const vcfhost::LabelTable *labels;
    const char *expected;
  } cases[] = {
      {"ORG:Alpha;Beta\r\n", nullptr,
       "Organization            Alpha\n                        Beta\n"},
      {"NOTE:aaaa bbbb cccc d\r\n", nullptr, "\nNote                    aaaa bbbb cccc d\n"},
      {"NOTE:aaaa bbbb cccc dd\r\n", nullptr,
       "\nNote                    aaaa bbbb cccc\n                        dd\n"},
      {"NOTE:x\\naaaa bbbb cccc d\r\n", nullptr, "\n                        aaaa bbbb cccc d\n"},
      {"NOTE:x  \\nab  \\nc\r\n", nullptr,
       "\nNote                    x\n                        ab\n                        c\n"},
      {"NOTE:x\\naaaa bbbb cccc dd\r\n", nullptr,
       "\n                        aaaa bbbb cccc\n                        dd\n"},
      {"NOTE:x\\n aaaa bbbb cccc dd\r\n", nullptr,
       "\nNote                    x\n                         aaaa bbbb cccc\n"
       "                        dd\n"},
      {"NOTE;CHARSET=UTF-8:x\\ncaf\xC3\xA9\r\n", nullptr,
       "\n                        caf\xC3\xA9\n"},
      {"N:Doe;John\r\n", nullptr, "\n    Given name          John\n"},
      {"N:Doe;John\r\n", &longLabel, "\n    A given name, long one      John\n"},
      {"TEL;WORK;VOICE:+1 555\r\n", nullptr,
       "\n+1 555 (Work, Voice)\n\nVersion                 3.0\n"},
      {"TEL;WORK;VOICE:+1 555\r\n", nullptr,
       "\nTelephone (Work, Voice)\n                        +1 555\n"},
      {"EMAIL;INTERNET:a@b.example\r\n", nullptr, "\nE-mail (Internet)       a@b.example\n"},
  };
  for (const auto &c : cases) {
    const std::string vcf = Card(std::string("FN:A\r\n") + c.lines, "3.0");
    vcfhost::DriveOptions o;
    const vcfhost::DriveResult r = DriveOf(vcf, o);
    ASSERT_TRUE(r.ok) << r.error;
    vcfhost::RenderSettings s;
    s.format = vcfhost::FindFormat("text");
    s.labels = c.labels;
    s.width = 40;
    EXPECT_THAT(vcfhost::FormatDrive(r, s, nullptr), HasSubstr(c.expected)) << c.lines;
  }
}

// Every run of `from` blanks or more in `s` made `to - from` longer.
std::string WidenBlanks(const std::string &s, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t run = s.find_first_not_of(' ', at);
    const std::size_t end = run == std::string::npos ? s.size() : run;
    if (end - at >= from)
      out.append(end - at - from + to, ' ');
    else
      out.append(s, at, end - at);
    if (end == s.size()) break;
    const std::size_t next = s.find(' ', end);
    out.append(s, end, (next == std::string::npos ? s.size() : next) - end);
    at = next == std::string::npos ? s.size() : next;
  }
  return out;
}

TEST(BookPage, ALongRunOfBlanksShowsAsAShortOneDoes) {
  // A run far longer than a piece goes to the writers as a count; shown or
  // not, it must come out as the same run of a few blanks read whole does,
  // only as long.  Words long enough to come in pieces themselves go before
  // and after some of them.
  std::string words;
  for (int i = 0; i < 9000; ++i) words += "w" + std::to_string(i) + " ";
  auto qp = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i % 24 == 23 ? "=20=\r\n" : "=20";
    return s;
  };
  auto plain = [](std::size_t n) { return std::string(n, ' '); };
  // As long as each other by whole tab stops.
  constexpr std::size_t kShort = 97, kLong = kShort + 8 * 37500;
  const std::string gap(kShort, ' ');
  struct Case {
    const char *what;
    std::string before, after;
    bool quoted;
    // What the short value shows in a page as a link or a date, and the
    // long one as written instead: so long a value is no link or date.
    std::string shown = {}, written = {};
    // Blanks alone between two tabs: the page makes a cell of them once
    // they are too many to be held until the tab after them comes.
    bool pageToo = true;
    // How long the long run is: as long as a piece, what follows it is the
    // first character past the piece.
    std::size_t blanks = kLong;
  } cases[] = {
      {"a visible byte after them", "NOTE:a", "b", false},
      {"the value's end after them", "NOTE:a", "", false},
      {"a line end after them", "NOTE;ENCODING=QUOTED-PRINTABLE:a", "=0D=0Ab", true},
      {"quoted-printable blanks", "NOTE;ENCODING=QUOTED-PRINTABLE:a", "b", true},
      {"a tab among them", "NOTE:a", "\t   b", false},
      {"the full name", "FN:a", "b", false},
      {"words before and after", "NOTE:" + words, words + "z", false},
      {"a telephone number's end", "TEL;WORK:555", "", false,
       "<a href=\"tel:555\" rel=\"noopener noreferrer\">555</a>", "555"},
      {"a telephone number either side", "TEL:555", "1", false,
       "<a href=\"tel:5551\" rel=\"noopener noreferrer\">555" + gap + "1</a>", "555" + gap + "1"},
      {"an address's end", "URL:http://x.org/", "", false,
       "<a href=\"http://x.org/\" rel=\"noopener noreferrer\">http://x.org/</a>", "http://x.org/"},
      {"an address given by reference", "PHOTO;VALUE=URL:http://x.org/", "", false,
       "<a href=\"http://x.org/\" rel=\"noopener noreferrer\">http://x.org/</a>", "http://x.org/"},
      {"a date's end", "BDAY:19800322", "", false, "1980-03-22", "19800322" + gap},
      {"a date either side", "BDAY:1980", "0322", false},
      {"a \"(\" before them", "NOTE:555 (", "1", false},
      {"a \"(\" before them, the value's end after", "NOTE:555 (", "", false},
      {"a tab before them", "NOTE:a\t", "b", false},
      {"a tab before them, the value's end after", "NOTE:a\t", "", false},
      {"a tab either side", "NOTE:a\t", "\tb", false, {}, {}, false},
      {"a tab before quoted-printable blanks", "NOTE;ENCODING=QUOTED-PRINTABLE:a=09", "b", true},
      {"a value that begins with them", "X-FOO:", "b", false},
      {"a value that begins with them, its end after them", "X-FOO:", "", false},
      {"a value that begins with them, as many as a piece holds",
       "X-FOO:",
       "b",
       false,
       {},
       {},
       true,
       64u << 10},
      {"a value that begins with them, a tab after them", "X-FOO:", "\tb", false},
      {"a value that begins with them, a tab and its end after them", "X-FOO:", "\t", false},
      {"an address given by reference that begins with them, a tab after them",
       "PHOTO;VALUE=URL:", "\thttp://x.org/", false},
      {"a value that begins with them, a UTF-8 letter after them",
       "X-FOO;CHARSET=UTF-8:", "\xC3\xA9", false},
      {"a value that begins with them, a Latin-1 letter after them",
       "X-FOO;CHARSET=ISO-8859-1:", "\xE9", false},
      {"a value that begins with them, a combining mark after them",
       "X-FOO;CHARSET=UTF-8:", "\xCC\x81", false},
      {"a value that begins with them, controls after them", "X-FOO;CHARSET=UTF-8:", "\xC2\x85\x01",
       false},
      {"a value below a long label that begins with them",
       "X-A-LABEL-TOO-LONG-TO-STAND-BESIDE:", "b", false},
      {"an address given by reference that begins with them", "PHOTO;VALUE=URL:", "http://x.org/",
       false, "<a href=\"http://x.org/\" rel=\"noopener noreferrer\">http://x.org/</a>",
       "http://x.org/"},
      {"a part of an address that begins with them", "ADR:;;", "1 Main St;Town", false},
      {"an empty part of an address", "ADR:;;", ";Town", false},
      {"raw parameters of a label line", "X-BAR;A=", "b:v", false},
      {"raw parameters of a label line, its end after them", "X-BAR;A=b", ":v", false},
      {"raw parameters of a label line, a tab before them", "X-BAR;A=\t", "b:v", false},
      {"raw parameters of a label line, a tab before them and one after", "X-BAR;A=\t", "\tb:v",
       false},
  };
  for (const Case &c : cases) {
    auto card = [&](std::size_t n) {
      return Card("N:Blank;Value\r\n" + c.before + (c.quoted ? qp(n) : plain(n)) + c.after +
                  "\r\n");
    };
    const std::string shortCard = card(kShort), longCard = card(c.blanks);
    for (const char *format : {"text", "html"})
      for (int width : {80, 0}) {
        if (format == std::string("html") && (width == 0 || !c.pageToo)) continue;
        const std::string got = Render(longCard, format, width);
        std::string shortOut = Render(shortCard, format, width);
        if (format == std::string("html") && !c.shown.empty()) {
          // The property's row: the summary closes the blanks up, and its
          // link or date stays.
          const std::size_t at = shortOut.rfind(c.shown);
          ASSERT_NE(at, std::string::npos) << c.what;
          shortOut.replace(at, c.shown.size(), c.written);
        }
        const std::string want = WidenBlanks(shortOut, kShort, c.blanks);
        const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        EXPECT_TRUE(got == want) << c.what << ", " << format << ", width " << width
                                 << ": from byte " << differ.first - got.begin() << " on, "
                                 << got.substr(differ.first - got.begin(), 60) << " for "
                                 << want.substr(differ.second - want.begin(), 60);
      }
  }
}

TEST(BookText, ATabLateInALongValueKeepsItsLinesUnderTheValue) {
  // Tabs far to the right, the second in a later piece of the value: lines
  // standing under them would be nearly all blanks.
  std::string value;
  for (int i = 0; i < 12000; ++i) value += "w" + std::to_string(i) + (i % 3000 == 200 ? "\t" : " ");
  const std::string text = Render(Card("FN:A\r\nNOTE:" + value + "\r\n"), "text", 80);
  EXPECT_LT(text.size(), 2 * value.size());
  const std::size_t note = text.find("Note ");
  ASSERT_NE(note, std::string::npos);
  std::string shown;
  for (std::size_t at = note, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = text.substr(at, nl - at);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find_first_not_of(' ', at == note ? 4 : 0), 24u) << line;
    shown += line.substr(24) + ' ';
  }
  // Every word, in order.
  std::istringstream in(value), out(shown);
  const std::vector<std::string> given{std::istream_iterator<std::string>(in), {}};
  const std::vector<std::string> written{std::istream_iterator<std::string>(out), {}};
  EXPECT_EQ(written, given);
}

}  // namespace
