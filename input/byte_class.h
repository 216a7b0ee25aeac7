// The class of every byte, for every reader of the filter: the tokenizer,
// the value and component readers, the base64 decoder, the output of texts
// and the comparison of keywords.  Each class is one flag bit of an entry,
// so that a reader tests a byte against the set of classes it stops at with
// one load and one AND; each entry also holds the byte lowered for keywords
// and its value as a hex digit and as a base64 character.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

using ByteClass = std::uint64_t;

// Bits 0..7 of an entry: the byte lowered as keywords are compared, A..Z to
// a..z and every other byte as it is, so that lowering is one byte load.
constexpr ByteClass kByteLowered = 0xFFu;

// Bits 8..13: the six bytes that end a token, in the order of the
// tokenizer's token codes, so that a code is the number of the lowest bit set
// above bit 8.
constexpr int kDelimiterShift = 8;
// ".": ends a group name before the property name.
constexpr ByteClass kByteDot = 1u << 8;
// ";": begins a parameter in a header, ends a component in a value.
constexpr ByteClass kByteSemicolon = 1u << 9;
// "=": between a parameter's name and its value; in a quoted-printable value
// it begins an escape or a soft line break; in base64 it is padding.
constexpr ByteClass kByteEquals = 1u << 10;
// ":": ends a property header; the value follows.
constexpr ByteClass kByteColon = 1u << 11;
// Carriage return and line feed: a line break.  A run of breaks ends a line
// (or is a fold when a blank follows); a reader stops at one to let NextChar
// decide.
constexpr ByteClass kByteLineBreak = 1u << 12;
// 0xFF: what byte readers see at the end of the input (the low 8 bits of
// kEndOfInput), so a reader that must not run on stops at it too.
constexpr ByteClass kByteEnd = 1u << 13;

// Line feed alone: inside a text handed to the host it is a line end
// followed by the value column (a carriage return is handed over).
constexpr ByteClass kByteLf = 1u << 14;
// Space and tab: dropped inside a property header, before a value and at the
// start of a folded line.
constexpr ByteClass kByteBlank = 1u << 15;
// Tab: never handed over as a character; it goes out as OutSpecial.
constexpr ByteClass kByteTab = 1u << 16;
// NUL: ends a text; in base64 data it ends the chunk.
constexpr ByteClass kByteNul = 1u << 17;
// 0..9, A..F, a..f: a hex digit, whose value is in kByteHexValue.
constexpr ByteClass kByteHexDigit = 1u << 18;
// A..Z, a..z, 0..9, "+", "/": a base64 character, whose 6-bit value is in
// kByteBase64Value.
constexpr ByteClass kByteBase64 = 1u << 19;

// Bits 20..23: the value of a hex digit, 15 for any other byte (the low
// nibble of the 255 that a non-digit has always read as).
constexpr int kHexValueShift = 20;
constexpr ByteClass kByteHexValue = 0xFu << kHexValueShift;
// Bits 24..29: the value of a base64 character, 0 for any other byte.
constexpr int kBase64ValueShift = 24;
constexpr ByteClass kByteBase64Value = 0x3Fu << kBase64ValueShift;

// Bits 30..32: bytes that only the readers of 3.0 and 4.0 cards look at.
// A double quote: opens and closes a quoted parameter value.
constexpr ByteClass kByteQuote = ByteClass{1} << 30;
// A comma: separates the items of a parameter value's list.
constexpr ByteClass kByteComma = ByteClass{1} << 31;
// A backslash: begins an escape in text (\n, \,, \;, \\, \:).
constexpr ByteClass kByteBackslash = ByteClass{1} << 32;

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool upper = c >= 'A' && c <= 'Z';
    ByteClass cls = static_cast<ByteClass>(upper ? c + ('a' - 'A') : c) | 15u << kHexValueShift;
    int hex = -1;
    int base64 = -1;
    if (c >= '0' && c <= '9') {
      hex = c - '0';
      base64 = c - '0' + 52;
    }
    if (upper) base64 = c - 'A';
    if (c >= 'a' && c <= 'z') base64 = c - 'a' + 26;
    if (c >= 'A' && c <= 'F') hex = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') hex = c - 'a' + 10;
    if (c == '+') base64 = 62;
    if (c == '/') base64 = 63;
    if (hex >= 0) {
      cls = (cls & ~kByteHexValue) | kByteHexDigit | static_cast<ByteClass>(hex) << kHexValueShift;
    }
    if (base64 >= 0) cls |= kByteBase64 | static_cast<ByteClass>(base64) << kBase64ValueShift;
    t[static_cast<std::size_t>(c)] = cls;
  }
  t['\r'] |= kByteLineBreak;
  t['\n'] |= kByteLineBreak | kByteLf;
  t[' '] |= kByteBlank;
  t['\t'] |= kByteBlank | kByteTab;
  t[';'] |= kByteSemicolon;
  t[':'] |= kByteColon;
  t['='] |= kByteEquals;
  t['.'] |= kByteDot;
  t[0xFF] |= kByteEnd;
  t[0] |= kByteNul;
  t['"'] |= kByteQuote;
  t[','] |= kByteComma;
  t['\\'] |= kByteBackslash;
  return t;
}();

// The number among the six delimiter classes (bits 8..13) of the lowest one
// in `classes`, which holds one at least.
constexpr int DelimiterNumber(ByteClass classes) {
  return std::countr_zero(classes >> kDelimiterShift);
}

// Whether the byte has any of the classes.  A reader's int that may be
// kEndOfInput (-1) reads as the byte 0xFF, as every byte reader sees it.
constexpr bool HasClass(int c, ByteClass classes) {
  return (kByteClasses[static_cast<std::uint8_t>(c)] & classes) != 0;
}

// Whether a test written as comparisons holds for exactly the bytes of
// the classes.
template <typename Test>
constexpr bool MatchesClass(Test test, ByteClass classes) {
  for (int c = 0; c < 256; ++c) {
    if (test(c) != HasClass(c, classes)) return false;
  }
  return true;
}

// A byte lowered as keywords are compared: A..Z to a..z, every other byte
// as it is.
constexpr std::uint8_t LowerKeywordByte(std::uint8_t c) {
  return static_cast<std::uint8_t>(kByteClasses[c] & kByteLowered);
}

// The value of a hex digit; 15 for any other byte.
constexpr std::uint8_t HexNibble(std::uint8_t c) {
  return static_cast<std::uint8_t>((kByteClasses[c] & kByteHexValue) >> kHexValueShift);
}

// The 6-bit value of a base64 character; 0 for any other byte.
constexpr std::uint8_t Base64Value(std::uint8_t c) {
  return static_cast<std::uint8_t>((kByteClasses[c] & kByteBase64Value) >> kBase64ValueShift);
}
