// The three ways text reaches the host: a character, a text, a label.
// A tab always goes out as OutSpecial 1; a line feed inside a text as a line
// end and the two tabs that put the next line in the value column.
#include "filter/host_calls.h"
#include "output/output.h"

void EmitRun(const std::uint8_t *bytes, std::size_t n, ProcBlock *b) {
  const CharSink sink(b);
  for (std::size_t i = 0; i < n; ++i) sink.Put(bytes[i], b);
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
