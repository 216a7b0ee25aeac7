// The HTML writer and the host's character sets: escaping, UTF-8 output for
// any bytes, the page's structure, styles, tab-stop columns and objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "host/batch.h"
#include "host/charset.h"
#include "host/find_mark.h"
#include "host/html_writer.h"
#include "host/markup.h"
#include "host/wrap.h"
#include "host/writers.h"
#include "html_check.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Render(std::string_view vcf, const vcfhost::FormatInfo *format,
                   const std::string &lang = "en") {
  vcfhost::DriveOptions o;
  o.extractObjects = true;
  const vcfhost::DriveResult r = DriveOf(vcf, o);
  EXPECT_TRUE(r.ok) << r.error;
  vcfhost::RenderSettings s;
  s.format = format;
  s.lang = lang;
  return vcfhost::FormatDrive(r, s, nullptr);
}

std::string Html(std::string_view vcf) { return Render(vcf, vcfhost::FindFormat("html")); }
std::string Text(std::string_view vcf) { return Render(vcf, vcfhost::FindFormat("text")); }

std::string Card(const std::string &lines) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + lines + "END:VCARD\r\n";
}

// The text between the first `open` and the `close` after it.
std::string Between(const std::string &s, const std::string &open, const std::string &close) {
  const std::size_t a = s.find(open);
  if (a == std::string::npos) return {};
  const std::size_t b = s.find(close, a + open.size());
  if (b == std::string::npos) return {};
  return s.substr(a + open.size(), b - a - open.size());
}

TEST(EscapeHtml, EveryMarkupCharacterBecomesAnEntity) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"plain", "plain"},
      {"<script>", "&lt;script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"a & b", "a &amp; b"},
      {"it's", "it&#39;s"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(vcfhost::EscapeHtml(c.in), c.out) << c.in;
  // Long texts are looked at many bytes at a time: a markup character at
  // any place of one, and the text appended to a string and put into an
  // output, give the same.
  const std::pair<char, const char *> entities[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
  for (const auto &[ch, entity] : entities) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string text(40, 'x'), expected(40, 'x');
      text[at] = ch;
      text += "\xC3\xA9 tail";
      expected.replace(at, 1, entity);
      expected += "\xC3\xA9 tail";
      std::string appended = "before:", put;
      vcfhost::AppendEscaped(&appended, text);
      vcfhost::Markup markup;
      markup.Append("before:");
      vcfhost::AppendEscaped(&markup, text);
      {
        vcfhost::Output out(&put);
        vcfhost::PutEscaped(out, text);
      }
      EXPECT_TRUE(vcfhost::EscapeHtml(text) == expected && appended == "before:" + expected &&
                  markup.View() == "before:" + expected && put == expected)
          << ch << " at " << at;
    }
  }
}

// A card's text is escaped in the same pass that finds whether it is shown
// as it is (printable ASCII, and plain two-byte UTF-8 where the character
// set allows it): for any length, any place of the byte that decides, and
// a character cut by the stretches a long text goes in, the answer is that
// of the check alone, and the markup that of the escape alone (or nothing).
TEST(AppendShownEscaped, AgreesWithTheCheckAndTheEscapeApart) {
  const char *const pieces[] = {
      "<",     "&",    "'",    "\"",   " ",  "\xC3\xA9",     "\xC2\xA0", "\xC2\x85", "\xC3",
      "\xC3x", "\xA9", "\x7F", "\x01", "\t", "\xE2\x82\xAC", "\xDF\xBF", "\xC1\xBF"};
  const auto check = [](const std::string &text, bool twoByte) {
    vcfhost::Markup markup;
    markup.Append("before:");
    const bool shown = vcfhost::AppendShownEscaped(&markup, text, twoByte);
    const bool expected = twoByte ? vcfhost::IsPlainUtf8(text) : vcfhost::IsPlainAscii(text);
    EXPECT_EQ(shown, expected) << text.size() << ": " << text.substr(0, 60);
    EXPECT_EQ(markup.View(), "before:" + (expected ? vcfhost::EscapeHtml(text) : std::string()))
        << text.size() << ": " << text.substr(0, 60);
  };
  for (const char *piece : pieces) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'x');
        text.insert(at, piece);
        check(text, true);
        check(text, false);
      }
    }
    // About the end of the first stretch of a long text.
    for (std::size_t at = 4090; at <= 4100; ++at) {
      std::string text(5000, 'y');
      text.insert(at, piece);
      check(text, true);
      check(text, false);
    }
  }
}

// A text is looked at in pieces whose size depends on its length (a short
// one as two halves that overlap, a long one's tail as the sixteen bytes
// that end it): for every length and every place of the first mark, that
// mark is found, a later one does not hide it, and marks just outside the
// text are never seen.
constexpr std::array<char, 2> kTestMarks{'<', '&'};
TEST(FindMark, FindsTheFirstMarkOfAnyTextAndNothingOutsideIt) {
  for (std::size_t length = 0; length <= 48; ++length) {
    for (std::size_t first = 0; first <= length; ++first) {  // `length`: none
      std::string buffer = "<&" + std::string(length, 'x') + "&<";
      char *const text = buffer.data() + 2;
      if (first < length) text[first] = '&';
      if (first + 1 < length) text[length - 1] = '<';
      const char *found = vcfhost::FindMark<kTestMarks>(text, text + length);
      EXPECT_EQ(found - text, static_cast<std::ptrdiff_t>(first))
          << "length " << length << ", first mark at " << first;
    }
  }
}

