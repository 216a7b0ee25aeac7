// Dispatch of a property at its value, by name through one table: recorded
// in the card index during the index pass, rendered during the output pass.
#include "dispatch/dispatch.h"

#include <iterator>

#include "input/input_stream.h"
#include "output/output.h"
#include "parse/keyword_table.h"
#include "parse/parse.h"
#include "render/render.h"
#include "values/values.h"

namespace {

// Records a value in the next free entry of one of the index lists.
bool RecordListEntry(Position (&pos)[kIndexEntries], std::int32_t (&encoding)[kIndexEntries],
                     ProcBlock *b, int *entry) {
  for (int i = 0; i < kIndexEntries; ++i) {
    if (pos[i] != kNoPosition) continue;
    pos[i] = b->save.valueStart;
    encoding[i] = b->work.encoding;
    *entry = i;
    return true;
  }
  return false;  // the eleventh and later are not indexed
}

// Records a single position (with its encoding) unless one is recorded.
bool RecordFirst(Position *pos, std::int32_t *encoding, const ProcBlock *b) {
  if (*pos != kNoPosition) return false;
  *pos = b->save.valueStart;
  *encoding = b->work.encoding;
  return true;
}

bool IsIntl(const ProcBlock *b) { return b->work.types.flag[kTypeIntl] != 0; }

void IndexN(ProcBlock *b) { RecordFirst(&b->save.nPos, &b->save.nEncoding, b); }
void IndexFn(ProcBlock *b) { RecordFirst(&b->save.fnPos, &b->save.fnEncoding, b); }
void IndexOrg(ProcBlock *b) { RecordFirst(&b->save.orgPos, &b->save.orgEncoding, b); }
void IndexTitle(ProcBlock *b) { RecordFirst(&b->save.titlePos, &b->save.titleEncoding, b); }

void IndexAdr(ProcBlock *b) {
  SaveArea &s = b->save;
  if (IsIntl(b)) {
    RecordFirst(&s.intlAdrPos, &s.intlAdrEncoding, b);
  } else {
    RecordFirst(&s.domAdrPos, &s.domAdrEncoding, b);
  }
}

// labelEncoding belongs to the label the summary shows: the first
// international one, else the first other one.
void IndexLabel(ProcBlock *b) {
  SaveArea &s = b->save;
  std::int32_t unused = 0;
  if (IsIntl(b)) {
    RecordFirst(&s.intlLabelPos, &s.labelEncoding, b);
  } else if (s.intlLabelPos == kNoPosition) {
    RecordFirst(&s.domLabelPos, &s.labelEncoding, b);
  } else {
    RecordFirst(&s.domLabelPos, &unused, b);
  }
}

void IndexTel(ProcBlock *b) {
  int i = 0;
  if (RecordListEntry(b->save.telPos, b->save.telEncoding, b, &i)) {
    b->save.telTypes[i] = b->work.types;
  }
}

void IndexEmail(ProcBlock *b) {
  int i = 0;
  if (RecordListEntry(b->save.emailPos, b->save.emailEncoding, b, &i)) {
    b->save.emailTypes[i] = b->work.types;
  }
}

void IndexUrl(ProcBlock *b) {
  int i = 0;
  RecordListEntry(b->save.urlPos, b->save.urlEncoding, b, &i);
}

// The text of VERSION's value, taken a character at a time: the blanks
// around it dropped, and a blank inside it, or a text longer than the known
// versions, makes it none of them.
struct VersionText {
  char text[4] = {};
  int length = 0;
  bool blankAfterText = false;
  bool other = false;

