// Temporary stand-ins until the inline object code lands.
#include "filter/block.h"
#include "objects/objects.h"
std::int16_t EmitValueKindNote(ProcBlock *) { return 0; }
bool LocateInlineData(Position *, Position *, ProcBlock *) { return false; }
void EmitInlineObject(Position, Position, ProcBlock *) {}
extern "C" VW_API int32_t VW_CALL VwDoSpecial(int32_t, int32_t, IoObject **, int32_t, int32_t,
                                              int32_t, VwProcBlock *) {
  return -1;
}
