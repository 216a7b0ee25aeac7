// Links from card values.  Every href is built here from a value checked
// character by character: a scheme is compared only after the blanks around
// the value are gone and must be one of the four, and characters a URI may
// not hold are percent-encoded, so that the href says what the shown text
// says and nothing more.
#include "host/links.h"

#include <array>
#include <cstring>

#include "host/html_writer.h"

namespace vcfhost {
namespace {

// What each byte is to the hrefs, as bits: one table, so that each byte of
// a value is looked at once.
enum ByteBits : unsigned char {
  kDigit = 1,
  kAlpha = 2,
  kControl = 4,
  kSeparator = 8,    // between the digits of a number, made to read it
  kNotInEmail = 16,  // delimits addresses and URIs
  kKeptInMailto = 32,
  kEncodedInWeb = 64,
  kEncodedInMailto = 128,  // every byte not kKeptInMailto
};

constexpr std::array<unsigned char, 256> kBits = [] {
  std::array<unsigned char, 256> t{};
  auto mark = [&t](std::string_view bytes, unsigned char bits) {
    for (char c : bytes) t[static_cast<unsigned char>(c)] |= bits;
  };
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] |= kControl;
  t[0x7F] |= kControl;
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] |= kDigit | kKeptInMailto;
  for (char c = 'a'; c <= 'z'; ++c) {
    t[static_cast<unsigned char>(c)] |= kAlpha | kKeptInMailto;
    t[static_cast<unsigned char>(c - 'a' + 'A')] |= kAlpha | kKeptInMailto;
  }
  mark(" -.()/", kSeparator);  // and the no-break space, U+00A0, in TelephoneHref
  mark(" <>\"(),;:\\[]/?#%&", kNotInEmail);
  mark("-._~!$'*+=@", kKeptInMailto);
  mark(" \"<>`", kEncodedInWeb);
  for (auto &bits : t)
    if ((bits & kKeptInMailto) == 0) bits |= kEncodedInMailto;
  return t;
}();

