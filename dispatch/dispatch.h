// The card reader's steps: a token through the handler and next-state
// tables, and the dispatch of a property at its value.
#pragma once

#include "block/block.h"

void DispatchProperty(const char *text, ProcBlock *b);
// The property's row in the dispatch table by its name (propName), looked
// up once per property and kept in propertyRow.
std::int32_t FindPropertyRow(ProcBlock *b);
// The row of a property name as written (kNoPropertyRow for a name outside
// the table), as propertyRow holds it.
std::int32_t PropertyRowOf(const char *name);
// The row of the n bytes of a name from p, of which sixteen may be read
// when they are before readable, for the index pass's line loop: -1 for
// AGENT, whose nested card the tokenizer reads line by line, so that the
// loop leaves it to the reader.
std::int32_t LineRowOf(const std::uint8_t *p, std::size_t n, const std::uint8_t *readable);
// The index pass at the value of such a property, as DispatchProperty
// takes it there: recorded and its value skipped (or read, VERSION and END)
// and its fields cleared, those of its header only when it set any
// (headerFields: it had parameters).  True when the value is left to the
// caller to skip to its line's end, as SkipValue would skip it.
bool IndexLineProperty(std::int32_t row, bool headerFields, ProcBlock *b);

// Hands a token (code 0..4 from NextToken) to its handler by the parse state,
// then moves to the state that follows: one step of the reader.
void TokenStep(std::int16_t code, const char *text, ProcBlock *b);