// Rows are put together in a Markup that grows as they need: every kind of
// append, across many growths and after a part is taken back, keeps every
// byte, and a moved Markup (a row's cells are kept in a vector) keeps them
// too and leaves an empty one that can be used again.
TEST(Markup, KeepsEveryByteAsItGrows) {
  vcfhost::Markup markup;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string word(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
    markup.Append("<div class=\"c");
    markup.AppendInt(i - 1500);
    markup.Append(word);
    markup.Append('>');
    markup.AppendRepeated(' ', static_cast<std::size_t>(i % 5));
    expected += "<div class=\"c" + std::to_string(i - 1500) + word + ">" +
                std::string(static_cast<std::size_t>(i % 5), ' ');
    if (i % 7 == 0) {
      const std::size_t keep = expected.size() / 2;
      markup.Truncate(keep);
      expected.resize(keep);
    }
  }
  ASSERT_EQ(markup.View(), expected);
  EXPECT_EQ(markup.size(), expected.size());
  EXPECT_EQ(markup.back(), expected.back());

  vcfhost::Markup moved(std::move(markup));
  EXPECT_EQ(moved.View(), expected);
  EXPECT_TRUE(markup.empty());  // moved from, and usable again
  markup.Append("again");
  EXPECT_EQ(markup.View(), "again");
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

// A long run of blanks is held as a count: only its first blank is a byte
// of the Markup, whatever is appended, taken back or moved around it, and
// WriteTo gives every blank.
TEST(Markup, HoldsLongRunsOfBlanksAsACount) {
  struct Sink {
    std::string text;
    void Put(std::string_view s) { text += s; }
    void PutRepeated(char c, std::size_t n) { text.append(n, c); }
  };
  const auto written = [](const vcfhost::Markup &m) {
    Sink sink;
    m.WriteTo(sink);
    return sink.text;
  };
  constexpr std::size_t kLong = vcfhost::Markup::kHeldBlanks;
  vcfhost::Markup markup;
  markup.Append("<a>");
  markup.AppendBlanks(kLong + 5);
  markup.AppendBlanks(kLong);  // goes on from the run held
  markup.Append("b");
  const std::size_t mark = markup.size();
  markup.AppendBlanks(kLong - 1);  // too short to hold
  markup.Append("c");
  markup.AppendBlanks(3 * kLong);
  std::string expected = "<a>" + std::string(2 * kLong + 5, ' ') + "b" +
                         std::string(kLong - 1, ' ') + "c" + std::string(3 * kLong, ' ');
  EXPECT_EQ(markup.size(), 3 + 1 + 1 + (kLong - 1) + 1 + 1);
  EXPECT_TRUE(markup.HoldsBlanks());
  EXPECT_TRUE(written(markup) == expected);

  markup.Truncate(mark);  // takes back the run held after the mark
  markup.Append("d");
  expected = "<a>" + std::string(2 * kLong + 5, ' ') + "bd";
  EXPECT_TRUE(written(markup) == expected);

  vcfhost::Markup row;
  row.Append("<row>");
  row.Append(markup);
  row.AppendBlanks(kLong);
  vcfhost::Markup moved(std::move(row));
  EXPECT_TRUE(written(moved) == "<row>" + expected + std::string(kLong, ' '));
  EXPECT_FALSE(row.HoldsBlanks());
  moved.clear();
  moved.Append("e");
  EXPECT_FALSE(moved.HoldsBlanks());
  EXPECT_EQ(written(moved), "e");
}

TEST(HtmlPage, MarkupInTheFileIsShownAndNeverRuns) {
  const std::string page =
      Html(Card("FN:Eve \"><b>bold</b>\r\n"
                "NOTE:<script>alert(1)</script> \"><img src=x onerror=\"alert(2)\"> '&amp;\r\n"
                "X-EVIL;TYPE=\"><svg onload=alert(3)>:<iframe src=//x>\r\n"));
  EXPECT_EQ(CheckHtmlStructure(page), "");
  EXPECT_THAT(page, Not(HasSubstr("<script")));
  EXPECT_THAT(page, Not(HasSubstr("<img src=x")));
  EXPECT_THAT(page, Not(HasSubstr("<svg")));
  EXPECT_THAT(page, Not(HasSubstr("<iframe")));
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
  EXPECT_THAT(page, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt; &quot;&gt;&lt;img src=x "
                              "onerror=&quot;alert(2)&quot;&gt; &#39;&amp;amp;"));
  EXPECT_THAT(page, HasSubstr("<title>Eve &quot;&gt;&lt;b&gt;bold&lt;/b&gt;</title>"));
  EXPECT_THAT(page, HasSubstr("&lt;iframe src=//x&gt;"));
}

TEST(HtmlPage, PolicyAllowsOnlyItsOwnStyleSheetAndDataImages) {
  const std::string page = Html(SourceFile("examples/contacts.vcf"));
  const std::string csp = Between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  EXPECT_THAT(csp, HasSubstr("default-src 'none'"));
  EXPECT_THAT(csp, HasSubstr("img-src data:"));
  EXPECT_THAT(csp, Not(HasSubstr("unsafe")));
  EXPECT_THAT(csp, Not(HasSubstr("script-src")));  // default-src 'none' forbids scripts
  // The style sheet is allowed by its hash, which must be the hash of it.
  const std::string css = Between(page, "<style>", "</style>");
  ASSERT_FALSE(css.empty());
  EXPECT_THAT(csp,
              HasSubstr("style-src 'sha256-" + vcfhost::Base64Encode(vcfhost::Sha256(css)) + "'"));
  // Nothing is fetched: no URL but data: in any src, no linked resource;
  // a web address is a link the reader may follow, nothing more.
  EXPECT_THAT(page, Not(HasSubstr("src=\"http")));
  EXPECT_THAT(page, Not(HasSubstr("<link")));
  std::size_t hrefs = 0, links = 0;
  for (std::size_t at = 0; (at = page.find("href=\"http", at)) != std::string::npos; ++at) {
    ++hrefs;
    if (page.compare(at - 3, 3, "<a ") == 0) ++links;
  }
  EXPECT_EQ(hrefs, links);
  EXPECT_THAT(page,
              Not(HasSubstr(" style=\"")));  // inline styles would be blocked
}

TEST(HtmlPage, TitleLanguageAndOneSectionPerCard) {
  const std::string page =
      Render(SourceFile("examples/contacts.vcf"), vcfhost::FindFormat("html"), "de");
  EXPECT_EQ(CheckHtmlStructure(page), "");
  EXPECT_THAT(page, HasSubstr("<html lang=\"de\">"));
  EXPECT_THAT(page, HasSubstr("<title>3 Kontakte</title>"));
  std::size_t sections = 0;
  for (std::size_t at = 0; (at = page.find("<section class=\"card\"", at)) != std::string::npos;
       ++at)
    ++sections;
  EXPECT_EQ(sections, 3u);
}

