// A host that does nothing: every output slot holds an empty routine.  The
// routines are compiled on their own, so that no caller can see through
// them: each call the filter makes is a real indirect call that returns at
// once, which is what an efficient host costs at the least.
#pragma once

#include <cstdint>

#include "vcfilter.h"

namespace vcfbench {

// The empty routine of OutChar's shape: the callee of the floor, one
// indirect call per input byte.
extern "C" std::int32_t VW_CALL EmptyOutChar(std::int32_t ch, VwUser u1, VwUser u2);

// Registers an empty routine in every slot 1..114.  OutBreak alone keeps
// the kind of the latest break in *lastBreak (one store, once a paragraph):
// the driver has no other way to tell that a card or the document ended.
void RegisterEmptySlots(VwProcBlock *block, std::int32_t *lastBreak);

}  // namespace vcfbench
