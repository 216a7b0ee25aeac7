// Links from card values: what becomes a link and where it goes, and that
// no other scheme, and nothing a browser would read differently from the
// shown text, ever becomes one.
#include <gtest/gtest.h>

#include <string>

#include "host/links.h"

namespace {

using vcfhost::LinkKind;

// One table row: LinkTarget is called with `kind` and `value`, and `href` is the exact text it
// must give, so a row also pins which characters are dropped and which are percent-encoded.
struct Case {
  LinkKind kind;
  const char *value;
  const char *href;  // null: no link
};

// Stops at no failed row, so one run reports each wrong one. The count is passed along because a
// bare pointer has lost the length of the caller's table.
void ExpectLinks(const Case *cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case &c = cases[i];
    // Seeded with a text no row expects, so a call that returns true without setting the target
    // still fails the comparison. Where no link is expected, the string is only printed.
    std::string href = "unchanged";
    const bool linked = vcfhost::LinkTarget(c.kind, c.value, &href);
    if (c.href == nullptr)
      EXPECT_FALSE(linked) << c.value << " -> " << href;
    else
      EXPECT_TRUE(linked && href == c.href) << c.value << " -> " << href;
  }
}

TEST(Links, TelephoneNumbersDropTheirSeparators) {
  // Three digits are enough and two are not: "112" links, "12" does not. A plus counts only in
  // front, and an extension mark needs digits after it. The number with the no-break space is
  // split into two literals because a hex escape would otherwise swallow the digits 3 and 0 that
  // follow it.
  const Case cases[] = {
      {LinkKind::Telephone, "+1 217 555 0100", "tel:+12175550100"},
      {LinkKind::Telephone, " (030) 123-45.67 ", "tel:0301234567"},
      {LinkKind::Telephone, "+44 (0)20 7946 0000", "tel:+442079460000"},
      {LinkKind::Telephone,
       "+49\xC2\xA0"
       "30/1234567",
       "tel:+49301234567"},
      {LinkKind::Telephone, "tel:+1-201-555-0123;ext=1234", "tel:+12015550123;ext=1234"},
      {LinkKind::Telephone, "TEL:+1-201-555-0123", "tel:+12015550123"},
      {LinkKind::Telephone, "555 0100 x 12", "tel:5550100;ext=12"},
      {LinkKind::Telephone, "555 0100 Ext. 12", "tel:5550100;ext=12"},
      {LinkKind::Telephone, "112", "tel:112"},
      // Not numbers anyone can call.
      {LinkKind::Telephone, "12", nullptr},
      {LinkKind::Telephone, "", nullptr},
      {LinkKind::Telephone, "ask the front desk", nullptr},
      {LinkKind::Telephone, "1-800-FLOWERS", nullptr},
      {LinkKind::Telephone, "555 0100 x", nullptr},
      {LinkKind::Telephone, "555+0100", nullptr},
      {LinkKind::Telephone, "javascript:alert(1)//555 0100", nullptr},
  };
  ExpectLinks(cases, std::size(cases));
}

TEST(Links, EmailAddressesBecomeMailtoLinks) {
  // Spaces around an address are trimmed, but a space inside it or a line feed at its end refuses
  // it. A question mark refuses it too, since in a mailto link it would start header fields such
  // as cc. Other bytes are encoded one by one: the two UTF-8 bytes C3 BC become %C3%BC.
  const Case cases[] = {
      {LinkKind::Email, "john.doe@example.com", "mailto:john.doe@example.com"},
      {LinkKind::Email, "  jane+news@roe.example ", "mailto:jane+news@roe.example"},
      {LinkKind::Email, "MAILTO:a@b.example", "mailto:a@b.example"},
      {LinkKind::Email, "o'neil@example.ie", "mailto:o'neil@example.ie"},
      {LinkKind::Email,
       "j\xC3\xBCrgen@b\xC3\xBC"
       "cher.example",
       "mailto:j%C3%BCrgen@b%C3%BCcher.example"},
      {LinkKind::Email, "a{b}@example.com", "mailto:a%7Bb%7D@example.com"},
      {LinkKind::Email, "no-at-sign.example", nullptr},
      {LinkKind::Email, "@example.com", nullptr},
      {LinkKind::Email, "a@", nullptr},
      {LinkKind::Email, "a@b@c", nullptr},
      {LinkKind::Email, "John <j@example.com>", nullptr},
      {LinkKind::Email, "a@example.com?cc=b@example.com", nullptr},
      {LinkKind::Email, "a b@example.com", nullptr},
      {LinkKind::Email, "a@.example", nullptr},
      {LinkKind::Email, "a@example.com\n", nullptr},
  };
  ExpectLinks(cases, std::size(cases));
}

