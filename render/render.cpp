// Property renderers: each property becomes one paragraph, its label by
// identifier, for some a list of its TYPE words, then its value (or a note
// for a value given by reference), ended by the paragraph break at which the
// host may stop the filter.
#include "render/render.h"

#include <array>
#include <bit>
#include <iterator>

#include "input/input_stream.h"
#include "objects/objects.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "values/values.h"

namespace {

// A value given by reference (url, content-id) is shown as a note instead
// of being read as the property's value.  1 when the note has dealt with the
// value, else 0.
std::int16_t EmitValueKindNote(ProcBlock *b) {
  const WorkArea &w = b->work;
  if (w.valueKind == kKindInline) return 0;
  ApplyStyle(b, w.styleStructured);
  ApplyStyle(b, w.styleComponentLabel);
  OutSpecial(b, VW_SPECIAL_TAB);
  // An x- kind has no label of its own; its value is still shown (and so
  // read through its end of line) like a url or a content-id.
  if (w.valueKind == kKindUrl) EmitLabel(kLabelUrlNote, 0, b);
  if (w.valueKind == kKindContentId) EmitLabel(kLabelCidNote, 0, b);
  OutSpecial(b, VW_SPECIAL_TAB);
  ApplyStyle(b, w.styleValue);
  if (HasEscapes(b, w.encoding)) {
    EscapedText text(b);
    EmitEscapedRun(&text, b);
  } else {
    EmitPlainText(b);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  return 1;
}

// N and ADR: one labelled row per component, empty ones included, each
// component's text written as it is read.
void RenderComponents(ProcBlock *b, std::int32_t label, std::int32_t labelEndsLine,
                      bool withTypeList, std::int32_t firstComponentLabel, int rows) {
  const WorkArea &w = b->work;
  ApplyStyle(b, w.styleStructured);
  ApplyStyle(b, w.styleLabel);
  EmitLabel(label, labelEndsLine, b);
  if (withTypeList) {
    ApplyStyle(b, w.styleValue);
    EmitTypeList(b);
  }
  ValueComponents value = StartValue(b, w.encoding);
  for (int k = 0; k < rows; ++k) {
    ApplyStyle(b, w.styleComponentLabel);
    OutSpecial(b, VW_SPECIAL_TAB);
    EmitLabel(firstComponentLabel + k, 0, b);
    ApplyStyle(b, w.styleValue);
    OutSpecial(b, VW_SPECIAL_TAB);
    ShowComponent(value, 0);
    OutSpecial(b, VW_SPECIAL_LINE_END);
  }
  FinishValue(value);
  EndParagraph(b);
}

// A text in the value column on a line of its own.
void EmitValueLine(ProcBlock *b, const char *text) {
  OutSpecial(b, VW_SPECIAL_TAB);
  OutSpecial(b, VW_SPECIAL_TAB);
  EmitText(text, 1, b);
}

void BeginPropertyLabel(ProcBlock *b, std::int32_t label) {
  const WorkArea &w = b->work;
  ApplyStyle(b, w.styleProperty);
  ApplyStyle(b, w.styleLabel);
  EmitLabel(label, 1, b);
  ApplyStyle(b, w.styleValue);
}

// The TYPE flags that have a printable word, in the order they are printed.
struct PrintedType {
  int flag;
  std::int32_t label;
};
constexpr PrintedType kPrintedTypes[] = {
    {kTypeDom, kLabelTypeFirst + 0},
    {kTypeIntl, kLabelTypeFirst + 1},
    {kTypePostal, kLabelTypeFirst + 2},
    {kTypeParcel, kLabelTypeFirst + 3},
    {kTypeHome, kLabelTypeFirst + 4},
    {kTypeWork, kLabelTypeFirst + 5},
    {kTypePref, kLabelTypeFirst + 6},
    {kTypeVoice, kLabelTypeFirst + 7},
    {kTypeFax, kLabelTypeFirst + 8},
    {kTypeMsg, kLabelTypeFirst + 9},
    {kTypeCell, kLabelTypeFirst + 10},
    {kTypePager, kLabelTypeFirst + 11},
    {kTypeBbs, kLabelTypeFirst + 12},
    {kTypeModem, kLabelTypeFirst + 13},
    {kTypeCar, kLabelTypeFirst + 14},
    {kTypeIsdn, kLabelTypeFirst + 15},
    {kTypeVideo, kLabelTypeFirst + 16},
    {kTypeAol, kLabelTypeFirst + 17},
    {kTypeApplelink, kLabelTypeFirst + 18},
    {kTypeAttmail, kLabelTypeFirst + 19},
    {kTypeCis, kLabelTypeFirst + 20},
    {kTypeEworld, kLabelTypeFirst + 21},
    {kTypeInternet, kLabelTypeFirst + 22},
    {kTypeIbmmail, kLabelTypeFirst + 23},
    {kTypeMcimail, kLabelTypeFirst + 24},
    {kTypePowershare, kLabelTypeFirst + 25},
    {kTypeProdigy, kLabelTypeFirst + 26},
    {kTypeTlx, kLabelTypeFirst + 27},
    {kTypeX400, kLabelTypeFirst + 28},
    {kTypeX509, kLabelTypeX509},
    {kTypePgp, kLabelTypePgp},
};

constexpr bool PrintedInFlagOrder() {
  for (std::size_t i = 1; i < std::size(kPrintedTypes); ++i) {
    if (kPrintedTypes[i - 1].flag >= kPrintedTypes[i].flag) return false;
  }
  return true;
}
static_assert(PrintedInFlagOrder(), "the list prints the flags in their order");

// The label of each printed flag, by flag, and the printed flags as bits.
constexpr auto kTypeLabels = [] {
  std::array<std::int32_t, kTypeFlagCount> labels{};
  for (const PrintedType &t : kPrintedTypes) labels[static_cast<std::size_t>(t.flag)] = t.label;
  return labels;
}();
constexpr auto kPrintedBits = [] {
  std::array<std::uint32_t, 2> bits{};
  for (const PrintedType &t : kPrintedTypes)
    bits[static_cast<std::size_t>(t.flag / 32)] |= 1u << (t.flag % 32);
  return bits;
}();

bool HasTypeBit(const WorkArea &w, int flag) {
  return (w.typeBits[flag / 32] >> (flag % 32) & 1u) != 0;
}

}  // namespace

void RenderTextProperty(ProcBlock *b, const TextProperty &p) {
  WorkArea &w = b->work;
  // A modern card's object may be a data: URI, whose media type is a TYPE
  // word of the list, or a reference; both are known before anything is
  // shown.
  ModernObjectForm form = kObjectAsWritten;
  if ((p.extras & kInlineObject) && IsModernCard(b)) {
    form = ExamineModernObject(b, (p.extras & kWithValueKindNote) != 0);
    if (form == kObjectReference) w.valueKind = kKindUrl;
    if (form == kObjectData) w.valueKind = kKindInline;
  }
  ApplyStyle(b, w.styleProperty);
  ApplyStyle(b, w.styleLabel);
  EmitLabel(p.label, p.labelEndsLine, b);
  ApplyStyle(b, w.styleValue);
  if (p.extras & kWithTypeList) EmitTypeList(b);
  if (p.extras & kValueStyleAgain) ApplyStyle(b, w.styleValue);
  if ((p.extras & kWithValueKindNote) && EmitValueKindNote(b) != 0) {
    EndParagraph(b);
    return;
  }
  if (w.encoding == kEncQuotedPrintable) {
    EmitQpValue(b);
  } else if ((w.encoding == kEncBase64 && (p.extras & kInlineObject)) || form == kObjectData) {
    Position start = kNoPosition;
    Position end = kNoPosition;
    if (LocateInlineData(&start, &end, b)) EmitInlineObject(start, end, b);
  } else {
    EmitValue(b, w.encoding);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  EndParagraph(b);
}

void EmitTypeList(ProcBlock *b) {
  const WorkArea &w = b->work;
  if (!HasTypeBit(w, kTypeHasTypes)) {
    OutSpecial(b, VW_SPECIAL_LINE_END);
    return;
  }
  const CharSink sink(b);
  EmitOwnText("        ( ", sink);
  // The flags that are set, from the bits that mirror them, in flag order,
  // which is the order of the list.
  for (int word = 0; word < 2; ++word) {
    for (std::uint32_t bits = w.typeBits[word] & kPrintedBits[word]; bits != 0; bits &= bits - 1) {
      OutStringById(b, kTypeLabels[word * 32 + std::countr_zero(bits)]);
      OutSpecial(b, VW_SPECIAL_SEPARATOR);
    }
  }
  if (HasTypeBit(w, kTypeXType)) {
    EmitText(w.xTypeName, 0, b);
    OutSpecial(b, VW_SPECIAL_SEPARATOR);
  }
  EmitOwnText(" )", sink);
  OutSpecial(b, VW_SPECIAL_LINE_END);
}

void RenderAdr(ProcBlock *b) { RenderComponents(b, kLabelAdr, 0, true, kLabelAdrFirst, 7); }
void RenderN(ProcBlock *b) { RenderComponents(b, kLabelN, 1, false, kLabelNFirst, 5); }

// ORG: each component that is not empty on a line of its own in the value
// column, written as it is read.
void RenderOrg(ProcBlock *b) {
  BeginPropertyLabel(b, kLabelOrg);
  ValueComponents value = StartValue(b, b->work.encoding);
  for (int k = 0; k < kComponentCount; ++k) {
    if (ShowComponent(value, 2)) OutSpecial(b, VW_SPECIAL_LINE_END);
  }
  FinishValue(value);
  EndParagraph(b);
}

// REV shows the first component of its value only, read plain.  The rest of
// the value is consumed, so that it is never taken for a property line.
void RenderRev(ProcBlock *b) {
  if (ReadTextComponent(0, b, b->work.encoding) == 0) SkipValue(b);
  BeginPropertyLabel(b, kLabelRev);
  EmitValueLine(b, b->work.components[0]);
  EndParagraph(b);
}
