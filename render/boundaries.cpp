// Card boundaries (END and the search for the next card, nested AGENT
// cards) and the rendering of properties whose name is not known.
//
// A nested AGENT card is passed over here, yet it must be read with the
// parser's own tokenizer: its end is the END that closes it at the start of
// a property line, counted against the BEGINs nested in it, and only the
// tokenizer knows where a line's name ends (groups, blanks, parameters,
// folds).  A value may hold "END:VCARD" as text; reading bytes would stop
// there.  So this renderer calls down into parse/ (NextToken, IsKeyword)
// while dispatch/, above both, calls this renderer: the calls form no loop
// between the folders.
#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "parse/parse.h"
#include "render/render.h"
#include "values/qp_escape.h"
#include "values/values.h"

namespace {

// Whether the five buffered bytes at p are "egin:" in any letter case, as
// IsKeyword lowers them: a byte with its case bit set is one of these
// lower-case letters only when it is the letter or its capital.
bool EginColonAt(const std::uint8_t *p) {
  constexpr char kRest[] = "egin";
  for (int i = 0; i < 4; ++i) {
    if ((p[i] | 0x20) != kRest[i]) return false;
  }
  return p[4] == ':';
}

// Compares the bytes from a "b" on with "begin:" in any letter case: from
// the buffer when the five bytes after it are buffered, else read one by
// one and compared as a keyword.
bool BeginsCard(InputBlock *in, std::uint8_t first) {
  if (in->bytesLeft >= 5) return EginColonAt(in->cursor);
  char text[8];
  int length = 0;
  text[length++] = static_cast<char>(first);
  while (length < 6) {
    const auto c = static_cast<std::uint8_t>(ReadChar(in));
    if (c == kEofByte) break;
    text[length++] = static_cast<char>(c);
  }
  text[length] = '\0';
  return IsKeyword(text, "begin:");
}

// Prints a quoted-printable value raw: its escapes as written, its soft line
// breaks followed but not shown.  It consumes exactly what SkipValue does.
void EmitRawQpValue(ProcBlock *b) {
  InputBlock *in = b->work.input;
  for (;;) {
    const auto c = static_cast<std::uint8_t>(ReadChar(in));
    if (IsLineBreak(c) || c == kEofByte) return;
    if (c != '=') {
      EmitChar(c, b);
      continue;
    }
    QpEcho echo{};
    std::uint8_t decoded = 0;
    QpEscape(&decoded, b, &echo);
    if (!echo.softBreak) EmitChar('=', b);
    for (int i = 0; i < echo.count; ++i) EmitChar(echo.bytes[i], b);
  }
}

void EmitRawPlainValue(ProcBlock *b) {
  if (HasEscapes(b, b->work.encoding)) {
    EscapedText text(b);
    EmitEscapedRun(&text, b);
    return;
  }
  EmitPlainText(b);
}

// The parameters as written, up to the ":" that begins the value.  In a
// modern card a ":" inside a quoted parameter value is text, as the
// tokenizer took it: a quote opens at the start of a value or of a list
// item, and closes.
void EmitRawParameters(ProcBlock *b) {
  std::uint8_t c = 0;
  if (!IsModernCard(b)) {
    while (!NextChar(&c, b) && c != ':') EmitChar(c, b);
    return;
  }
  enum { kName, kItemStart, kItem, kQuoted } at = kName;
  while (!NextChar(&c, b)) {
    if (at == kQuoted) {
      if (c == '"') at = kItem;
    } else if (c == ':') {
      return;
    } else if (c == ';') {
      at = kName;
    } else if (at == kName) {
      if (c == '=') at = kItemStart;
    } else if (c == ',') {
      at = kItemStart;
    } else if (at == kItemStart && c == '"') {
      at = kQuoted;
    } else if (at == kItemStart && !IsBlank(c)) {
      at = kItem;
    }
    EmitChar(c, b);
  }
}

}  // namespace

void FindNextCard(ProcBlock *b) {
  InputBlock *in = b->work.input;
  for (;;) {
    const auto c = static_cast<std::uint8_t>(ReadChar(in));
    if (c == kEofByte) {
      b->work.atEof = 1;
      return;
    }
    if (c != 'B' && c != 'b') continue;
    const std::uint32_t p = TellInput(in) - 1;
    if (BeginsCard(in, c)) {
      SeekInput(in, p);
      OutBreak(b, VW_BREAK_CARD);
      b->work.cardDone = 1;
      return;
    }
    SeekInput(in, p + 1);
  }
}

void SkipNestedCard(ProcBlock *b) {
  char text[kTextSize];
  int depth = 1;
  text[0] = '\0';
  std::int16_t code = NextToken(text, kTextSize, b);
  while (code != kTokEndOfInput) {
    if (code == kTokColon) {
      if (IsKeyword(text, "begin")) ++depth;
      if (IsKeyword(text, "end")) --depth;
    }
    // The rest of the line, unless the token ended it already: the next
    // line is then a line of its own, to be examined.
    if (code != kTokEndOfLine) SkipValue(b);
    if (depth == 0) return;
    text[0] = '\0';
    code = NextToken(text, kTextSize, b);
  }
  b->work.atEof = 1;
}

void SkipAgentCard(ProcBlock *b) {
  SaveArea &s = b->save;
  SkipValue(b);
  const std::uint32_t lineStart = NextCharPosition(b);
  const std::int32_t remembered = s.parseState;
  s.parseState = 0;
  char text[kTextSize];
  text[0] = '\0';  // an end of input leaves the text untouched: it reads as empty
  NextToken(text, kTextSize, b);
  if (IsKeyword(text, "begin")) {
    SkipNestedCard(b);
  } else {
    // No nested card: the line is read again as the next property.
    s.pushbackPending = 0;
    SeekInput(b->work.input, lineStart);
  }
  s.parseState = remembered;
}

void RenderUnknownProperty(ProcBlock *b) {
  const WorkArea &w = b->work;
  ApplyStyle(b, w.styleProperty);
  ApplyStyle(b, w.styleLabel);
  EmitText(w.propName, 0, b);
  ApplyStyle(b, w.styleValue);
  if (b->save.paramStart != kNoPosition) {
    // The parameters as written, read again from where they began up to
    // the ":" that begins the value.
    EmitOwnText(" ( ", b);
    b->save.pushbackPending = 0;
    SeekInput(w.input, static_cast<std::uint32_t>(b->save.paramStart));
    EmitRawParameters(b);
    EmitOwnText(" )", b);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  OutSpecial(b, VW_SPECIAL_TAB);
  OutSpecial(b, VW_SPECIAL_TAB);
  if (w.encoding == kEncQuotedPrintable) {
    EmitRawQpValue(b);
  } else {
    EmitRawPlainValue(b);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  EndParagraph(b);
}
