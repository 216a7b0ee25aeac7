/*
 * Tallies the calls a filter makes to its host. Registration fills every slot of a block with a
 * routine and stores the address of a Counts as the block's first user value; the routines get
 * that address back as u1 and update the record through it. They share no other state, so separate
 * blocks can count into separate records. The break kind kept here steers the card loop in
 * null_host.cpp, and the benchmarks open object streams from the recorded ranges.
 */
#include "bench/counting_host.h"

namespace vcfbench {
namespace {

// Undoes the cast made in RegisterCountingSlots, so u1 must be the address of a Counts that is
// still alive.
Counts *From(VwUser u1) { return reinterpret_cast<Counts *>(u1); }

extern "C" {

// One counting routine per shape the filter calls.
std::int32_t VW_CALL CountSpecial(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_SPECIAL];
  return 0;
}
std::int32_t VW_CALL CountCharHeight(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_CHARHEIGHT];
  return 0;
}
std::int32_t VW_CALL CountTabStop(const VwTabStop *, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_TABSTOP];
  return 0;
}
std::int32_t VW_CALL CountBreak(std::int32_t kind, std::int32_t, VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->calls[VW_SO_BREAK];
  // ReadDocument looks at this after each read to choose between the next card, the end and an
  // error.
  c->lastBreak = kind;
  return 0;
}
std::int32_t VW_CALL CountSectionStart(std::int32_t, std::int32_t, std::int32_t, VwUser u1,
                                       VwUser) {
  ++From(u1)->calls[VW_SO_SECTIONSTART];
  return 0;
}
std::int32_t VW_CALL CountReportFailure(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_REPORTFAILURE];
  // Unlike the other routines here, this one does not return 0; the empty host gives the same
  // answer.
  return VW_FAILURE;
}
std::int32_t VW_CALL CountEmbeddedObject(const VwEmbeddedObject *, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_EMBEDDEDOBJECT];
  return 0;
}
std::int32_t VW_CALL CountStyleBegin(std::int32_t, std::int32_t, const VwStyleRecord *, VwUser u1,
                                     VwUser) {
  ++From(u1)->calls[VW_SO_STYLEBEGIN];
  return 0;
}
std::int32_t VW_CALL CountStyleEnd(std::int32_t, std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_STYLEEND];
  return 0;
}
std::int32_t VW_CALL CountObjectContext(std::int32_t *context, VwUser u1, VwUser) {
  Counts *c = From(u1);
  // The context is incremented before it is stored, so a fresh Counts hands out 1, then 2.
  ++c->calls[VW_SO_GETOBJECTCONTEXT];
  *context = ++c->context;
  return 0;
}
std::int32_t VW_CALL CountStringById(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_STRINGBYID];
  return 0;
}
std::int32_t VW_CALL CountCommand(std::int32_t code, std::int32_t, std::int32_t b, std::int32_t e,
                                  VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->calls[VW_SO_COMMAND];
  // Ranges are off by default, so a plain counting run does not grow the vector with the number of
  // objects.
  if (code == VW_CMD_OBJECT_DATA && c->keepRanges) c->ranges.emplace_back(b, e);
  return 0;
}
// Every other slot: the filter calls none of them; counted all the same.
std::int32_t VW_CALL CountOther(VwUser u1, VwUser) {
  ++From(u1)->calls[0];
  return 0;
}

}  // extern "C"

template <typename Fn>
VwRoutine AsRoutine(Fn f) {
  return reinterpret_cast<VwRoutine>(f);
}

}  // namespace

// Counts in chars and leaves calls[VW_SO_CHAR] at 0, so a total must add both. The checksum
// ignores order: 65 then 66 gives 131, and so does 66 then 65.
extern "C" std::int32_t VW_CALL CountChar(std::int32_t ch, VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->chars;
  c->checksum += static_cast<std::uint32_t>(ch);
  return 0;
}

void RegisterCountingSlots(VwProcBlock *block, Counts *counts) {
  for (int slot = 1; slot <= VW_SLOT_COUNT; ++slot) {
    // Slots without a case below keep this routine, so none is left unset.
    VwRoutine r = AsRoutine(CountOther);
    switch (slot) {
      case VW_SO_CHAR:
        r = AsRoutine(CountChar);
        break;
      case VW_SO_SPECIAL:
        r = AsRoutine(CountSpecial);
        break;
      case VW_SO_CHARHEIGHT:
        r = AsRoutine(CountCharHeight);
        break;
      case VW_SO_TABSTOP:
        r = AsRoutine(CountTabStop);
        break;
      case VW_SO_BREAK:
        r = AsRoutine(CountBreak);
        break;
      case VW_SO_SECTIONSTART:
        r = AsRoutine(CountSectionStart);
        break;
      case VW_SO_REPORTFAILURE:
        r = AsRoutine(CountReportFailure);
        break;
      case VW_SO_EMBEDDEDOBJECT:
        r = AsRoutine(CountEmbeddedObject);
        break;
      case VW_SO_STYLEBEGIN:
        r = AsRoutine(CountStyleBegin);
        break;
      case VW_SO_STYLEEND:
        r = AsRoutine(CountStyleEnd);
        break;
      case VW_SO_GETOBJECTCONTEXT:
        r = AsRoutine(CountObjectContext);
        break;
      case VW_SO_STRINGBYID:
        r = AsRoutine(CountStringById);
        break;
      case VW_SO_COMMAND:
        r = AsRoutine(CountCommand);
        break;
      default:
        break;
    }
    VwSetSoRtn(slot, r, block);
  }
  VwSetUser(reinterpret_cast<VwUser>(counts), 0, block);
}

}  // namespace vcfbench