// Heading levels and sizes follow the style sheet's character heights
// (half-points), labels are bold and underlined, component labels italic.
TEST(HtmlPage, StylesFollowTheStyleSheet) {
  const std::string page = Html(SourceFile("examples/contacts.vcf"));
  const std::string css = Between(page, "<style>", "</style>");
  struct Case {
    const char *rule;
  } rules[] = {
      {".s3{font-weight:bold;font-style:normal;text-decoration:none;font-size:22pt;}"},
      {".s4{font-weight:bold;font-style:normal;text-decoration:none;font-size:16pt;}"},
      {".s5{font-weight:bold;font-style:normal;text-decoration:none;font-size:14pt;}"},
      {".s6{font-weight:bold;font-style:normal;text-decoration:none;font-size:12pt;}"},
      {".s0{font-weight:bold;text-decoration:underline;}"},
      {".s2{font-weight:normal;font-style:italic;text-decoration:none;}"},
      // Tab stops in twips: 2160 right, 2340 left; 360 (twice).
      {"{grid-template-columns:144px 12px minmax(0,1fr)}"},
      {"{grid-template-columns:24px minmax(0,1fr)}"},
  };
  for (const Case &r : rules) EXPECT_THAT(css, HasSubstr(r.rule));
  EXPECT_THAT(page,
              HasSubstr("<h1 class=\"s3\"><span class=\"s3\">Dr. John Q. Doe Jr.</span></h1>"));
  EXPECT_THAT(page, HasSubstr("<h2 class=\"s4\"><span class=\"s4\">Chief Engineer</span></h2>"));
  EXPECT_THAT(page, HasSubstr("<h3 class=\"s5\"><span class=\"s5\">Example Corp</span></h3>"));
}

TEST(HtmlPage, RowsStandInTheColumnsOfTheirTabStops) {
  const std::string page = Html(Card("N:Doe;John;;;\r\nTEL;WORK;VOICE:555\r\n"));
  const std::string css = Between(page, "<style>", "</style>");
  // A component row: its label right-aligned against the first stop, its
  // value from the second.
  EXPECT_THAT(page,
              HasSubstr("<div class=\"c1-2 r v\"><span class=\"s2\">Family name</span></div><div "
                        "class=\"c3-e v\"><span class=\"s1\">Doe</span></div>"));
  EXPECT_THAT(css, HasSubstr(".c1-2{grid-column:1/2}"));
  EXPECT_THAT(css, HasSubstr(".c3-e{grid-column:3/-1}"));
  // The telephone: the label with its type words, the value in the value
  // column.
  EXPECT_THAT(
      page,
      HasSubstr(
          "<span class=\"s0\">Telephone</span> <span class=\"types s1\">(Work, Voice)</span>"));
  EXPECT_THAT(page, HasSubstr("<div class=\"c2-e v\"><span class=\"s1\"><a href=\"tel:555\" "
                              "rel=\"noopener noreferrer\">555</a></span></div>"));
}

// Replaces every `marker` in `s` with `with`.
// A card's section without its number, and the grid placements a page's
// cells use and its style sheet places.
std::string SectionOf(const std::string &page, int card) {
  const std::string open = "<section class=\"card\" id=\"card-" + std::to_string(card) + "\">";
  return Between(page, open, "</section>");
}
bool IsPlacement(const std::string &name) {  // c2-e, c1-3
  const std::size_t dash = name.find('-');
  const auto digits = [](const std::string &s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  return name.size() > 1 && name[0] == 'c' && dash != std::string::npos &&
         digits(name.substr(1, dash - 1)) &&
         (name.substr(dash + 1) == "e" || digits(name.substr(dash + 1)));
}
std::set<std::string> Placements(const std::string &text, const std::string &before,
                                 const std::string &after) {
  std::set<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t from = at + before.size() - 1, to = text.find_first_of(after, from);
    if (to == std::string::npos) continue;
    const std::string name = text.substr(from, to - from);
    if (IsPlacement(name)) found.insert(name);
  }
  return found;
}

TEST(HtmlPage, ACardShowsTheSameAfterAnyOther) {
  // Rows of the same runs and other values: shown as they are or not, in
  // another character set, blank, links and dates or not.
  const std::string cards[] = {
      Card("N:Doe;John;;;\r\nTEL;WORK;VOICE:555 0100\r\nEMAIL;INTERNET:a@b.example\r\n"
           "NOTE:plain\r\nBDAY:2001-02-03\r\nURL:http://example.com/\r\n"),
      Card("N:D<e;J&hn;;;\r\nTEL;WORK;VOICE:not a number\r\nEMAIL;INTERNET:no at sign\r\n"
           "NOTE;CHARSET=UTF-8:caf\xC3\xA9 \xE2\x82\xAC\r\nBDAY:not a date\r\nURL:ftp://x/\r\n"),
      Card("N:  ;John;;;\r\nTEL;WORK;VOICE:  555 0100  \r\nNOTE:   \r\nBDAY:   \r\n"),
      Card("N;CHARSET=ISO-8859-1:D\xF6"
           "e;J\xF6hn;;;\r\nNOTE;CHARSET=ISO-8859-1:caf\xE9\r\n"
           "TEL;HOME:+1 (0) 555\r\n"),
      Card("N:;;;;\r\nNOTE:x\r\n"),  // (its name's rows show nothing)
  };
  for (const std::string &first : cards) {
    for (const std::string &second : cards) {
      const std::string page = Html(first + second), alone = SectionOf(Html(second), 1);
      ASSERT_THAT(alone, HasSubstr("<div class=\"row"));
      EXPECT_EQ(SectionOf(page, 2), alone) << first.substr(0, 40) << " | " << second.substr(0, 40);
      // Every cell's placement is in the style sheet, and no other.
      const std::string head = page.substr(0, page.find("</style>"));
      EXPECT_EQ(Placements(head, ".c", "{"), Placements(page, "<div class=\"c", " \""))
          << first.substr(0, 40) << " | " << second.substr(0, 40);
    }
  }
}

std::string ReplaceAll(std::string s, const std::string &marker, const std::string &with) {
  for (std::size_t at = s.find(marker); at != std::string::npos;
       at = s.find(marker, at + with.size()))
    s.replace(at, marker.size(), with);
  return s;
}

