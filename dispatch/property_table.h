// The property table: every property name the filter knows and what each
// pass does with it, with the index pass's step at a property's value,
// inline for the line loop of the card reader, which runs it on almost
// every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "block/block.h"
#include "output/output.h"
#include "parse/keyword_table.h"
#include "parse/parse.h"
#include "render/render.h"
#include "values/values.h"

// What the index pass records of a property for the summary (dispatch.cpp).
void IndexAdr(ProcBlock *b);
void IndexEmail(ProcBlock *b);
void IndexFn(ProcBlock *b);
void IndexLabel(ProcBlock *b);
void IndexN(ProcBlock *b);
void IndexOrg(ProcBlock *b);
void IndexTel(ProcBlock *b);
void IndexTitle(ProcBlock *b);
void IndexUrl(ProcBlock *b);
// The index pass's own readings of VERSION and END.
void RecordVersion(ProcBlock *b);
void EndIndexPass(ProcBlock *b);

using PassRoutine = void (*)(ProcBlock *b);

// A property name and what each pass does with it.  record: what the index
// pass records for the summary before it skips the value (none: nothing).
// read: an index pass that reads the value in a way of its own instead of
// skipping it (VERSION, END, AGENT).  render: the output pass's renderer
// (none: the property is shown as text by its record).
struct PropertyRow {
  const char *word;
  PassRoutine record;
  PassRoutine read;
  PassRoutine render;
  TextProperty text;
};

inline constexpr TextProperty kAsItIs{0, 0, 0};  // the row's renderer does it all

// Every property name the filter knows, in both passes; names outside the
// table, extension names included, are passed over by the index pass and
// rendered as unknown properties.  A nested AGENT card is skipped in both
// passes, so that both see the same properties of the outer card.
inline constexpr PropertyRow kProperties[] = {
    {"adr", IndexAdr, nullptr, RenderAdr, kAsItIs},
    {"agent", nullptr, SkipAgentCard, SkipAgentCard, kAsItIs},
    {"bday", nullptr, nullptr, nullptr, {kLabelBday, 1, 0}},
    {"begin", nullptr, nullptr, SkipValue, kAsItIs},
    {"email", IndexEmail, nullptr, nullptr, {kLabelEmail, 0, kWithTypeList | kValueStyleAgain}},
    {"end", nullptr, EndIndexPass, FindNextCard, kAsItIs},
    {"fn", IndexFn, nullptr, nullptr, {kLabelFn, 1, 0}},
    {"geo", nullptr, nullptr, nullptr, {kLabelGeo, 1, 0}},
    {"key", nullptr, nullptr, nullptr, {kLabelKey, 0, kWithTypeList | kInlineObject}},
    {"label", IndexLabel, nullptr, nullptr, {kLabelLabel, 0, kWithTypeList}},
    {"location", nullptr, nullptr, nullptr, {kLabelGeo, 1, 0}},
    {"logo", nullptr, nullptr, nullptr, {kLabelLogo, 1, kWithValueKindNote | kInlineObject}},
    {"mailer", nullptr, nullptr, nullptr, {kLabelMailer, 1, 0}},
    {"n", IndexN, nullptr, RenderN, kAsItIs},
    {"note", nullptr, nullptr, nullptr, {kLabelNote, 1, 0}},
    {"org", IndexOrg, nullptr, RenderOrg, kAsItIs},
    {"photo", nullptr, nullptr, nullptr, {kLabelPhoto, 1, kWithValueKindNote | kInlineObject}},
    {"rev", nullptr, nullptr, RenderRev, kAsItIs},
    {"role", nullptr, nullptr, nullptr, {kLabelRole, 1, 0}},
    {"sound", nullptr, nullptr, nullptr, {kLabelSound, 1, kWithValueKindNote | kInlineObject}},
    {"tel", IndexTel, nullptr, nullptr, {kLabelTel, 0, kWithTypeList | kValueStyleAgain}},
    {"title", IndexTitle, nullptr, nullptr, {kLabelTitle, 1, 0}},
    {"tz", nullptr, nullptr, nullptr, {kLabelTz, 1, 0}},
    {"uid", nullptr, nullptr, nullptr, {kLabelUid, 1, 0}},
    {"url", IndexUrl, nullptr, nullptr, {kLabelUrl, 1, 0}},
    {"version", nullptr, RecordVersion, nullptr, {kLabelVersion, 1, 0}},
};

inline constexpr KeywordTable kPropertyIndex(kProperties);
static_assert(std::size(kProperties) < kNoPropertyRow, "row numbers fit a header record's byte");

inline const PropertyRow *RowOf(std::int32_t number) {
  return number == kNoPropertyRow ? nullptr : &kProperties[number - 1];
}

namespace property_table {

constexpr bool SameName(const char *a, const char *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// AGENT's place in the table, which the line loop leaves to the reader.
inline constexpr int kAgentPlace = [] {
  int place = 0;
  while (!SameName(kProperties[place].word, "agent")) ++place;
  return place;
}();

}  // namespace property_table

// The row of the n bytes of a name from p, of which sixteen may be read
// when they are before readable, for the index pass's line loop: -1 for
// AGENT, whose nested card the tokenizer reads line by line, so that the
// loop leaves it to the reader.
inline std::int32_t LineRowOf(const std::uint8_t *p, std::size_t n, const std::uint8_t *readable) {
  const int place = kPropertyIndex.PlaceOf(p, n, readable);
  if (place == property_table::kAgentPlace) return -1;
  return place < 0 ? kNoPropertyRow : place + 1;
}

// The output pass renders a property by its row: by its own renderer, as
// text by its record, or, without a row, as an unknown property.
inline void RenderProperty(const PropertyRow *row, ProcBlock *b) {
  if (row == nullptr) {
    RenderUnknownProperty(b);
  } else if (row->render != nullptr) {
    row->render(b);
  } else {
    RenderTextProperty(b, row->text);
  }
}

// The index pass reads a value in a way of its own, or records it and
// skips it.
inline void IndexProperty(const PropertyRow *row, ProcBlock *b) {
  if (row != nullptr && row->read != nullptr) {
    row->read(b);
    return;
  }
  if (row != nullptr && row->record != nullptr) row->record(b);
  SkipValueNoted(b);
}

// The index pass at the value of such a property, as DispatchProperty
// takes it there: recorded and its value skipped (or read, VERSION and END)
// and its fields cleared, those of its header only when it set any
// (headerFields: it had parameters; without them the encoding is as
// ResetProperty leaves it).  True when the value is left to the caller to
// skip to its line's end, as SkipValue would skip it.
inline bool IndexLineProperty(std::int32_t number, bool headerFields, ProcBlock *b) {
  b->save.valueStart = b->save.tokenStart;
  const PropertyRow *row = RowOf(number);
  // A value that SkipValue would skip to its line's end, with nothing noted,
  // is left to the caller, which goes on at the next line.
  const bool plain = !headerFields || (SkipsToLineEnd(b->work.encoding) && !NotesSkipEnd(b));
  const bool toLineEnd = (row == nullptr || row->read == nullptr) && plain;
  if (toLineEnd) {
    if (row != nullptr && row->record != nullptr) row->record(b);
  } else {
    IndexProperty(row, b);
  }
  // A header without parameters sets no field: only the value's position
  // is cleared then.
  if (headerFields) {
    ResetProperty(b);
  } else {
    b->save.valueStart = kNoPosition;
  }
  return toLineEnd;
}
