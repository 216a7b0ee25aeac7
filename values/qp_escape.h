// The quoted-printable escape reader shared by the value readers, the
// component reader and the raw printing of unknown properties.
#pragma once

#include "block/block.h"
#include "input/byte_class.h"

constexpr std::int16_t kQpInputEnded = 2;

// What an escape consumed, for a caller that prints it as written: the bytes
// other than line breaks and 0xFF (at most three), and whether the "=" began
// a soft line break.
struct QpEcho {
  std::uint8_t bytes[4];
  int count;
  bool softBreak;
};

// The byte that the escape "=" x y stands for: the one place where an escape
// is decoded.  A byte that is no hex digit counts as 15.
inline std::uint8_t QpEscapeByte(std::uint8_t x, std::uint8_t y) {
  return static_cast<std::uint8_t>(HexNibble(x) << 4 | HexNibble(y));
}

// Reads what follows an "=": 0 with a byte handed back through out,
// kQpInputEnded when the input ended inside it.
std::int16_t QpEscape(std::uint8_t *out, ProcBlock *b, QpEcho *echo);

// Skips a value the way the given encoding reads it.
void SkipValueAs(ProcBlock *b, std::int32_t encoding);