// Text at `width` columns (0: not wrapped).
std::string TextAt(std::string_view vcf, int width) {
  const vcfhost::DriveResult r = DriveOf(vcf);
  EXPECT_TRUE(r.ok) << r.error;
  vcfhost::RenderSettings s;
  s.format = vcfhost::FindFormat("text");
  s.width = width;
  return vcfhost::FormatDrive(r, s, nullptr);
}

// Every line of `text` wrapped at `width`, a value from column 24.
std::string Wrapped(const std::string &text, int width) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    const std::string_view line(text.data() + from, nl - from);
    vcfhost::PutWrapped(line, line.size() > 24 ? 24 : 0, 24, width,
                        [&](std::string_view piece) { out += piece; });
  }
  return out;
}

// A value far longer than the pieces a paragraph is handed on in shows as
// it would whole: cut neither inside a character nor between blanks, its
// line's layout (tabs, trimmed end, wrapping, the row's columns in HTML) as
// for a short value.  Each case is the card with short markers and what
// stands for each.
TEST(LongValues, ShowAsTheyWouldWhole) {
  std::string words;
  while (words.size() < 300000)
    words +=
        "Gr\xC3\xBC\xC3\x9F"
        "e  (x) a&b <t>   \xE2\x82\xAC ";
  std::string half;  // 37 columns a word: the text after it starts at the same tab stop
  while (half.size() < 150000) half += "abcdefghijklmnopqrstuvwxyz0123456789 ";
  const std::string line(3000, 'q');
  std::string qp;
  for (int i = 0; i < 200; ++i) qp += (i ? "=0D=0A" : "") + line + "=\r\n";
  struct Case {
    std::string card;  // with the markers
    std::vector<std::pair<std::string, std::string>> values;
    std::string note;  // what the card has in place of the markers
    bool wraps;        // its text wraps as the whole line would
  } cases[] = {
      {"NOTE;CHARSET=UTF-8:QQA\r\n",
       {{"QQA", words}},
       "NOTE;CHARSET=UTF-8:" + words + "\r\n",
       true},
      {"NOTE:QQB\tQQC\r\n",
       {{"QQB", half}, {"QQC", half}},
       "NOTE:" + half + "\t" + half + "\r\n",
       false},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:" + ReplaceAll(qp, line, "QQD") + "\r\n",
       {{"QQD", line}},
       "NOTE;ENCODING=QUOTED-PRINTABLE:" + qp + "\r\n",
       true},
  };
  for (const Case &c : cases) {
    std::string text = TextAt(Card(c.card), 0), html = Html(Card(c.card));
    for (const auto &v : c.values) {
      std::string trimmed = v.second;
      if (v.first == c.values.back().first) trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      text = ReplaceAll(text, v.first, trimmed);
      html = ReplaceAll(html, v.first, vcfhost::EscapeHtml(v.second));
    }
    const std::string whole = TextAt(Card(c.note), 0);
    EXPECT_TRUE(whole == text) << c.card.substr(0, 40);
    if (c.wraps) {
      EXPECT_TRUE(TextAt(Card(c.note), 80) == Wrapped(whole, 80)) << c.card.substr(0, 40);
    }
    EXPECT_TRUE(Html(Card(c.note)) == html) << c.card.substr(0, 40);
  }
}

// Blanks between tabs of a line with a label, megabytes of them: the page
// shows them (after a tab in a label line) or leaves them out (a segment of
// blanks alone) as it does a few, and no row's markup grows with them.
TEST(HtmlPage, LongBlanksAroundATabInALabelledLineCostNoMarkup) {
  const std::string few(100, ' '), many(1u << 20, ' ');
  const std::function<std::string(const std::string &)> cards[] = {
      [](const std::string &blanks) {
        return "N:Blank;Label\r\nFN:A\r\nPHOTO;VALUE=URL:" + blanks + "\thttp://x.org/\r\n";
      },
      [](const std::string &blanks) {
        return "N:Blank;Params\r\nFN:A\r\nX-BAR;A=\t" + blanks + "b:v\r\n";
      },
  };
  for (const auto &card : cards) {
    const std::string expected = ReplaceAll(Html(Card(card(few))), few, many);
    vcfhost::Markup::ResetLargest();
    const std::string page = Html(Card(card(many)));
    EXPECT_LT(vcfhost::Markup::Largest(), many.size() / 16) << card(few);
    EXPECT_TRUE(page == expected) << card(few) << page.size() << " bytes, not " << expected.size();
  }
}

std::string Base64Lines(const std::string &bytes) {
  const std::string b64 = vcfhost::Base64Encode(bytes);
  std::string out;
  for (std::size_t i = 0; i < b64.size(); i += 60) out += "  " + b64.substr(i, 60) + "\r\n";
  return out;
}

TEST(HtmlPage, ImagesInlineAndOtherObjectsAsDownloads) {
  // A GIF header declaring 3 x 2 pixels, and a WAV file.
  const std::string gif = std::string("GIF89a\x03\x00\x02\x00\x80\x00\x00", 13) + "rest";
  const std::string wav = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(30, 'x');
  const std::string page = Html(Card("PHOTO;ENCODING=BASE64;TYPE=GIF:\r\n" + Base64Lines(gif) +
                                     "\r\nSOUND;ENCODING=BASE64:\r\n" + Base64Lines(wav) + "\r\n"));
  EXPECT_EQ(CheckHtmlStructure(page), "");
  EXPECT_THAT(page, HasSubstr("<img class=\"obj\" id=\"object-1\" src=\"data:image/gif;base64," +
                              vcfhost::Base64Encode(gif) +
                              "\" alt=\"GIF image, 17 bytes\" width=\"3\" height=\"2\">"));
  EXPECT_THAT(
      page, HasSubstr("<a class=\"obj\" id=\"object-2\" download=\"object-2.wav\" "
                      "href=\"data:application/octet-stream;base64," +
                      vcfhost::Base64Encode(wav) +
                      "\">object-2.wav</a> <span class=\"objinfo\">(WAV sound, 46 bytes)</span>"));
}

