// The reader's state in the block: a new stream's block prepared, and the
// card index cleared for each card.
#include <cstring>

#include "parse/parse.h"

void ClearCardIndex(ProcBlock *b) {
  SaveArea &s = b->save;
  s.cardVersion = kVersion21;
  s.cardLeadBytes = kLeadNone;
  s.fnPos = s.nPos = s.titlePos = s.orgPos = kNoPosition;
  s.intlLabelPos = s.domLabelPos = s.intlAdrPos = s.domAdrPos = kNoPosition;
  for (int i = 0; i < kIndexEntries; ++i) {
    s.telPos[i] = s.emailPos[i] = s.urlPos[i] = kNoPosition;
    s.telTypes[i] = TypeSet{};
    s.emailTypes[i] = TypeSet{};
  }
  s.fnEncoding = s.titleEncoding = 0;
  s.nEncoding = s.orgEncoding = s.intlAdrEncoding = s.domAdrEncoding = 0;
}

void PrepareBlock(ProcBlock *b, InputBlock *input) {
  std::memset(static_cast<void *>(b), 0, kClearedSize);
  ResetProperty(b);
  ClearCardIndex(b);
  b->save.paramStart = kNoPosition;
  b->save.valueStart = kNoPosition;
  b->work.input = input;
}
