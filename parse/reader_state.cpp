// The reader's state in the block: a new stream's block prepared, and the
// card index cleared for each card.
#include <cstddef>
#include <cstring>

#include "parse/parse.h"

namespace {

// The card index's fields lie in runs that are cleared alike, each run
// cleared by one memset, which a compiler turns into a few wide stores.  The
// runs, by their first and last fields, must stay whole in the save area's
// order.
constexpr bool Adjacent(std::size_t endOfOne, std::size_t startOfNext) {
  return endOfOne == startOfNext;
}
static_assert(Adjacent(offsetof(SaveArea, telPos) + sizeof(SaveArea::telPos),
                       offsetof(SaveArea, emailPos)) &&
                  Adjacent(offsetof(SaveArea, emailPos) + sizeof(SaveArea::emailPos),
                           offsetof(SaveArea, urlPos)),
              "the list positions are one run");
static_assert(Adjacent(offsetof(SaveArea, fnEncoding) + sizeof(SaveArea::fnEncoding),
                       offsetof(SaveArea, titleEncoding)),
              "FN's and TITLE's encodings are one run");
static_assert(Adjacent(offsetof(SaveArea, fnPos) + 7 * sizeof(Position),
                       offsetof(SaveArea, domAdrPos)),
              "the single positions are one run, from fnPos to domAdrPos");
static_assert(Adjacent(offsetof(SaveArea, domAdrEncoding) + sizeof(SaveArea::domAdrEncoding),
                       offsetof(SaveArea, cardVersion)) &&
                  Adjacent(offsetof(SaveArea, cardVersion) + sizeof(SaveArea::cardVersion),
                           offsetof(SaveArea, cardLeadBytes)),
              "the structured encodings, the version and the lead bytes are one run");

// Sets every byte from the field at `first` through the end of the field at
// `last` (of `lastSize` bytes) to `byte`.
void FillRun(void *first, void *last, std::size_t lastSize, int byte) {
  auto *from = static_cast<unsigned char *>(first);
  auto *to = static_cast<unsigned char *>(last) + lastSize;
  std::memset(from, byte, static_cast<std::size_t>(to - from));
}

// The TYPE sets of the entries that hold a position: a set is written whole
// with its entry's position and read only with it, so the others are zero
// already.  Four kilobytes cleared a card would cost more stores than the
// rest of the index pass's clearing together.
void ClearListTypes(const Position (&pos)[kIndexEntries], TypeSet (&types)[kIndexEntries]) {
  for (int i = 0; i < kIndexEntries; ++i) {
    if (pos[i] != kNoPosition) ClearTypeSet(types[i]);
  }
}

}  // namespace

void ClearCardIndex(ProcBlock *b) {
  SaveArea &s = b->save;
  static_assert(kNoPosition == -1 && kVersion21 == 0 && kLeadNone == 0,
                "no position is all bits set, and the cleared codes are 0");
  // Positions to none, every byte 0xFF, after the sets that go with them.  TEL's, EMAIL's and URL's
  // own encodings and LABEL's are left as they are: each is set whenever its position is.
  ClearListTypes(s.telPos, s.telTypes);
  ClearListTypes(s.emailPos, s.emailTypes);
  FillRun(s.telPos, s.urlPos, sizeof s.urlPos, 0xFF);
  FillRun(&s.fnPos, &s.domAdrPos, sizeof s.domAdrPos, 0xFF);
  FillRun(&s.fnEncoding, &s.titleEncoding, sizeof s.titleEncoding, 0);
  FillRun(&s.nEncoding, &s.cardLeadBytes, sizeof s.cardLeadBytes, 0);
}

void PrepareBlock(ProcBlock *b, InputBlock *input) {
  std::memset(static_cast<void *>(b), 0, kClearedSize);
  ResetProperty(b);
  ClearCardIndex(b);
  b->save.paramStart = kNoPosition;
  b->save.valueStart = kNoPosition;
  b->work.input = input;
}