TEST(HtmlPage, AnObjectOfAnySizeIsEncodedWhole) {
  // Sizes about the encoder's chunk of 49 152 bytes, and groups of three
  // cut short at the end.
  for (std::size_t n : {1, 2, 3, 49151, 49152, 49153, 49154, 3 * 49152 + 2}) {
    const std::string bytes = b64ref::Payload(n, static_cast<std::uint32_t>(n));
    const std::string page = Html(Card("SOUND;ENCODING=BASE64:\r\n" + Base64Lines(bytes) + "\r\n"));
    EXPECT_THAT(page, HasSubstr(";base64," + b64ref::Encode(bytes) + "\"")) << n << " bytes";
  }
}

TEST(HtmlPage, SampleFilesPassTheStructureCheck) {
  for (const char *f : {"examples/contacts.vcf", "examples/photo.vcf", "examples/agent.vcf",
                        "examples/quoted-printable.vcf"}) {
    const std::string page = Html(SourceFile(f));
    EXPECT_EQ(CheckHtmlStructure(page), "") << f;
    EXPECT_TRUE(vcfhost::IsValidUtf8(page)) << f;
  }
}

TEST(HtmlStructureCheck, FindsTheFaultsItLooksFor) {
  const std::string head = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>";
  struct Case {
    std::string page;
    bool ok;
  } cases[] = {
      {head + "<p>a</p></body></html>", true},
      {head + "<p>a</body></html>", false},          // unclosed
      {head + "<p>a < b</p></body></html>", false},  // stray <
      {head + "<p>a & b</p></body></html>", false},  // bare &
      {head + "<p id=a></p><p id=\"a\"></p></body></html>", false},
      {head + "<p id=\"a\"></p><p id=\"a\"></p></body></html>", false},
      {head + "<img src=\"x\"></body></html>", true},
      {"<html><head><title>t</title></head><body></body></html>", false},
  };
  for (const Case &c : cases) EXPECT_EQ(CheckHtmlStructure(c.page).empty(), c.ok) << c.page;
}

// ---- Character sets -------------------------------------------------------

TEST(DecodeText, ValidUtf8StaysAnythingElseIsWindows1252) {
  struct Case {
    std::string bytes;
    vcfhost::Charset charset;
    std::string shown;
  } cases[] = {
      {"M\xC3\xBCller", vcfhost::Charset::Auto, "M\xC3\xBCller"},
      {"M\xFCller", vcfhost::Charset::Auto, "M\xC3\xBCller"},
      {"\x80 \x9C", vcfhost::Charset::Auto, "\xE2\x82\xAC \xC5\x93"},  // euro, oe
      {"\x81\x8D\x8F\x90\x9D", vcfhost::Charset::Auto,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // undefined
                                                                         // in
                                                                         // 1252
      {"\xC0\xAF", vcfhost::Charset::Auto, "\xC3\x80\xC2\xAF"},          // overlong: not UTF-8
      {"\xED\xA0\x80", vcfhost::Charset::Auto, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate
      {"\xF4\x90\x80\x80", vcfhost::Charset::Auto,
       "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},                  // above U+10FFFF
      {"\xE2\x82", vcfhost::Charset::Auto, "\xC3\xA2\xE2\x80\x9A"},      // cut short
      {"\xF0\x9F\x98\x80", vcfhost::Charset::Auto, "\xF0\x9F\x98\x80"},  // 4 bytes, valid
      {"\xEF\xBB\xBFx", vcfhost::Charset::Auto, "\xEF\xBB\xBFx"},
      {"a\x01\x1B\x7F"
       "b",
       vcfhost::Charset::Auto,
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},  // controls
      {"a\r\nb\tc", vcfhost::Charset::Auto, "a\nb\tc"},
      {"\xC2\x85", vcfhost::Charset::Auto, "\xEF\xBF\xBD"},      // C1 control in UTF-8
      {"\xEF\xBF\xBE", vcfhost::Charset::Auto, "\xEF\xBF\xBD"},  // noncharacter
      {std::string("a\0b", 3), vcfhost::Charset::Auto,
       "a\xEF\xBF\xBD"
       "b"},
      // A CHARSET refines the choice.
      {"\xC3\xA9", vcfhost::Charset::Windows1252, "\xC3\x83\xC2\xA9"},
      {"\xA4", vcfhost::Charset::Latin9, "\xE2\x82\xAC"},
      {"\xA4", vcfhost::Charset::Latin1, "\xC2\xA4"},
      {"\x80", vcfhost::Charset::Latin1, "\xEF\xBF\xBD"},  // a C1 control in Latin-1
      {"\xE9", vcfhost::Charset::Utf8, "\xC3\xA9"},        // claimed UTF-8, is not
  };
  for (const Case &c : cases) {
    const std::string shown = vcfhost::DecodeText(c.bytes, c.charset);
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(vcfhost::IsValidUtf8(shown)) << testing::PrintToString(c.bytes);
  }
}

TEST(DecodeText, AnyBytesGiveValidUtf8) {
  std::mt19937 rng(42);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 24, '\0');
    for (char &b : bytes) b = static_cast<char>(rng() % 256);
    for (vcfhost::Charset cs : {vcfhost::Charset::Auto, vcfhost::Charset::Windows1252,
                                vcfhost::Charset::Latin1, vcfhost::Charset::Latin9}) {
      const std::string shown = vcfhost::DecodeText(bytes, cs);
      ASSERT_TRUE(vcfhost::IsValidUtf8(shown)) << testing::PrintToString(bytes);
    }
  }
}

TEST(IsValidUtf8, RefusesEveryIllFormedSequence) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"abc", true},
      {"\xC2\xA0", true},
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},
      {"\xC2", false},
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vcfhost::IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(CharsetInParameters, FindsTheCharsetParameterOnly) {
  struct Case {
    const char *raw;
    vcfhost::Charset cs;
  } cases[] = {
      {"TYPE=WORK;CHARSET=ISO-8859-1", vcfhost::Charset::Latin1},
      {"charset=utf-8", vcfhost::Charset::Utf8},
      {" ( CHARSET=Windows-1252 )", vcfhost::Charset::Windows1252},
      {"CHARSET=\"iso-8859-15\"", vcfhost::Charset::Latin9},
      {"X-CHARSET=latin1", vcfhost::Charset::Auto},
      {"CHARSET=KOI8-R", vcfhost::Charset::Koi8R},
      {"CHARSET=Shift_JIS", vcfhost::Charset::ShiftJis},
      {"CHARSET=x-unknown", vcfhost::Charset::Auto},
      {"TYPE=WORK", vcfhost::Charset::Auto},
  };
  for (const Case &c : cases) EXPECT_EQ(vcfhost::CharsetInParameters(c.raw), c.cs) << c.raw;
}

