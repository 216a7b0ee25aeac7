// Property renderers: each property becomes one paragraph, its label by
// identifier, for some a list of its TYPE words, then its value (or a note
// for a value given by reference), ended by the paragraph break at which the
// host may stop the filter.
#include "render/render.h"

#include "input/input_stream.h"
#include "objects/objects.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "values/values.h"

namespace {

// What a text-shaped property does beyond label and value.
enum TextExtra : unsigned {
  kWithTypeList = 1u,       // the type list ends the label line
  kValueStyleAgain = 2u,    // the value style once more after the list
  kWithValueKindNote = 4u,  // a value given by reference is shown as a note
  kInlineObject = 8u,       // a base64 value is an embedded object
};

struct TextProperty {
  std::int32_t label;
  std::int32_t labelEndsLine;
  unsigned extras;
};

constexpr TextProperty kBday{kLabelBday, 1, 0};
constexpr TextProperty kEmail{kLabelEmail, 0, kWithTypeList | kValueStyleAgain};
constexpr TextProperty kFn{kLabelFn, 1, 0};
constexpr TextProperty kGeo{kLabelGeo, 1, 0};
constexpr TextProperty kKey{kLabelKey, 0, kWithTypeList | kInlineObject};
constexpr TextProperty kLogo{kLabelLogo, 1, kWithValueKindNote | kInlineObject};
constexpr TextProperty kLabel{kLabelLabel, 0, kWithTypeList};
constexpr TextProperty kMailer{kLabelMailer, 1, 0};
constexpr TextProperty kNote{kLabelNote, 1, 0};
constexpr TextProperty kPhoto{kLabelPhoto, 1, kWithValueKindNote | kInlineObject};
constexpr TextProperty kRole{kLabelRole, 1, 0};
constexpr TextProperty kSound{kLabelSound, 1, kWithValueKindNote | kInlineObject};
constexpr TextProperty kTel{kLabelTel, 0, kWithTypeList | kValueStyleAgain};
constexpr TextProperty kTitle{kLabelTitle, 1, 0};
constexpr TextProperty kTz{kLabelTz, 1, 0};
constexpr TextProperty kUid{kLabelUid, 1, 0};
constexpr TextProperty kUrl{kLabelUrl, 1, 0};
constexpr TextProperty kVersion{kLabelVersion, 1, 0};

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
  std::uint8_t c = 0;
  while (NextChar(&c, b) == 0) EmitChar(c, b);
  OutSpecial(b, VW_SPECIAL_LINE_END);
  return 1;
}

void RenderTextProperty(ProcBlock *b, const TextProperty &p) {
  const WorkArea &w = b->work;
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
  } else if (w.encoding == kEncBase64 && (p.extras & kInlineObject)) {
    Position start = kNoPosition;
    Position end = kNoPosition;
    if (LocateInlineData(&start, &end, b)) EmitInlineObject(start, end, b);
  } else {
    EmitPlainValue(b);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  EndParagraph(b);
}

// N and ADR: the whole value is split first, then one labelled row per
// component, empty ones included.
void RenderComponents(ProcBlock *b, std::int32_t label, std::int32_t labelEndsLine,
                      bool withTypeList, std::int32_t firstComponentLabel, int rows) {
  const WorkArea &w = b->work;
  SplitComponents(b, w.encoding);
  ApplyStyle(b, w.styleStructured);
  ApplyStyle(b, w.styleLabel);
  EmitLabel(label, labelEndsLine, b);
  if (withTypeList) {
    ApplyStyle(b, w.styleValue);
    EmitTypeList(b);
  }
  for (int k = 0; k < rows; ++k) {
    ApplyStyle(b, w.styleComponentLabel);
    OutSpecial(b, VW_SPECIAL_TAB);
    EmitLabel(firstComponentLabel + k, 0, b);
    ApplyStyle(b, w.styleValue);
    OutSpecial(b, VW_SPECIAL_TAB);
    EmitText(w.components[k], 1, b);
  }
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

}  // namespace

void EmitTypeList(ProcBlock *b) {
  const WorkArea &w = b->work;
  if (w.types.flag[kTypeHasTypes] == 0) {
    OutSpecial(b, VW_SPECIAL_LINE_END);
    return;
  }
  EmitText("        ( ", 0, b);
  for (const PrintedType &t : kPrintedTypes) {
    if (w.types.flag[t.flag] == 0) continue;
    OutStringById(b, t.label);
    OutSpecial(b, VW_SPECIAL_SEPARATOR);
  }
  if (w.types.flag[kTypeXType] != 0) {
    EmitText(w.xTypeName, 0, b);
    OutSpecial(b, VW_SPECIAL_SEPARATOR);
  }
  EmitText(" )", 1, b);
}

void RenderBday(ProcBlock *b) { RenderTextProperty(b, kBday); }
void RenderEmail(ProcBlock *b) { RenderTextProperty(b, kEmail); }
void RenderFn(ProcBlock *b) { RenderTextProperty(b, kFn); }
void RenderGeo(ProcBlock *b) { RenderTextProperty(b, kGeo); }
void RenderKey(ProcBlock *b) { RenderTextProperty(b, kKey); }
void RenderLogo(ProcBlock *b) { RenderTextProperty(b, kLogo); }
void RenderLabel(ProcBlock *b) { RenderTextProperty(b, kLabel); }
void RenderMailer(ProcBlock *b) { RenderTextProperty(b, kMailer); }
void RenderNote(ProcBlock *b) { RenderTextProperty(b, kNote); }
void RenderPhoto(ProcBlock *b) { RenderTextProperty(b, kPhoto); }
void RenderRole(ProcBlock *b) { RenderTextProperty(b, kRole); }
void RenderSound(ProcBlock *b) { RenderTextProperty(b, kSound); }
void RenderTel(ProcBlock *b) { RenderTextProperty(b, kTel); }
void RenderTitle(ProcBlock *b) { RenderTextProperty(b, kTitle); }
void RenderTz(ProcBlock *b) { RenderTextProperty(b, kTz); }
void RenderUid(ProcBlock *b) { RenderTextProperty(b, kUid); }
void RenderUrl(ProcBlock *b) { RenderTextProperty(b, kUrl); }
void RenderVersion(ProcBlock *b) { RenderTextProperty(b, kVersion); }

void RenderAdr(ProcBlock *b) { RenderComponents(b, kLabelAdr, 0, true, kLabelAdrFirst, 7); }
void RenderN(ProcBlock *b) { RenderComponents(b, kLabelN, 1, false, kLabelNFirst, 5); }

void RenderOrg(ProcBlock *b) {
  SplitComponents(b, b->work.encoding);
  BeginPropertyLabel(b, kLabelOrg);
  for (const auto &component : b->work.components) {
    if (component[0] != '\0') EmitValueLine(b, component);
  }
  EndParagraph(b);
}

// REV shows the first component of its value only, read plain.  The rest of
// the value is consumed, so that it is never taken for a property line.
void RenderRev(ProcBlock *b) {
  if (ReadPlainComponent(0, b) == 0) SkipValue(b);
  BeginPropertyLabel(b, kLabelRev);
  EmitValueLine(b, b->work.components[0]);
  EndParagraph(b);
}
