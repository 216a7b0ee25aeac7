// Dispatch of a property at its value: recorded in the card index during the
// index pass, rendered by name during the output pass.
#include "dispatch/dispatch.h"

#include "parse/keyword_table.h"
#include "parse/parse.h"
#include "render/render.h"
#include "values/values.h"

namespace {

using PropertyRoutine = void (*)(ProcBlock *b);

struct NamedRoutine {
  const char *word;
  PropertyRoutine routine;
};

// The output pass: the routine for each property name.  Names outside the
// table, extension names included, are rendered as unknown properties.
constexpr NamedRoutine kRenderers[] = {
    {"n", RenderN},          {"fn", RenderFn},           {"adr", RenderAdr},
    {"label", RenderLabel},  {"bday", RenderBday},       {"mailer", RenderMailer},
    {"tz", RenderTz},        {"version", RenderVersion}, {"rev", RenderRev},
    {"tel", RenderTel},      {"org", RenderOrg},         {"title", RenderTitle},
    {"role", RenderRole},    {"email", RenderEmail},     {"geo", RenderGeo},
    {"location", RenderGeo}, {"url", RenderUrl},         {"uid", RenderUid},
    {"key", RenderKey},      {"note", RenderNote},       {"logo", RenderLogo},
    {"sound", RenderSound},  {"photo", RenderPhoto},     {"agent", SkipAgentCard},
    {"end", FindNextCard},   {"begin", SkipValue},
};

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

// The index pass: what the summary block needs to find again.
constexpr NamedRoutine kIndexers[] = {
    {"n", IndexN},         {"fn", IndexFn},       {"adr", IndexAdr},
    {"label", IndexLabel}, {"tel", IndexTel},     {"org", IndexOrg},
    {"title", IndexTitle}, {"email", IndexEmail}, {"url", IndexUrl},
};

constexpr KeywordTable kRendererIndex(kRenderers);
constexpr KeywordTable kIndexerIndex(kIndexers);

template <typename Table>
PropertyRoutine FindRoutine(const Table &table, const char *name) {
  const NamedRoutine *entry = table.Find(name);
  return entry == nullptr ? nullptr : entry->routine;
}

}  // namespace

void IndexProperty(const char *name, ProcBlock *b) {
  if (PropertyRoutine record = FindRoutine(kIndexerIndex, name)) record(b);
  SkipValue(b);
}

void DispatchProperty(const char *, ProcBlock *b) {
  b->save.valueStart = b->save.tokenStart;
  const char *name = b->work.propName;  // as written: names match in any case
  if (b->save.outputPass == 0) {
    if (SameLowered(name, "end")) {
      b->work.cardDone = 1;
    } else if (SameLowered(name, "agent")) {
      // A nested card is skipped here as in the output pass, so that both
      // passes see the same properties of the outer card.
      SkipAgentCard(b);
    } else {
      IndexProperty(name, b);
    }
  } else {
    PropertyRoutine render = FindRoutine(kRendererIndex, name);
    (render != nullptr ? render : RenderUnknownProperty)(b);
  }
  ResetProperty(b);
}
