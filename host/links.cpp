// Links from card values.  Every href is built here from a value checked
// character by character: a scheme is compared only after the blanks around
// the value are gone and must be one of the four, and characters a URI may
// not hold are percent-encoded, so that the href says what the shown text
// says and nothing more.
#include "host/links.h"

#include "host/html_writer.h"

namespace vcfhost {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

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

void PercentEncode(unsigned char c, std::string *out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += '%';
  *out += kHex[c >> 4];
  *out += kHex[c & 15];
}

// What people put between the digits of a number to make it readable: the
// length of the separator at `s`, 0 when there is none.
std::size_t SeparatorAt(std::string_view s) {
  static constexpr std::string_view kSeparators[] = {" ", "-", ".", "(", ")", "/", "\xC2\xA0"};
  for (std::string_view sep : kSeparators)
    if (s.substr(0, sep.size()) == sep) return sep.size();
  return 0;
}

// An extension after the number: its digits, or an empty text when `rest`
// is not one.
std::string_view Extension(std::string_view rest) {
  static constexpr std::string_view kMarkers[] = {";ext=", "extension", "ext.", "ext", "x"};
  for (std::string_view marker : kMarkers) {
    if (!StartsWithNoCase(rest, marker)) continue;
    std::string_view digits = Trim(rest.substr(marker.size()));
    for (char c : digits)
      if (!IsDigit(c)) return {};
    return digits;
  }
  return {};
}

bool TelephoneHref(std::string_view value, std::string *href) {
  std::string_view v = Trim(value);
  if (StartsWithNoCase(v, "tel:")) v.remove_prefix(4);
  href->assign("tel:");
  int digits = 0;
  std::size_t i = 0;
  while (i < v.size()) {
    const char c = v[i];
    if (IsDigit(c)) {
      *href += c;
      ++digits;
      ++i;
    } else if (c == '+' && href->size() == 4) {
      *href += c;
      ++i;
    } else if (href->size() > 4 && (*href)[4] == '+' && v.substr(i, 3) == "(0)") {
      i += 3;  // the trunk prefix an international number shows for callers at home
    } else if (const std::size_t n = SeparatorAt(v.substr(i)); n > 0) {
      i += n;
    } else {
      break;
    }
  }
  // Fewer digits are no number anyone can call.
  if (digits < 3) return false;
  if (i == v.size()) return true;
  const std::string_view ext = Extension(v.substr(i));
  if (ext.empty()) return false;
  *href += ";ext=";
  *href += ext;
  return true;
}

// The characters of an address's local part and domain that a mailto: URI
// may hold as they are; anything else is percent-encoded.
bool KeptInMailto(char c) {
  if (IsAlpha(c) || IsDigit(c)) return true;
  static constexpr std::string_view kKept = "-._~!$'*+=@";
  return kKept.find(c) != std::string_view::npos;
}

bool EmailHref(std::string_view value, std::string *href) {
  std::string_view v = Trim(value);
  if (StartsWithNoCase(v, "mailto:")) v.remove_prefix(7);
  const std::size_t at = v.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == v.size() ||
      v.find('@', at + 1) != std::string_view::npos)
    return false;
  // An address holds no blanks, controls or the characters that delimit
  // addresses and URIs.
  static constexpr std::string_view kRefused = " <>\"(),;:\\[]/?#%&";
  for (char c : v)
    if (IsControl(static_cast<unsigned char>(c)) || kRefused.find(c) != std::string_view::npos)
      return false;
  const std::string_view domain = v.substr(at + 1);
  if (domain.front() == '.' || domain.back() == '.' || domain.front() == '-') return false;
  href->assign("mailto:");
  for (char c : v) {
    if (KeptInMailto(c))
      *href += c;
    else
      PercentEncode(static_cast<unsigned char>(c), href);
  }
  return true;
}

// The scheme of an absolute address, lower-cased; empty when it has none.
std::string Scheme(std::string_view v) {
  std::string scheme;
  for (char c : v) {
    if (c == ':') return scheme.empty() ? std::string() : scheme;
    const bool ok =
        IsAlpha(c) || (!scheme.empty() && (IsDigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += Lower(c);
  }
  return {};
}

bool WebHref(std::string_view value, std::string *href) {
  const std::string_view v = Trim(value);
  const std::string scheme = Scheme(v);
  if (scheme == "mailto") return EmailHref(v, href);
  if (scheme == "tel") return TelephoneHref(v, href);
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = v.substr(scheme.size() + 1);
  if (rest.find_first_not_of('/') == std::string_view::npos) return false;
  href->clear();
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    // A browser drops controls from an address; the text would not say
    // where the link goes.
    if (IsControl(u)) return false;
    if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '`')
      PercentEncode(u, href);
    else
      *href += c;
  }
  return true;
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

void AppendLinkStart(std::string *out, std::string_view href) {
  *out += "<a href=\"";
  *out += EscapeHtml(href);
  *out += "\" rel=\"noopener noreferrer\">";
}

}  // namespace vcfhost
