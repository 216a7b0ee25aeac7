// Inline object values and the base64 decoding stream.
#pragma once

#include "block/block.h"

// Finds the base64 text of the value; false for an empty value (nothing to
// announce).  Leaves the input after the value in both cases.
bool LocateInlineData(Position *start, Position *end, ProcBlock *b);
void EmitInlineObject(Position start, Position end, ProcBlock *b);

// Internals of the stream, exposed for the tests.
constexpr int kChunkChars = 64;  // base64 characters decoded as one chunk
// The most one chunk can yield: 48 bytes, or 49 when it continues a group of
// three values carried from the chunk before and ends with an "=".  The
// window always keeps this much room free before a chunk is decoded.
constexpr std::uint32_t kChunkRoom = 49;
std::int32_t DecodeNextLine(std::uint8_t *dest, std::uint32_t *count, Base64Stream *s);