// Each row: the bytes of one value, what the card and file say of its
// character set, and the text shown.
TEST(DecodeValue, ChoosesTheCharacterSetOfAValue) {
  using vcfhost::Charset;
  struct Case {
    const char *why;
    std::string bytes;
    Charset declared, own;
    bool modern;
    std::string shown;
  } cases[] = {
      {"Shift_JIS declared by the file", "\x88\xC0\x93\xA1\x83\x8D\x83\x43\x83\x68",
       Charset::ShiftJis, Charset::Auto, false,
       "\xE5\xAE\x89\xE8\x97\xA4\xE3\x83\xAD\xE3\x82\xA4\xE3\x83\x89"},  // 安藤ロイド
      {"Shift_JIS that holds a UTF-8 pair (C9 94)", "\x88\xC9\x94\x5C", Charset::ShiftJis,
       Charset::Auto, false, "\xE4\xBC\x8A\xE8\x83\xBD"},  // 伊能
      {"half-width katakana", "\xB1\xDD\xC4\xDE", Charset::ShiftJis, Charset::Auto, false,
       "\xEF\xBD\xB1\xEF\xBE\x9D\xEF\xBE\x84\xEF\xBE\x9E"},
      {"KOI8-R", "\xE1\xCE\xCE\xC1", Charset::Koi8R, Charset::Auto, false,
       "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"},  // Анна
      {"KOI8-R named by the property itself", "\xE1\xCE\xCE\xC1", Charset::Auto, Charset::Koi8R,
       false, "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"},
      {"valid UTF-8 stays UTF-8 whatever is declared", "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0",
       Charset::Koi8R, Charset::Auto, false, "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"},
      {"not Shift_JIS (a lone lead byte): Windows-1252", "a\x81", Charset::ShiftJis, Charset::Auto,
       false, "a\xEF\xBF\xBD"},
      {"cut short in Shift_JIS: Windows-1252", "\x88\xC0\x93", Charset::ShiftJis, Charset::Auto,
       false, "\xCB\x86\xC3\x80\xE2\x80\x9C"},
      {"a stray byte in UTF-8",
       "Stra\xC3\x9F"
       "e \xE9 Caf\xC3\xA9",
       Charset::Auto, Charset::Auto, false,
       "Stra\xC3\x9F"
       "e \xEF\xBF\xBD Caf\xC3\xA9"},
      {"a sequence cut short is one U+FFFD", "\xC3\xA9\xC3\xA9\xE2\x82", Charset::Auto,
       Charset::Auto, false, "\xC3\xA9\xC3\xA9\xEF\xBF\xBD"},
      {"under two thirds UTF-8: Windows-1252", "\xC3\xA9\xE9\xE9", Charset::Auto, Charset::Auto,
       false, "\xC3\x83\xC2\xA9\xC3\xA9\xC3\xA9"},
      {"pure Windows-1252",
       "Gesch\xE4"
       "ftsf\xFC"
       "hrer \x80",
       Charset::Auto, Charset::Auto, false,
       "Gesch\xC3\xA4"
       "ftsf\xC3\xBC"
       "hrer \xE2\x82\xAC"},
      {"two sets declared: neither is taken", "\xE1\xCE", Charset::Auto, Charset::Auto, false,
       "\xC3\xA1\xC3\x8E"},
      {"a declared ISO-8859-1 is read as Windows-1252", "\x80", Charset::Latin1, Charset::Auto,
       false, "\xE2\x82\xAC"},
      {"a declared ISO-8859-15", "\xA4", Charset::Latin9, Charset::Auto, false, "\xE2\x82\xAC"},
      {"ISO-8859-5", "\xB0\xDD", Charset::Iso8859_5, Charset::Auto, false, "\xD0\x90\xD0\xBD"},
      {"Windows-1251", "\xC0\xED", Charset::Windows1251, Charset::Auto, false, "\xD0\x90\xD0\xBD"},
      {"2.1: the property's own Windows-1252 even over UTF-8", "\xC3\xA9", Charset::Auto,
       Charset::Windows1252, false, "\xC3\x83\xC2\xA9"},
      {"modern card: UTF-8 over its own Windows-1252", "\xC3\xA9", Charset::Auto,
       Charset::Windows1252, true, "\xC3\xA9"},
      {"modern card: a stray byte in UTF-8", "\xC3\xA9t\xC3\xA9 \xFF", Charset::Auto, Charset::Auto,
       true, "\xC3\xA9t\xC3\xA9 \xEF\xBF\xBD"},
      {"a control decoded from a set is replaced", "\x01\xE1", Charset::Koi8R, Charset::Auto, false,
       "\xEF\xBF\xBD\xD0\x90"},
  };
  for (const Case &c : cases) {
    const vcfhost::FileCharset file(c.declared);
    vcfhost::ValueContext context;
    context.file = &file;
    context.own = c.own;
    context.modern = c.modern;
    std::string shown = "[";  // appended to what is there
    vcfhost::DecodeValue(c.bytes, context, &shown);
    EXPECT_EQ(shown, "[" + c.shown) << c.why;
  }
}

