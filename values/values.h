// Value readers: plain, quoted-printable and structured values.
#pragma once

#include "block/block.h"

void EmitPlainValue(ProcBlock *b);
void EmitQpValue(ProcBlock *b);
void SkipValue(ProcBlock *b);
// After an "=": 0 with a byte handed back, 2 when the input ended inside it.
std::int16_t DecodeQpEscape(std::uint8_t *out, ProcBlock *b);
std::uint8_t HexDigitValue(std::uint8_t c);  // 0..15, or 255

// Emits a value the way its encoding code asks (quoted-printable or plain).
void EmitValue(ProcBlock *b, std::int32_t encoding);

// Structured values: components separated by ";".
void SplitComponents(ProcBlock *b, std::int32_t encoding);
std::int16_t ReadPlainComponent(int index, ProcBlock *b);  // 0 at ";", 1 at the end
std::int16_t ReadQpComponent(int index, ProcBlock *b);
