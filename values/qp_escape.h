// The quoted-printable escape reader shared by the value readers, the
// component reader and the raw printing of unknown properties.
#pragma once

#include "block/block.h"
#include "input/byte_class.h"
#include "input/input_stream.h"

constexpr std::int16_t kQpInputEnded = 2;

// What an escape consumed, for a caller that prints it as written: the bytes
// other than line breaks and 0xFF (at most three), and whether the "=" began
// a soft line break.
struct QpEcho {
  std::uint8_t bytes[4];
  int count;
  bool softBreak;
};

// Each byte's hex value as an escape's first digit (shifted to the high
// half) and as its second, so that an escape is decoded with a load a digit.
struct QpDigitValues {
  std::uint8_t high[256];
  std::uint8_t low[256];
};
inline constexpr QpDigitValues kQpDigitValues = [] {
  QpDigitValues v{};
  for (int c = 0; c < 256; ++c) {
    v.low[c] = HexNibble(static_cast<std::uint8_t>(c));
    v.high[c] = static_cast<std::uint8_t>(v.low[c] << 4);
  }
  return v;
}();

// The byte that the escape "=" x y stands for: the one place where an escape
// is decoded.  A byte that is no hex digit counts as 15.
inline std::uint8_t QpEscapeByte(std::uint8_t x, std::uint8_t y) {
  return static_cast<std::uint8_t>(kQpDigitValues.high[x] | kQpDigitValues.low[y]);
}

// The bytes that end a run of quoted-printable text: a line break (the
// value's end, or after "=" a soft line break) and 0xFF (the end of the
// input).  Any other byte after "=" begins an escape that is two bytes long
// whatever follows.
constexpr ByteClass kQpTextEnds = kByteLineBreak | kByteEnd;
constexpr bool EndsQpText(int c) { return IsLineBreak(c) || c == kEofByte; }
static_assert(MatchesClass(EndsQpText, kQpTextEnds), "line breaks and 0xFF");

// Whether the "=" at e begins an escape that the fast readers decode in
// place: its two bytes are buffered (before end), and the first ends no
// text, so that the escape is two bytes long whatever follows.
inline bool IsBufferedPlainEscape(const std::uint8_t *e, const std::uint8_t *end) {
  return end - e >= 3 && !EndsQpText(e[1]);
}

// The byte that such an escape hands over, as QpEscape reads it: none (-1)
// when its second byte is 0xFF, which drops it.
inline int PlainEscapeByte(const std::uint8_t *e) {
  return e[2] == kEofByte ? -1 : QpEscapeByte(e[1], e[2]);
}

// Reads what follows an "=": 0 with a byte handed back through out,
// kQpInputEnded when the input ended inside it.
std::int16_t QpEscape(std::uint8_t *out, ProcBlock *b, QpEcho *echo);

// Skips a value the way the given encoding reads it.
void SkipValueAs(ProcBlock *b, std::int32_t encoding);
