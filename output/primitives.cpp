// The three ways text reaches the host: a character, a text, a label.
// A tab always goes out as OutSpecial 1; a line feed inside a text as a line
// end and the two tabs that put the next line in the value column.
#include "filter/host_calls.h"
#include "output/output.h"

void EmitText(const char *text, std::int32_t endLine, ProcBlock *b) {
  for (const char *p = text; *p != '\0'; ++p) {
    const auto c = static_cast<std::uint8_t>(*p);
    if (c == '\n') {
      OutSpecial(b, VW_SPECIAL_LINE_END);
      OutSpecial(b, VW_SPECIAL_TAB);
      OutSpecial(b, VW_SPECIAL_TAB);
    } else {
      EmitChar(c, b);
    }
  }
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}

void EmitLabel(std::int32_t id, std::int32_t endLine, ProcBlock *b) {
  OutStringById(b, id);
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}
