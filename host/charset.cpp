// Character sets in the host: recognising UTF-8, the single-byte tables, and
// turning any bytes into UTF-8 that is safe to show.
#include "host/charset.h"

#include <cctype>

namespace vcfhost {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::uint32_t Latin9(unsigned char c) {
  switch (c) {
    case 0xA4:
      return 0x20AC;
    case 0xA6:
      return 0x0160;
    case 0xA8:
      return 0x0161;
    case 0xB4:
      return 0x017D;
    case 0xB8:
      return 0x017E;
    case 0xBC:
      return 0x0152;
    case 0xBD:
      return 0x0153;
    case 0xBE:
      return 0x0178;
    default:
      return c;
  }
}

std::string Lower(std::string_view s) {
  std::string out;
  for (char ch : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Length of the well-formed UTF-8 sequence at s[i], 0 if there is none.
std::size_t SequenceAt(std::string_view s, std::size_t i, std::uint32_t *cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    *cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    *cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    *cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    *cp = (*cp << 6) | (b & 0x3Fu);
  }
  return len;
}

bool IsNoncharacter(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu;
}

bool IsControl(std::uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

void AppendUtf8(std::string *out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Charset CharsetFromName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "utf-8" || n == "utf8") return Charset::Utf8;
  if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return Charset::Windows1252;
  if (n == "iso-8859-1" || n == "iso8859-1" || n == "latin1" || n == "iso_8859-1")
    return Charset::Latin1;
  if (n == "iso-8859-15" || n == "iso8859-15" || n == "latin9") return Charset::Latin9;
  if (n == "us-ascii" || n == "ascii") return Charset::Ascii;
  return Charset::Auto;
}

Charset CharsetInParameters(std::string_view raw) {
  const std::string lower = Lower(raw);
  const std::string_view key = "charset=";
  std::size_t at = 0;
  while ((at = lower.find(key, at)) != std::string::npos) {
    // Only a parameter name of its own: at the start or after a delimiter.
    const bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' ||
                        lower[at - 1] == '(' || lower[at - 1] == ',';
    at += key.size();
    if (!starts) continue;
    std::size_t end = at;
    while (end < raw.size() && raw[end] != ';' && raw[end] != ',' && raw[end] != ' ' &&
           raw[end] != ')' && raw[end] != ':')
      ++end;
    std::string_view name = raw.substr(at, end - at);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    return CharsetFromName(name);
  }
  return Charset::Auto;
}

bool IsValidUtf8(std::string_view s) {
  std::uint32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = SequenceAt(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string DecodeText(std::string_view bytes, Charset charset, const DecodeOptions &options) {
  if (charset == Charset::Auto || charset == Charset::Utf8 || charset == Charset::Ascii)
    charset = IsValidUtf8(bytes) ? Charset::Utf8 : Charset::Windows1252;
  std::string out;
  out.reserve(bytes.size());
  auto put = [&](std::uint32_t cp) {
    if (cp == '\r' && options.dropCarriageReturns) return;
    if (IsControl(cp) || IsNoncharacter(cp))
      out.append(options.controlReplacement);
    else
      AppendUtf8(&out, cp);
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (charset == Charset::Utf8) {
      n = SequenceAt(bytes, i, &cp);  // never 0: the whole text is valid
      if (n == 0) {
        n = 1;
        cp = 0xFFFD;
      }
    } else if (charset == Charset::Windows1252 && c >= 0x80 && c <= 0x9F) {
      cp = kCp1252High[c - 0x80];
      if (cp == 0) cp = 0xFFFD;  // undefined in the code page
    } else if (charset == Charset::Latin9) {
      cp = Latin9(c);
    }
    put(cp);
    i += n;
  }
  return out;
}

}  // namespace vcfhost
