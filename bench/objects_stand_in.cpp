// Stand-ins for the inline-object routines, linked only while the filter
// has none of its own: values are skipped as the real routines skip them, no
// object is announced and VwDoSpecial reports a failure.  Weak, so that the
// filter's own routines win wherever both are linked.
#include "filter/block.h"
#include "input/input_stream.h"
#include "objects/objects.h"
#include "values/values.h"

__attribute__((weak)) std::int16_t EmitValueKindNote(ProcBlock *) { return 0; }

__attribute__((weak)) bool LocateInlineData(Position *start, Position *end, ProcBlock *b) {
  SkipBlanks(b);
  *start = static_cast<Position>(TellInput(b->work.input) - 1);
  SkipValue(b);
  *end = static_cast<Position>(TellInput(b->work.input) - 2);
  return true;
}

__attribute__((weak)) void EmitInlineObject(Position, Position, ProcBlock *) {}

extern "C" __attribute__((weak)) std::int32_t VW_CALL VwDoSpecial(std::int32_t, std::int32_t,
                                                                  IoObject **, std::int32_t,
                                                                  std::int32_t, std::int32_t,
                                                                  VwProcBlock *) {
  return VW_FAILURE;
}
