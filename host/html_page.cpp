// The page's own parts.  The style sheet keeps every colour in a custom
// property, so that the dark scheme and the printed page change the
// colours alone; the card is a grid of two columns whose first row holds
// the summary and the portrait, so that a photo that comes late in the card
// still shows beside the name while the card is written in its order.
#include "host/html_page.h"

#include <algorithm>
#include <charconv>

#include "host/html_writer.h"

namespace vcfhost {
namespace {

constexpr PageWords kWords[] = {
    {"en", "contacts", "Contacts", "Card", "No cards."},
    {"de", "Kontakte", "Kontakte", "Karte", "Keine Karten."},
    {"fr", "contacts", "Contacts", "Carte", "Aucune carte."},
};

constexpr std::string_view kStyleSheet =
    ":root{color-scheme:light dark;--fg:#111;--bg:#f4f4f2;--card:#fff;--line:#bbb;--rule:#ddd;"
    "--muted:#444;--link:#0b57d0}"
    "@media (prefers-color-scheme:dark){:root{--fg:#e8e8e8;--bg:#121212;--card:#1e1e1e;"
    "--line:#4a4a4a;--rule:#383838;--muted:#b4b4b4;--link:#8ab4f8}}"
    "body{font-family:\"DejaVu Sans\",Arial,sans-serif;font-size:11pt;color:var(--fg);"
    "background:var(--bg);margin:16px}"
    "main{max-width:52em}"
    "a{color:var(--link)}"
    ".contents{margin:0 0 16px}"
    ".contents p{margin:0 0 4px;font-weight:bold}"
    ".contents ol{columns:15em;column-gap:2em;margin:0;padding:0 0 0 2.5em}"
    ".contents li{break-inside:avoid}"
    ".card{display:grid;grid-template-columns:minmax(0,1fr) auto;background:var(--card);"
    "border:1px solid var(--line);border-radius:6px;padding:10px 16px;margin:0 0 16px}"
    ".card>*{grid-column:1/-1;min-width:0}"
    ".card>.summary{grid-row:1;grid-column:1}"
    ".card>.portrait{grid-row:1;grid-column:2;margin:0 0 10px;padding:0 0 6px 16px;"
    "border-bottom:1px solid var(--rule)}"
    ".portrait img.obj{display:block;width:auto;height:auto;max-width:160px;max-height:160px}"
    ".summary{margin:0 0 10px;padding:0 0 6px;border-bottom:1px solid var(--rule)}"
    ".summary h1,.summary h2,.summary h3,.summary h4,.summary h5,.summary h6,"
    ".summary p{margin:2px 0;line-height:1.25}"
    ".prop{margin:0 0 4px}"
    ".row{display:grid;column-gap:0;line-height:1.35}"
    ".row>div{grid-row:1;min-width:0;overflow-wrap:anywhere}"
    ".v{white-space:pre-wrap}"
    ".r{text-align:right}"
    ".types{font-weight:normal;font-style:normal;text-decoration:none;color:var(--muted)}"
    "img.obj{max-width:100%;height:auto;border:1px solid var(--line)}"
    ".objinfo{color:var(--muted)}"
    ".empty{color:var(--muted)}"
    "@media print{:root{color-scheme:light;--fg:#000;--bg:#fff;--card:#fff;--line:#999;"
    "--rule:#ccc;--muted:#333;--link:#000}"
    "body{margin:0}main{max-width:none}a{text-decoration:none}"
    ".card{break-inside:avoid;page-break-inside:avoid}"
    ".contents{break-after:page}}";

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

void AppendName(std::string *name, std::string_view more) {
  // (no more bytes than the length: no more characters either)
  if (name->size() + more.size() <= kNameLength) {
    name->append(more);
    return;
  }
  std::size_t count =
      static_cast<std::size_t>(std::count_if(name->begin(), name->end(), StartsCharacter));
  if (count > kNameLength) return;  // cut already: its "…" is past the length
  std::size_t i = 0;
  for (; i < more.size(); ++i)
    if (StartsCharacter(more[i]) && count++ == kNameLength) break;
  name->append(more.substr(0, i));
  if (i < more.size()) name->append("\xE2\x80\xA6");
}

namespace {

// A name as the title and the contents show it: the blanks between the
// parts of a name that N assembles (and around it) closed up.
std::string Tidied(std::string_view name) {
  std::string out(name.size(), ' ');
  char *const start = out.data();
  char *w = start;
  bool blank = true;  // (blanks before the name go)
  for (const char c : name) {
    if (c == ' ' && blank) continue;
    blank = c == ' ';
    *w++ = c;
  }
  if (w != start && w[-1] == ' ') --w;
  out.resize(static_cast<std::size_t>(w - start));
  return out;
}

}  // namespace

const PageWords &PageWordsFor(std::string_view lang) {
  for (const PageWords &w : kWords)
    if (lang == w.lang) return w;
  return kWords[0];
}

std::string PageTitle(int cards, std::string_view firstName, const PageWords &words) {
  if (cards > 1) return std::to_string(cards) + " " + words.contacts;
  const std::string name = Tidied(firstName);
  return name.empty() ? std::string("vCard") : name;
}

void AppendContentsStart(std::string *out, int cards, const PageWords &words) {
  *out += "<nav class=\"contents\" aria-label=\"";
  AppendEscaped(out, words.contents);
  *out += "\">\n<p>";
  *out += std::to_string(cards);
  *out += ' ';
  AppendEscaped(out, words.contacts);
  *out += "</p>\n<ol>\n";
}

void AppendContentsEntry(std::string *out, int card, std::string_view name,
                         const PageWords &words) {
  char number[16];
  const std::string_view n(
      number,
      static_cast<std::size_t>(std::to_chars(number, number + sizeof number, card).ptr - number));
  out->append("<li><a href=\"#card-").append(n).append("\">");
  const std::string tidied = Tidied(name);
  if (tidied.empty()) {
    AppendEscaped(out, words.card);
    *out += ' ';
    *out += n;
  } else {
    AppendEscaped(out, tidied);
  }
  *out += "</a></li>\n";
}

void AppendContentsEnd(std::string *out) { *out += "</ol>\n</nav>\n"; }

std::string_view PageStyleSheet() { return kStyleSheet; }

}  // namespace vcfhost
