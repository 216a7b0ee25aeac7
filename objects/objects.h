// Inline object values and the base64 decoding stream.
#pragma once

#include "block/block.h"

// Finds the base64 text of the value; false for an empty value (nothing to
// announce).  Leaves the input after the value in both cases.
bool LocateInlineData(Position *start, Position *end, ProcBlock *b);
void EmitInlineObject(Position start, Position end, ProcBlock *b);

// How a 3.0 or 4.0 card gives the value of an object property that has no
// ENCODING=b: a data: URI with base64 data (the input then stands after its
// ",", and its media type has set the kind's TYPE flag), a reference to be
// shown as the url note, or text as any card gives it.
enum ModernObjectForm : std::int16_t { kObjectAsWritten, kObjectData, kObjectReference };
ModernObjectForm ExamineModernObject(ProcBlock *b, bool mayBeReference);

// Internals of the stream, exposed for the tests.
constexpr int kChunkChars = 64;  // base64 characters decoded as one chunk
// The most one chunk can yield: 48 bytes, or 49 when it continues a group of
// three values carried from the chunk before and ends with an "=".  The
// window always keeps this much room free before a chunk is decoded.
constexpr std::uint32_t kChunkRoom = 49;
std::int32_t DecodeNextLine(std::uint8_t *dest, std::uint32_t *count, Base64Stream *s);
