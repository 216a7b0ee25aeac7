// A text of the card to the host, and the routine that drops a character.
// A tab always goes out as OutSpecial 1; a line feed inside a text as a line
// end and the two tabs that put the next line in the value column.
#include "input/byte_class.h"
#include "output/host_calls.h"
#include "output/output.h"

extern "C" std::int32_t VW_CALL DropChar(std::int32_t, VwUser, VwUser) { return 0; }

namespace {

// Bytes of a text that are not handed over as they are: the terminator,
// the line feed and the tab.
constexpr ByteClass kTextSpecials = kByteNul | kByteLf | kByteTab;

// They are all below the line feed's successor, so that the test of most
// bytes is one comparison.
constexpr bool SpecialsLieLow() {
  for (int c = '\n' + 1; c < 256; ++c) {
    if (HasClass(c, kTextSpecials)) return false;
  }
  return true;
}
static_assert(SpecialsLieLow(), "no byte above the line feed is special");

}  // namespace

void EmitText(const char *text, std::int32_t endLine, ProcBlock *b) {
  const CharSink sink(b);
  for (const auto *p = reinterpret_cast<const std::uint8_t *>(text);; ++p) {
    if (*p > '\n' || !HasClass(*p, kTextSpecials)) {
      sink.PutNonTab(*p);
    } else if (*p == '\t') {
      OutSpecial(b, VW_SPECIAL_TAB);
    } else if (*p == '\n') {
      OutSpecial(b, VW_SPECIAL_LINE_END);
      OutSpecial(b, VW_SPECIAL_TAB);
      OutSpecial(b, VW_SPECIAL_TAB);
    } else {
      break;
    }
  }
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}
