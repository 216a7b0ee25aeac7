// Dispatch of a property at its value, by name through one table: recorded
// in the card index during the index pass, rendered during the output pass.
#include "dispatch/dispatch.h"

#include <iterator>

#include "dispatch/property_table.h"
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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

std::int32_t RowNumber(const PropertyRow *row) {
  return row == nullptr ? kNoPropertyRow : static_cast<std::int32_t>(row - kProperties) + 1;
}

}  // namespace

// The name as written: names match in any letter case.
std::int32_t PropertyRowOf(const char *name) { return RowNumber(kPropertyIndex.Find(name)); }

std::int32_t FindPropertyRow(ProcBlock *b) {
  WorkArea &w = b->work;
  if (w.propertyRow == 0) w.propertyRow = PropertyRowOf(w.propName);
  return w.propertyRow;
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
