// Dispatch of a property at its value, by name, in the index pass and the
// output pass.
#pragma once

#include "block/block.h"

void DispatchProperty(const char *text, ProcBlock *b);
