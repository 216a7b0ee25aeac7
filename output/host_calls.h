// Calls of the host's output routines.  Every call passes the routine's own
// arguments and then the two user values.  A slot left at the empty routine
// is not called at all: its result reads as 0, which never asks for a stop.
#pragma once

#include "block/block.h"

extern "C" void VW_CALL NoOpRoutine(void);

template <typename Fn, typename... Args>
inline std::int32_t CallSlot(ProcBlock *b, int slot, Args... args) {
  VwRoutine r = b->host.slots[slot - 1];
  if (r == NoOpRoutine) return 0;
  return reinterpret_cast<Fn>(r)(args..., b->host.user1, b->host.user2);
}

inline void OutChar(ProcBlock *b, std::uint16_t ch) {
  CallSlot<VwOutCharFn>(b, VW_SO_CHAR, static_cast<std::int32_t>(ch));
}
inline void OutSpecial(ProcBlock *b, std::int32_t code) {
  CallSlot<VwOutSpecialFn>(b, VW_SO_SPECIAL, code);
}
inline void OutCharHeight(ProcBlock *b, std::int32_t height) {
  CallSlot<VwOutCharHeightFn>(b, VW_SO_CHARHEIGHT, height);
}
inline void OutTabStop(ProcBlock *b, const VwTabStop *tab) {
  CallSlot<VwOutTabStopFn>(b, VW_SO_TABSTOP, tab);
}
inline std::int32_t OutBreak(ProcBlock *b, std::int32_t kind) {
  return CallSlot<VwOutBreakFn>(b, VW_SO_BREAK, kind, std::int32_t{0});
}
inline void OutSectionStart(ProcBlock *b) {
  CallSlot<VwOutSectionStartFn>(b, VW_SO_SECTIONSTART, std::int32_t{0}, std::int32_t{0},
                                std::int32_t{0});
}
inline std::int32_t ReportFailure(ProcBlock *b) {
  return CallSlot<VwReportFailureFn>(b, VW_SO_REPORTFAILURE, std::int32_t{0});
}
inline void OutEmbeddedObject(ProcBlock *b, const VwEmbeddedObject *obj) {
  CallSlot<VwOutEmbeddedObjectFn>(b, VW_SO_EMBEDDEDOBJECT, obj);
}
inline void OutStyleBegin(ProcBlock *b, std::int32_t id, const VwStyleRecord *style) {
  CallSlot<VwOutStyleBeginFn>(b, VW_SO_STYLEBEGIN, std::int32_t{VW_STYLE_MARKER}, id, style);
}
inline void OutStyleEnd(ProcBlock *b, std::int32_t id) {
  CallSlot<VwOutStyleEndFn>(b, VW_SO_STYLEEND, std::int32_t{VW_STYLE_MARKER}, id);
}
inline void GetObjectContext(ProcBlock *b, std::int32_t *context) {
  CallSlot<VwGetObjectContextFn>(b, VW_SO_GETOBJECTCONTEXT, context);
}
inline void OutStringById(ProcBlock *b, std::int32_t id) {
  CallSlot<VwOutStringByIdFn>(b, VW_SO_STRINGBYID, id);
}
inline void OutCommand(ProcBlock *b, std::int32_t code, std::int32_t a, std::int32_t c1,
                       std::int32_t c2) {
  CallSlot<VwOutCommandFn>(b, VW_SO_COMMAND, code, a, c1, c2);
}
// Puts what follows in one of the section's styles.
inline void ApplyStyle(ProcBlock *b, std::int32_t style) {
  OutCommand(b, VW_CMD_APPLY_STYLE, 0, style, 0);
}
// Ends a paragraph; the host's answer 1 (low 16 bits) asks for a stop.
inline void EndParagraph(ProcBlock *b) {
  if ((OutBreak(b, VW_BREAK_PARAGRAPH) & 0xFFFF) == 1) b->work.stopRequested = 1;
}
