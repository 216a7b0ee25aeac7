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

// Hands a token (code 0..4 from NextToken) to its handler by the parse state,
// then moves to the state that follows: one step of the reader.
void TokenStep(std::int16_t code, const char *text, ProcBlock *b);