TEST(Links, OnlyFourSchemesEverMakeALink) {
  // A value with a mailto or tel scheme must still pass that kind's own rules: the spaces in the
  // tel row go, and "mailto:javascript:alert(1)" has no at sign and is refused. Inside a web
  // address a space or quote is encoded, while a tab or line feed refuses the whole value, because
  // browsers drop those when they parse a URL. The ampersand stays bare here, as escaping it is
  // left to AppendLinkStart.
  const Case cases[] = {
      {LinkKind::Web, "https://example.com/~jdoe", "https://example.com/~jdoe"},
      {LinkKind::Web, "  HTTP://EXAMPLE.COM  ", "HTTP://EXAMPLE.COM"},
      {LinkKind::Web, "http://example.com/a b\"<x>", "http://example.com/a%20b%22%3Cx%3E"},
      {LinkKind::Web, "https://example.com/?a=1&b=2", "https://example.com/?a=1&b=2"},
      {LinkKind::Web, "mailto:jane@roe.example", "mailto:jane@roe.example"},
      {LinkKind::Web, "tel:+49 30 1234567", "tel:+49301234567"},
      {LinkKind::Web, "javascript:alert(1)", nullptr},
      {LinkKind::Web, " JavaScript:alert(1)", nullptr},
      {LinkKind::Web, "java\tscript:alert(1)", nullptr},
      {LinkKind::Web, "data:text/html,<script>alert(1)</script>", nullptr},
      {LinkKind::Web, "file:///etc/passwd", nullptr},
      {LinkKind::Web, "vbscript:msgbox(1)", nullptr},
      {LinkKind::Web, "ftp://example.com/", nullptr},
      {LinkKind::Web, "example.com/~jdoe", nullptr},
      {LinkKind::Web, "//example.com/", nullptr},
      {LinkKind::Web, "https://", nullptr},
      {LinkKind::Web, "https://example.com/\nhttp://evil.example", nullptr},
      {LinkKind::Web, "&#106;avascript:alert(1)", nullptr},
      {LinkKind::Web, "mailto:javascript:alert(1)", nullptr},
      {LinkKind::None, "https://example.com/", nullptr},
  };
  ExpectLinks(cases, std::size(cases));
}

TEST(Links, TheStartTagEscapesTheHrefAndKeepsNoReferrer) {
  vcfhost::Markup out;
  // The target holds both an ampersand and single quotes, so each must come out as a character
  // reference inside the double-quoted attribute.
  vcfhost::AppendLinkStart(&out, "https://example.com/?a=1&b='2'");
  EXPECT_EQ(out.View(),
            "<a href=\"https://example.com/?a=1&amp;b=&#39;2&#39;\" rel=\"noopener noreferrer\">");
}

TEST(Links, PropertiesByTheirLabels) {
  EXPECT_EQ(vcfhost::LinkKindOfLabel(79406), LinkKind::Telephone);
  EXPECT_EQ(vcfhost::LinkKindOfLabel(79392), LinkKind::Email);
  EXPECT_EQ(vcfhost::LinkKindOfLabel(79410), LinkKind::Web);
  // A label without a link kind gives None, and LinkTarget refuses that kind even for a
  // well-formed https address.
  EXPECT_EQ(vcfhost::LinkKindOfLabel(79400), LinkKind::None);  // Note
}

}  // namespace