TEST(CharsetScan, LearnsTheSetsDeclaredInPropertyHeaders) {
  using vcfhost::Charset;
  struct Case {
    const char *why;
    std::string text;
    Charset declared;
  } cases[] = {
      {"one set", "N;CHARSET=SHIFT_JIS:x\r\nFN;CHARSET=Shift_JIS:y\r\n", Charset::ShiftJis},
      {"UTF-8 and ASCII beside it",
       "N;CHARSET=UTF-8:x\nFN;CHARSET=KOI8-R:y\nA;CHARSET=US-ASCII:z\n", Charset::Koi8R},
      {"two sets", "N;CHARSET=KOI8-R:x\nFN;CHARSET=ISO-8859-5:y\n", Charset::Auto},
      {"none", "N:x\nFN;ENCODING=QUOTED-PRINTABLE:y\n", Charset::Auto},
      {"only UTF-8", "N;CHARSET=UTF-8:x\n", Charset::Auto},
      {"an unknown name is left out", "N;CHARSET=X-MINE:x\nFN;CHARSET=KOI8-R:y\n", Charset::Koi8R},
      {"blanks and quotes", "N ; charset = \"koi8-r\" ;TYPE=A:x\n", Charset::Koi8R},
      {"a folded header", "N;TYPE=A\r\n ;CHARSET=EUC-JP:x\r\n", Charset::EucJp},
      {"in a value it is text", "NOTE:a;CHARSET=KOI8-R\r\n", Charset::Auto},
      {"in a folded value too", "NOTE:a\r\n ;CHARSET=KOI8-R:\r\n", Charset::Auto},
      {"a colon in quotes does not end the header", "GEO;X=\"a:b\";CHARSET=GBK:x\n", Charset::Gbk},
      {"another parameter's name", "N;X-CHARSET=KOI8-R:x\n", Charset::Auto},
      {"a name longer than any set", "N;CHARSET=" + std::string(60, 'k') + ":x\n", Charset::Auto},
  };
  for (const Case &c : cases) {
    vcfhost::CharsetScan whole, bytewise;
    whole.Feed(c.text);
    for (char ch : c.text) bytewise.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(whole.Declared(), c.declared) << c.why;
    EXPECT_EQ(bytewise.Declared(), c.declared) << c.why;
  }
}

TEST(CharsetScan, ReadsAnIoObjectFromItsStartAndLeavesItThere) {
  std::string text(100000, 'x');  // more than one read
  text += "\nN;CHARSET=KOI8-R:y\n";
  IoObject *io = vcfhost::OpenMemoryIo(text);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->Seek(io, 0, 500), VW_OK);
  vcfhost::CharsetScan scan;
  EXPECT_TRUE(vcfhost::ScanCharsets(io, &scan));
  EXPECT_EQ(scan.Declared(), vcfhost::Charset::Koi8R);
  std::int32_t at = -1;
  EXPECT_EQ(io->Tell(io, &at), VW_OK);
  EXPECT_EQ(at, 0);
  vcfhost::CloseHostIo(io);
}

