// The start of a section (one card): the announcement, the card's cleared
// state and, once per opened stream, the nine styles of the style sheet.
#include "output/host_calls.h"
#include "output/output.h"
#include "parse/parse.h"

namespace {

// One call inside a style definition.
struct StyleCall {
  // The kind decides which of the two numbers below count: a height uses only a, and the tab begin
  // and end use neither. kAttribute is zero, so a zero-filled entry would be sent as attribute 0
  // switched off.
  enum Kind { kAttribute, kHeight, kTabsBegin, kTabStop, kTabsEnd } kind;
  std::int32_t a;  // attribute number, height, or tab kind
  std::int32_t v;  // attribute on/off, or tab position
};

// One row of the style sheet. The member pointer names the WorkArea field that receives the
// style's identifier, so a single loop can fill all of them. callCount must equal the number of
// calls listed, at most six, because the rest of the array is zero-filled and must not be sent.
struct StyleDefinition {
  std::int32_t WorkArea::*field;
  std::int32_t kind;  // VW_STYLE_CHARACTER or VW_STYLE_PARAGRAPH
  int callCount;
  StyleCall calls[6];
};

using C = StyleCall;
constexpr C kBoldOn{C::kAttribute, 2, 1};
constexpr C kBoldOff{C::kAttribute, 2, 0};
constexpr C kItalicOn{C::kAttribute, 3, 1};
constexpr C kItalicOff{C::kAttribute, 3, 0};
constexpr C kUnderlineOn{C::kAttribute, 4, 1};
constexpr C kUnderlineOff{C::kAttribute, 4, 0};
constexpr C kTabsBegin{C::kTabsBegin, 0, 0};
constexpr C kTabsEnd{C::kTabsEnd, 0, 0};

// The style sheet, in the order the identifiers 0..8 are handed out.
constexpr StyleDefinition kStyleSheet[] = {
    {&WorkArea::styleLabel, VW_STYLE_CHARACTER, 2, {kBoldOn, kUnderlineOn}},
    {&WorkArea::styleValue, VW_STYLE_CHARACTER, 3, {kBoldOff, kUnderlineOff, kItalicOff}},
    {&WorkArea::styleComponentLabel, VW_STYLE_CHARACTER, 3, {kBoldOff, kUnderlineOff, kItalicOn}},
    {&WorkArea::styleHeading1,
     VW_STYLE_CHARACTER,
     4,
     {kBoldOn, kUnderlineOff, kItalicOff, {C::kHeight, 44, 0}}},
    {&WorkArea::styleHeading2,
     VW_STYLE_CHARACTER,
     4,
     {kBoldOn, kUnderlineOff, kItalicOff, {C::kHeight, 32, 0}}},
    {&WorkArea::styleHeading3,
     VW_STYLE_CHARACTER,
     4,
     {kBoldOn, kUnderlineOff, kItalicOff, {C::kHeight, 28, 0}}},
    {&WorkArea::styleHeading4,
     VW_STYLE_CHARACTER,
     4,
     {kBoldOn, kUnderlineOff, kItalicOff, {C::kHeight, 24, 0}}},
    {&WorkArea::styleStructured,
     VW_STYLE_PARAGRAPH,
     4,
     {kTabsBegin, {C::kTabStop, 2, 2160}, {C::kTabStop, 1, 2340}, kTabsEnd}},
    {&WorkArea::styleProperty,
     VW_STYLE_PARAGRAPH,
     4,
     {kTabsBegin, {C::kTabStop, 1, 360}, {C::kTabStop, 1, 360}, kTabsEnd}},
};

// Turns one table entry into its output call. DefineStyleSheet runs it between OutStyleBegin and
// OutStyleEnd, so that the call belongs to the style being defined.
void MakeStyleCall(ProcBlock *b, const StyleCall &call) {
  switch (call.kind) {
    case StyleCall::kAttribute:
      OutCommand(b, VW_CMD_ATTRIBUTE, call.a, call.v, 0);
      break;
    case StyleCall::kHeight:
      OutCharHeight(b, call.a);
      break;
    case StyleCall::kTabsBegin:
      OutCommand(b, VW_CMD_TABS_BEGIN, 0, 0, 0);
      break;
    case StyleCall::kTabStop: {
      // The entry {kTabStop, 2, 2160} becomes a tab of kind 2 at position 2160, with both middle
      // fields zero.
      const VwTabStop tab{call.a, 0, 0, call.v};
      OutTabStop(b, &tab);
      break;
    }
    case StyleCall::kTabsEnd:
      OutCommand(b, VW_CMD_TABS_END, 0, 0, 0);
      break;
  }
}

void DefineStyleSheet(ProcBlock *b) {
  WorkArea &w = b->work;
  for (const StyleDefinition &def : kStyleSheet) {
    // Starting from a count of 0, styleLabel gets 0 and styleProperty gets 8, which leaves the
    // count at 9. Reordering the rows changes these identifiers.
    const std::int32_t id = w.styleCount++;
    w.*def.field = id;
    const VwStyleRecord record{sizeof(VwStyleRecord), id, def.kind, 0, -1, -1, 0};
    OutStyleBegin(b, id, &record);
    for (int i = 0; i < def.callCount; ++i) MakeStyleCall(b, def.calls[i]);
    OutStyleEnd(b, id);
  }
}

}  // namespace

extern "C" VW_API std::int16_t VW_CALL VwStreamSection(void *, VwProcBlock *block) {
  ProcBlock *b = Block(block);
  OutSectionStart(b);
  ClearCardIndex(b);
  b->work.headers.count = 0;
  // Zero makes DispatchProperty record values instead of rendering them, so the card index just
  // cleared is filled first.
  b->save.outputPass = 0;
  b->save.passCount = 0;
  // The count doubles as the mark that the styles exist: it is 9 after the first card, so later
  // cards keep using the stored identifiers.
  if (b->work.styleCount == 0) DefineStyleSheet(b);
  return 0;
}
