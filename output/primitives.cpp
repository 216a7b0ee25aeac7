// The three ways text reaches the host: a character, a text, a label.
// A tab always goes out as OutSpecial 1; a line feed inside a text as a line
// end and the two tabs that put the next line in the value column.
#include "filter/host_calls.h"
#include "output/output.h"

void EmitRun(const std::uint8_t *bytes, std::size_t n, ProcBlock *b) {
  // The routine and the user values stay as they are for the whole call:
  // the host must not change them while the filter is working.
  const VwRoutine routine = b->host.slots[VW_SO_CHAR - 1];
  const auto outChar = reinterpret_cast<VwOutCharFn>(routine);
  const VwUser u1 = b->host.user1;
  const VwUser u2 = b->host.user2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = bytes[i];
    if (c == '\t') {
      OutSpecial(b, VW_SPECIAL_TAB);
    } else if (routine != NoOpRoutine) {
      outChar(c, u1, u2);
    }
  }
}

void EmitText(const char *text, std::int32_t endLine, ProcBlock *b) {
  const auto *p = reinterpret_cast<const std::uint8_t *>(text);
  for (;;) {
    const std::uint8_t *run = p;
    while (*p != '\0' && *p != '\n') ++p;
    EmitRun(run, static_cast<std::size_t>(p - run), b);
    if (*p == '\0') break;
    OutSpecial(b, VW_SPECIAL_LINE_END);  // a line feed: the next line in the value column
    OutSpecial(b, VW_SPECIAL_TAB);
    OutSpecial(b, VW_SPECIAL_TAB);
    ++p;
  }
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}

void EmitLabel(std::int32_t id, std::int32_t endLine, ProcBlock *b) {
  OutStringById(b, id);
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}