bool Is(char c, unsigned char bits) { return (kBits[static_cast<unsigned char>(c)] & bits) != 0; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

bool EqualsNoCase(std::string_view s, std::string_view lower) {
  return s.size() == lower.size() && StartsWithNoCase(s, lower);
}

char *PercentEncoded(unsigned char c, char *out) {
  static const char kHex[] = "0123456789ABCDEF";
  out[0] = '%';
  out[1] = kHex[c >> 4];
  out[2] = kHex[c & 15];
  return out + 3;
}

// `v` at `w`, the bytes with any of the bits `encoded` percent-encoded
// and the others as they are; the end of what was written (at most three
// bytes a byte), or null at a byte with any of the bits `refused`.
char *PutEncoded(std::string_view v, unsigned char encoded, unsigned char refused, char *w) {
  for (const char c : v) {
    const unsigned char b = kBits[static_cast<unsigned char>(c)];
    if ((b & (encoded | refused)) == 0) {
      *w++ = c;
      continue;
    }
    if ((b & refused) != 0) return nullptr;
    w = PercentEncoded(static_cast<unsigned char>(c), w);
  }
  return w;
}

// The same onto the end of `href`; false (and `href` no use) at a refused
// byte.
bool AppendEncoded(std::string_view v, unsigned char encoded, unsigned char refused,
                   std::string *href) {
  // (a short value through a buffer of its own, which needs no clearing)
  constexpr std::size_t kShort = 128;
  char buffer[3 * kShort];
  if (v.size() <= kShort) {
    char *const end = PutEncoded(v, encoded, refused, buffer);
    if (end == nullptr) return false;
    href->append(buffer, static_cast<std::size_t>(end - buffer));
    return true;
  }
  const std::size_t at = href->size();
  href->resize(at + 3 * v.size());
  char *const end = PutEncoded(v, encoded, refused, href->data() + at);
  if (end == nullptr) return false;
  href->resize(static_cast<std::size_t>(end - href->data()));
  return true;
}

// An extension after the number: its digits, or an empty text when `rest`
// is not one.
std::string_view Extension(std::string_view rest) {
  static constexpr std::string_view kMarkers[] = {";ext=", "extension", "ext.", "ext", "x"};
  for (std::string_view marker : kMarkers) {
    if (!StartsWithNoCase(rest, marker)) continue;
    std::string_view digits = Trim(rest.substr(marker.size()));
    for (char c : digits)
      if (!Is(c, kDigit)) return {};
    return digits;
  }
  return {};
}

// The number is read in one pass over the value, each byte looked up once
// in the table; the href is written in place, for it never holds more than
// the value's bytes after "tel:".
bool TelephoneHref(std::string_view value, std::string *href) {
  std::string_view v = Trim(value);
  if (StartsWithNoCase(v, "tel:")) v.remove_prefix(4);
  href->resize(4 + v.size());
  char *const start = href->data() + 4;
  std::memcpy(href->data(), "tel:", 4);
  char *kept = start;
  std::size_t i = 0;
  while (i < v.size()) {
    const char c = v[i];
    const unsigned char bits = kBits[static_cast<unsigned char>(c)];
    if ((bits & kDigit) != 0 || (c == '+' && kept == start)) {
      *kept++ = c;
      ++i;
    } else if (c == '(' && kept != start && *start == '+' && v.substr(i, 3) == "(0)") {
      i += 3;  // the trunk prefix an international number shows for callers at home
    } else if ((bits & kSeparator) != 0) {
      ++i;
    } else if (c == '\xC2' && i + 1 < v.size() && v[i + 1] == '\xA0') {
      i += 2;  // the no-break space
    } else {
      break;
    }
  }
  const std::size_t digits =
      static_cast<std::size_t>(kept - start) - (kept != start && *start == '+' ? 1 : 0);
  href->resize(static_cast<std::size_t>(kept - href->data()));
  // Fewer digits are no number anyone can call.
  if (digits < 3) return false;
  if (i == v.size()) return true;
  const std::string_view ext = Extension(v.substr(i));
  if (ext.empty()) return false;
  *href += ";ext=";
  *href += ext;
  return true;
}

// An address holds one "@", with something before it and a domain after
// it, and no blanks, controls or the characters that delimit addresses and
// URIs; what a mailto: URI may hold as it is stays, anything else is
// encoded.
bool EmailHref(std::string_view value, std::string *href) {
  std::string_view v = Trim(value);
  if (StartsWithNoCase(v, "mailto:")) v.remove_prefix(7);
  const std::size_t at = v.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == v.size() ||
      v.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = v.substr(at + 1);
  if (domain.front() == '.' || domain.back() == '.' || domain.front() == '-') return false;
  href->assign("mailto:");
  return AppendEncoded(v, kEncodedInMailto, kControl | kNotInEmail, href);
}

// The scheme of an absolute address, as written; empty when it has none.
std::string_view SchemeOf(std::string_view v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == ':') return v.substr(0, i);
    const bool ok = Is(c, kAlpha) || (i > 0 && (Is(c, kDigit) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return {};
}

bool WebHref(std::string_view value, std::string *href) {
  const std::string_view v = Trim(value);
  const std::string_view scheme = SchemeOf(v);
  if (EqualsNoCase(scheme, "mailto")) return EmailHref(v, href);
  if (EqualsNoCase(scheme, "tel")) return TelephoneHref(v, href);
  if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return false;
  const std::string_view rest = v.substr(scheme.size() + 1);
  if (rest.find_first_not_of('/') == std::string_view::npos) return false;
  // A browser drops controls from an address; the text would not say
  // where the link goes.
  href->clear();
  return AppendEncoded(v, kEncodedInWeb, kControl, href);
}

}  // namespace

LinkKind LinkKindOfLabel(std::int32_t label) {
  // The filter's label identifiers (data/labels-en.txt).
  static constexpr struct {
    std::int32_t label;
    LinkKind kind;
  } kKinds[] = {
      {79406, LinkKind::Telephone},  // Telephone
      {79392, LinkKind::Email},      // E-mail
      {79410, LinkKind::Web},        // URL
      {79386, LinkKind::Web},        // a value given by reference: its URL
  };
  for (const auto &k : kKinds)
    if (k.label == label) return k.kind;
  return LinkKind::None;
}

bool LinkTarget(LinkKind kind, std::string_view value, std::string *href) {
  switch (kind) {
    case LinkKind::Telephone:
      return TelephoneHref(value, href);
    case LinkKind::Email:
      return EmailHref(value, href);
    case LinkKind::Web:
      return WebHref(value, href);
    case LinkKind::None:
      break;
  }
  return false;
}

void AppendLinkStart(Markup *out, std::string_view href) {
  out->Append(kLinkStart);
  AppendEscaped(out, href);
  out->Append(kLinkAfterHref);
}

}  // namespace vcfhost