// Whole files through RenderFile, which scans them: Shift_JIS and KOI8-R
// cards in their script in text and HTML, and a 3.0 card's UTF-8 as it is.
TEST(DocumentCharset, DeclaredSetsOfRealFilesShowInTheirScript) {
  struct Case {
    const char *file;
    std::vector<std::string> shown;
  } cases[] = {
      {"tests/fixtures/corpus/android-opt-vcard/tests__res__raw__v21_japanese_2.vcf",
       {"\xE5\xAE\x89\xE8\x97\xA4 \xE3\x83\xAD\xE3\x82\xA4\xE3\x83\x89 1",  // 安藤 ロイド 1
        "\xE3\x83\xA1\xE3\x83\xA2",                                         // メモ (QP)
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD"}},                           // 東京都
      {"tests/fixtures/charset/v21_koi8r.vcf",
       {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE"
        "\xD0\xB2\xD0\xB0",                                    // Анна Петрова
        "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0, \xD1\x91\xD0\xB6",  // Ёлка, ёж (QP)
        "\xD0\x90\xD0\xBD\xD1\x8F"}},                          // Аня (X-NICKNAME)
      {"tests/fixtures/charset/v21_stray_bytes.vcf",
       {"Stra\xC3\x9F"
        "e \xEF\xBF\xBD Caf\xC3\xA9",
        "Gesch\xC3\xA4"
        "ftsf\xC3\xBC"
        "hrer"}},
      {"tests/fixtures/corpus/android-opt-vcard/tests__res__raw__v40_sip.vcf",
       {"\xE5\xAE\x89\xE8\x97\xA4 \xE3\x83\xAD\xE3\x82\xA4\xE3\x83\x89"}},
  };
  for (const Case &c : cases) {
    for (const auto format : {vcfhost::FindFormat("text"), vcfhost::FindFormat("html")}) {
      vcfhost::RenderSettings settings;
      settings.format = format;
      const vcfhost::RenderedFile r =
          vcfhost::RenderFile(StaticFilterApi(), SourcePath(c.file), settings);
      ASSERT_TRUE(r.ok) << r.error;
      for (const std::string &s : c.shown) EXPECT_THAT(r.output, HasSubstr(s)) << c.file;
    }
  }
}

// The set a file declares reaches a value that comes before its
// declaration, wherever in the file that lies: in a small file, and past
// the first of a large file's windows (the set is found when the value
// asks, while the filter reads the file).
TEST(DocumentCharset, ASetDeclaredLateReadsAnEarlierValue) {
  const std::string first = Card("N:Early;One\r\nNOTE:\xC4\xD5\r\n");
  const std::string last = Card("N:Late;Two\r\nX-FOO;CHARSET=ISO-8859-5:\xD0\r\n");
  const std::string filler = Card("N:Filler;Card\r\nNOTE:plain text, nothing but ASCII\r\n");
  for (const std::size_t fillers : {std::size_t{1}, std::size_t{15000}}) {
    std::string vcf = first;
    for (std::size_t i = 0; i < fillers; ++i) vcf += filler;
    vcf += last;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vcf-late-charset-" + std::to_string(fillers) +
                                                  "-" + std::to_string(std::random_device{}()));
    {
      std::FILE *f = std::fopen(path.string().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(vcf.data(), 1, vcf.size(), f);
      std::fclose(f);
    }
    for (const auto format : {vcfhost::FindFormat("text"), vcfhost::FindFormat("html")}) {
      vcfhost::RenderSettings settings;
      settings.format = format;
      const vcfhost::RenderedFile r =
          vcfhost::RenderFile(StaticFilterApi(), path.string(), settings);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_THAT(r.output, HasSubstr("\xD0\xA4\xD0\xB5")) << fillers << " " << format->name;  // Фе
    }
    std::filesystem::remove(path);
  }
}

// Through the filter: the CHARSET that an unrecognised property shows among
// its parameters decides how its value is read, in both writers.
TEST(DocumentCharset, ACharsetInTheRawParametersRefinesTheValue) {
  const std::string vcf = Card("X-PRICE;CHARSET=ISO-8859-15:5 \xA4\r\nX-OTHER:5 \xA4\r\n");
  const std::string text = Text(vcf);
  EXPECT_THAT(text, HasSubstr("5 \xE2\x82\xAC"));  // euro under ISO-8859-15
  EXPECT_THAT(text,
              HasSubstr("5 \xC2\xA4"));  // currency sign under Windows-1252
  const std::string page = Html(vcf);
  EXPECT_THAT(page, HasSubstr("5 \xE2\x82\xAC"));
  EXPECT_THAT(page, HasSubstr("5 \xC2\xA4"));
}

// Every byte value, and random byte strings, in every place a value can
// stand: text and HTML output stay valid UTF-8 and the page well formed.
TEST(DocumentCharset, NoBytesMakeInvalidOutput) {
  std::string lines;
  for (int b = 1; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    lines += "NOTE:x" + std::string(1, static_cast<char>(b)) + "y\r\n";
  }
  std::mt19937 rng(7);
  const char *names[] = {
      "FN", "N", "ADR", "ORG", "TEL", "EMAIL", "X-RAW", "TITLE", "NOTE;CHARSET=latin1"};
  for (int i = 0; i < 300; ++i) {
    std::string v(1 + rng() % 30, '\0');
    for (char &c : v) {
      c = static_cast<char>(rng() % 256);
      if (c == '\r' || c == '\n' || c == '\0') c = '\xC3';
    }
    lines += std::string(names[i % 9]) + ":" + v + "\r\n";
  }
  const std::string vcf = Card(lines);
  const std::string text = Text(vcf);
  const std::string page = Html(vcf);
  EXPECT_TRUE(vcfhost::IsValidUtf8(text));
  EXPECT_TRUE(vcfhost::IsValidUtf8(page));
  EXPECT_EQ(CheckHtmlStructure(page), "");
}

// ---- Helpers with known answers --------------------------------------------

TEST(Base64Encode, MatchesTheStandardVectors) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               // (from eight bytes on, six are taken a step)
               {"foobarb", "Zm9vYmFyYg=="},
               {"foobarba", "Zm9vYmFyYmE="},
               {"foobarbaz", "Zm9vYmFyYmF6"},
               {"foobarbazqux", "Zm9vYmFyYmF6cXV4"},
               {"foobarbazqux!", "Zm9vYmFyYmF6cXV4IQ=="}};
  for (const Case &c : cases) EXPECT_EQ(vcfhost::Base64Encode(c.in), c.out) << c.in;
  EXPECT_EQ(vcfhost::Base64Encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

std::string Hex(const std::string &bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(Sha256, MatchesTheStandardVectors) {
  EXPECT_EQ(Hex(vcfhost::Sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(vcfhost::Sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(vcfhost::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(vcfhost::Sha256(std::string(1000, 'a'))),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(ImageDimensions, ReadsTheHeadersOfTheImageKinds) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\x2C\0\0\0\xC8", 24);
  const std::string gif = std::string("GIF87a\x10\x00\x20\x00", 10);
  std::string bmp = std::string("BM", 2) + std::string(16, '\0') +
                    std::string("\x40\x00\x00\x00\xE0\xFF\xFF\xFF", 8);  // 64 x -32 (top-down)
  const std::string jpeg =
      std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x78\x00\xA0\x03", 18);
  struct Case {
    std::string bytes;
    bool ok;
    int w, h;
  } cases[] = {
      {png, true, 300, 200},
      {gif, true, 16, 32},
      {bmp, true, 64, 32},
      {jpeg, true, 160, 120},
      {png.substr(0, 20), false, 0, 0},
      {jpeg.substr(0, 12), false, 0, 0},
      {"not an image", false, 0, 0},
  };
  for (const Case &c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(vcfhost::ImageDimensions(c.bytes, &w, &h), c.ok) << testing::PrintToString(c.bytes);
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

// ---- Labels in several languages -----------------------------------------

TEST(LabelTables, EveryLanguageNamesEveryLabelTheFilterUses) {
  // Every data/labels-LANG.txt is built in, and each is complete.
  const std::vector<std::string> langs = vcfhost::LabelTable::LanguageList();
  EXPECT_THAT(langs, testing::IsSupersetOf({"de", "en", "fr"}));
  for (const std::string &lang : langs) {
    vcfhost::LabelTable t;
    ASSERT_TRUE(vcfhost::LabelTable::BuiltIn(lang, &t)) << lang;
    for (int id = VW_LABEL_FIRST; id <= VW_LABEL_LAST; ++id) {
      if (id == 79389 || id == 79390) continue;  // not used by any label
      EXPECT_TRUE(t.Has(id)) << lang << " " << id;
    }
  }
  struct Case {
    const char *lang, *telephone, *work;
  } cases[] = {{"en", "Telephone", "Work"},
               {"de", "Telefon",
                "Gesch\xC3\xA4"
                "ftlich"},
               {"fr", "T\xC3\xA9l\xC3\xA9phone", "Travail"}};
  for (const Case &c : cases) {
    vcfhost::LabelTable t;
    ASSERT_TRUE(vcfhost::LabelTable::BuiltIn(c.lang, &t)) << c.lang;
    EXPECT_EQ(t.Text(79406), c.telephone);
    EXPECT_EQ(t.Text(79429), c.work);
  }
  vcfhost::LabelTable t;
  EXPECT_FALSE(vcfhost::LabelTable::BuiltIn("xx", &t));
}

TEST(LabelTables, AnIdentifierATableLacksIsCollectedAndShownInBrackets) {
  vcfhost::LabelTable t;
  std::string error;
  ASSERT_TRUE(t.Parse("79406\tPhone\n", &error)) << error;
  vcfhost::RenderSettings s;
  s.format = vcfhost::FindFormat("html");
  s.labels = &t;
  std::set<std::int32_t> missing;
  const std::string page =
      vcfhost::FormatDrive(DriveOf(Card("FN:A\r\nTEL;HOME:1\r\n")), s, &missing);
  EXPECT_EQ(missing, (std::set<std::int32_t>{79393, 79411, 79428}));
  EXPECT_THAT(page, HasSubstr("[79393]"));
  EXPECT_THAT(page, HasSubstr("([79428])"));
}

}  // namespace
