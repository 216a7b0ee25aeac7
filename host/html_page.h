// The parts of the HTML page that are the page's own rather than a card's:
// its style sheet, its title, the contents list of a page of several cards
// and the few words the page says itself, in the language of its labels.
#pragma once

#include <string>
#include <string_view>

namespace vcfhost {

struct PageWords {
  const char *lang;
  const char *contacts;  // after the number of cards: "12 contacts"
  const char *contents;  // the name of the contents list
  const char *card;      // before its number, for a card without a name
  const char *noCards;   // the page of a file without cards
};

// The words of a language ("en", "de", "fr"); English for any other.
const PageWords &PageWordsFor(std::string_view lang);

// The page's title: the name of its one card ("vCard" when it has none),
// or how many contacts a page of several holds ("12 contacts").  A name, in
// the title and the contents, has its runs of blanks closed up.
std::string PageTitle(int cards, std::string_view firstName, const PageWords &words);

// Appends `more` to a name kept for the title or the contents, which keeps
// at most kNameLength characters: what goes past them is left out (cut
// before a character) and "…" ends the name.
constexpr std::size_t kNameLength = 256;
void AppendName(std::string *name, std::string_view more);

// The contents list: its start (given the number of cards), one entry per
// card linked to the card's section (#card-N; `name` is plain text, empty
// for a card without a name), its end.
void AppendContentsStart(std::string *out, int cards, const PageWords &words);
void AppendContentsEntry(std::string *out, int card, std::string_view name, const PageWords &words);
void AppendContentsEnd(std::string *out);

// The markup around a card's photo (or logo) when it stands beside the
// name in the card's header.
constexpr std::string_view kPortraitStart = "<div class=\"portrait\">";
constexpr std::string_view kPortraitEnd = "</div>\n";

// The rules of the style sheet that do not depend on the document: the
// page in the reader's light or dark scheme, the cards, their header with
// the portrait beside the name, the rows, links, the contents list and the
// printed page (a card is never split).
std::string_view PageStyleSheet();

}  // namespace vcfhost
