// A host that counts: every output slot is a routine that adds one to its
// slot's counter (OutChar also sums the characters), so that two builds of
// the filter that read a file alike can be told apart from two that do not,
// and the benchmarks can say how many calls the filter makes per byte.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vcfilter.h"

namespace vcfbench {

// What the counting routines saw.
struct Counts {
  std::uint64_t calls[VW_SLOT_COUNT + 1] = {};  // by slot number; 0: slots the filter never calls
  std::uint64_t chars = 0;                      // OutChar calls
  std::uint64_t checksum = 0;                   // sum of the characters
  std::int32_t context = 0;                     // handed out by GetObjectContext
  std::int32_t lastBreak = 0;                   // kind of the latest OutBreak
  // The ranges of OutCommand 193, kept only when asked for.
  bool keepRanges = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
};

// Registers the counting routine in every slot 1..114 of the block.
void RegisterCountingSlots(VwProcBlock *block, Counts *counts);

// The counting routine of OutChar, alone: the callee of the floor as it was
// measured before its routine was emptied, kept for comparison.
extern "C" std::int32_t VW_CALL CountChar(std::int32_t ch, VwUser u1, VwUser u2);

}  // namespace vcfbench
