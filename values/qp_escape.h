// The quoted-printable escape reader shared by the value readers, the
// component reader and the raw printing of unknown properties.
#pragma once

#include "block/block.h"

constexpr std::int16_t kQpInputEnded = 2;

// What an escape consumed, for a caller that prints it as written: the bytes
// other than line breaks and 0xFF (at most three), and whether the "=" began
// a soft line break.
struct QpEcho {
  std::uint8_t bytes[4];
  int count;
  bool softBreak;
};

// Reads what follows an "=": 0 with a byte handed back through out,
// kQpInputEnded when the input ended inside it.
std::int16_t QpEscape(std::uint8_t *out, ProcBlock *b, QpEcho *echo);

// Skips a value the way the given encoding reads it.
void SkipValueAs(ProcBlock *b, std::int32_t encoding);