  void Take(std::uint8_t c) {
    if (IsBlank(c)) {
      blankAfterText = length > 0;
    } else if (blankAfterText || length == static_cast<int>(sizeof text) - 1) {
      other = true;
    } else {
      text[length++] = static_cast<char>(c);
    }
  }
};

// The index pass records by which rules the card is read, from the value of
// VERSION; the value is read through, from the buffer when its line ends
// there unfolded.
void RecordVersion(ProcBlock *b) {
  SaveArea &s = b->save;
  s.cardVersion = kVersion21;
  if (b->work.encoding == kEncQuotedPrintable) {
    SkipValue(b);
    return;
  }
  VersionText v;
  if (const std::uint8_t *next = UnfoldedLineEnd(b)) {
    for (const std::uint8_t *p = b->work.input->cursor; !IsLineBreak(*p); ++p) v.Take(*p);
    HoldLineStart(b, next);
  } else {
    std::uint8_t c = 0;
    while (!NextChar(&c, b)) v.Take(c);
  }
  if (v.other) return;
  if (SameText(v.text, "3.0") == 0) s.cardVersion = kVersion30;
  if (SameText(v.text, "4.0") == 0) s.cardVersion = kVersion40;
}

// The index pass ends at the card's END; the output pass looks for the next
// card there instead.
void EndIndexPass(ProcBlock *b) { b->work.cardDone = 1; }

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

constexpr TextProperty kAsItIs{0, 0, 0};  // the row's renderer does it all

// Every property name the filter knows, in both passes; names outside the
// table, extension names included, are passed over by the index pass and
// rendered as unknown properties.  A nested AGENT card is skipped in both
// passes, so that both see the same properties of the outer card.
constexpr PropertyRow kProperties[] = {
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

constexpr KeywordTable kPropertyIndex(kProperties);
static_assert(std::size(kProperties) < kNoPropertyRow, "row numbers fit a header record's byte");

const PropertyRow *RowOf(std::int32_t number) {
  return number == kNoPropertyRow ? nullptr : &kProperties[number - 1];
}

// The index pass reads a value in a way of its own, or records it and
// skips it.
void IndexProperty(const PropertyRow *row, ProcBlock *b) {
  if (row != nullptr && row->read != nullptr) {
    row->read(b);
    return;
  }
  if (row != nullptr && row->record != nullptr) row->record(b);
  SkipValueNoted(b);
}

void RenderProperty(const PropertyRow *row, ProcBlock *b) {
  if (row == nullptr) {
    RenderUnknownProperty(b);
  } else if (row->render != nullptr) {
    row->render(b);
  } else {
    RenderTextProperty(b, row->text);
  }
}

}  // namespace

namespace {

std::int32_t RowNumber(const PropertyRow *row) {
  return row == nullptr ? kNoPropertyRow : static_cast<std::int32_t>(row - kProperties) + 1;
}

}  // namespace

// The name as written: names match in any letter case.
std::int32_t PropertyRowOf(const char *name) { return RowNumber(kPropertyIndex.Find(name)); }

namespace {

constexpr bool SameName(const char *a, const char *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// AGENT's place in the table, which the line loop leaves to the reader.
constexpr int kAgentPlace = [] {
  int place = 0;
  while (!SameName(kProperties[place].word, "agent")) ++place;
  return place;
}();

}  // namespace

std::int32_t LineRowOf(const std::uint8_t *p, std::size_t n, const std::uint8_t *readable) {
  const int place = kPropertyIndex.PlaceOf(p, n, readable);
  if (place == kAgentPlace) return -1;
  return place < 0 ? kNoPropertyRow : place + 1;
}

std::int32_t FindPropertyRow(ProcBlock *b) {
  WorkArea &w = b->work;
  if (w.propertyRow == 0) w.propertyRow = PropertyRowOf(w.propName);
  return w.propertyRow;
}

bool IndexLineProperty(std::int32_t number, bool headerFields, ProcBlock *b) {
  b->save.valueStart = b->save.tokenStart;
  const PropertyRow *row = RowOf(number);
  // A value that SkipValue would skip to its line's end, with nothing noted,
  // is left to the caller, which goes on at the next line.
  const bool toLineEnd = (row == nullptr || row->read == nullptr) &&
                         SkipsToLineEnd(b->work.encoding) && !NotesSkipEnd(b);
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

void DispatchProperty(const char *, ProcBlock *b) {
  b->save.valueStart = b->save.tokenStart;
  const PropertyRow *row = RowOf(FindPropertyRow(b));
  if (b->save.outputPass == 0) {
    IndexProperty(row, b);
  } else {
    RenderProperty(row, b);
  }
  ResetProperty(b);
}
