// A text of the card to the host, and the routine that drops a character.
// A tab always goes out as OutSpecial 1; a line feed inside a text as a line
// end and the two tabs that put the next line in the value column.
#include "output/host_calls.h"
#include "output/output.h"

extern "C" std::int32_t VW_CALL DropChar(std::int32_t, VwUser, VwUser) { return 0; }

void EmitText(const char *text, std::int32_t endLine, ProcBlock *b) {
  const CharSink sink(b);
  for (const auto *p = reinterpret_cast<const std::uint8_t *>(text);; ++p) {
    if (!IsTextSpecial(*p)) {
      sink.PutNonTab(*p);
    } else if (*p != '\0') {
      PutTextByte(*p, sink, b);
    } else {
      break;
    }
  }
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}
