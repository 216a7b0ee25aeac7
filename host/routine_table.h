// The host's output routines and their table, as templates on the type of
// the stream's sink: made for any sink, called through its virtual
// functions (host/routines.cpp), and for a sink that registers its own
// table so that its calls are direct (the document builder's short calls
// inline in the routines).
#pragma once

#include "host/routines.h"

namespace vcfhost {
namespace routine_table {

// The sink a call reaches, of the type the routines were registered for:
// the user values are its address, so that a plain character finds where
// it goes with no step between.
template <typename Sink>
Sink *SinkOf(VwUser u) {
  return static_cast<Sink *>(reinterpret_cast<OutputSink *>(u));
}

// One call of the filter's other than a plain character taken in place: it
// is counted, and its user values are checked.  (A plain character is
// neither: the filter hands every call the same two values, and a wrong
// first one would not reach the sink at all.)
template <typename Sink>
struct Call {
  Sink *sink;
  StreamContext *c;
  Call(VwUser u1, VwUser u2) : sink(SinkOf<Sink>(u1)), c(sink->stream) {
    if (u2 != u1) c->userMismatch = true;
    ++c->count;
  }
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;
  Sink *operator->() const { return sink; }
};

template <typename Sink>
[[gnu::noinline]] int32_t HostOutAnyChar(int32_t ch, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->Char(ch);
  return 0;
}
// Most calls are a plain character, which the sink takes where it says
// (OutputSink::plainAt): one bounds test, one test of the character, the
// byte stored and the place moved on.
template <typename Sink>
int32_t VW_CALL HostOutChar(int32_t ch, VwUser u1, VwUser u2) {
  Sink *sink = SinkOf<Sink>(u1);
  char *const at = sink->plainAt;
  if (at >= sink->plainEnd || !IsPlainChar(ch)) return HostOutAnyChar<Sink>(ch, u1, u2);
  *at = static_cast<char>(ch);
  sink->plainAt = at + 1;
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutSpecial(int32_t code, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->Special(code);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutCharHeight(int32_t height, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->CharHeight(height);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutTabStop(const VwTabStop *tab, VwUser u1, VwUser u2) {
  const VwTabStop none{};
  Call<Sink>(u1, u2)->TabStop(tab != nullptr ? *tab : none);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutBreak(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
  const Call<Sink> call(u1, u2);
  StreamContext *c = call.c;
  call->Break(kind, zero);
  if (kind == VW_BREAK_CARD) c->cardEnded = true;
  if (kind == VW_BREAK_DOCUMENT) c->documentEnded = true;
  if (kind != VW_BREAK_PARAGRAPH) return 0;
  ++c->paragraphBreaks;
  const bool stop = c->stopEvery > 0 ? c->paragraphBreaks % c->stopEvery == 0
                                     : call->AnswerParagraphBreak(c->paragraphBreaks) != 0;
  if (stop) c->stopAnswered = true;
  return stop ? 1 : 0;
}
template <typename Sink>
int32_t VW_CALL HostOutSectionStart(int32_t a, int32_t b, int32_t c, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->SectionStart(a, b, c);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostReportFailure(int32_t zero, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->ReportFailure(zero);
  return VW_FAILURE;  // handed back as the result of VwDoSpecial
}
template <typename Sink>
int32_t VW_CALL HostOutEmbeddedObject(const VwEmbeddedObject *obj, VwUser u1, VwUser u2) {
  const Call<Sink> call(u1, u2);
  StreamContext *c = call.c;
  const VwEmbeddedObject none{};
  call->EmbeddedObject(obj != nullptr ? *obj : none);
  AnnouncedObject a;
  a.number = c->nextObjectNumber++;
  a.hasRange = c->rangePending;
  a.start = c->rangeStart;
  a.end = c->rangeEnd;
  a.context = obj != nullptr ? obj->words[VW_OBJECT_CONTEXT_WORD] : 0;
  c->rangePending = false;
  c->announced.push_back(a);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutStyleBegin(int32_t marker, int32_t styleId, const VwStyleRecord *style,
                                  VwUser u1, VwUser u2) {
  const VwStyleRecord none{};
  Call<Sink>(u1, u2)->StyleBegin(marker, styleId, style != nullptr ? *style : none);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutStyleEnd(int32_t marker, int32_t styleId, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->StyleEnd(marker, styleId);
  return 0;
}
// Stores the 1-based number of this call in the document.
template <typename Sink>
int32_t VW_CALL HostGetObjectContext(int32_t *context, VwUser u1, VwUser u2) {
  const Call<Sink> call(u1, u2);
  StreamContext *c = call.c;
  call->GetObjectContext();
  ++c->objectContexts;
  if (context != nullptr) *context = c->objectContexts;
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutStringById(int32_t id, VwUser u1, VwUser u2) {
  Call<Sink>(u1, u2)->StringById(id);
  return 0;
}
template <typename Sink>
int32_t VW_CALL HostOutCommand(int32_t code, int32_t a, int32_t b, int32_t c, VwUser u1,
                               VwUser u2) {
  const Call<Sink> call(u1, u2);
  StreamContext *x = call.c;
  // The range first: then nothing of the call is needed after the sink's.
  if (code == VW_CMD_OBJECT_DATA) {
    x->rangePending = true;
    x->rangeStart = b;
    x->rangeEnd = c;
  }
  call->Command(code, a, b, c);
  return 0;
}

struct SlotRoutine {
  int slot;
  VwRoutine routine;
};

template <typename Fn>
VwRoutine AsRoutine(Fn f) {
  return reinterpret_cast<VwRoutine>(f);
}

// Every slot the filter calls, with the host's routine for it, for a sink
// of type `Sink`.
template <typename Sink>
inline const SlotRoutine kSlots[] = {
    {VW_SO_CHAR, AsRoutine(HostOutChar<Sink>)},
    {VW_SO_SPECIAL, AsRoutine(HostOutSpecial<Sink>)},
    {VW_SO_CHARHEIGHT, AsRoutine(HostOutCharHeight<Sink>)},
    {VW_SO_TABSTOP, AsRoutine(HostOutTabStop<Sink>)},
    {VW_SO_BREAK, AsRoutine(HostOutBreak<Sink>)},
    {VW_SO_SECTIONSTART, AsRoutine(HostOutSectionStart<Sink>)},
    {VW_SO_REPORTFAILURE, AsRoutine(HostReportFailure<Sink>)},
    {VW_SO_EMBEDDEDOBJECT, AsRoutine(HostOutEmbeddedObject<Sink>)},
    {VW_SO_STYLEBEGIN, AsRoutine(HostOutStyleBegin<Sink>)},
    {VW_SO_STYLEEND, AsRoutine(HostOutStyleEnd<Sink>)},
    {VW_SO_GETOBJECTCONTEXT, AsRoutine(HostGetObjectContext<Sink>)},
    {VW_SO_STRINGBYID, AsRoutine(HostOutStringById<Sink>)},
    {VW_SO_COMMAND, AsRoutine(HostOutCommand<Sink>)},
};

template <typename Sink>
void RegisterSlots(VwSetSoRtnFn setSoRtn, VwProcBlock *block) {
  for (const SlotRoutine &s : kSlots<Sink>) setSoRtn(s.slot, s.routine, block);
}

}  // namespace routine_table
}  // namespace vcfhost
