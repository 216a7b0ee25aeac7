// The tokenizer: a property line cut into tokens at its delimiters, which
// differ by parse state, and the format check at the start of a file.
#include <array>

#include "input/input_stream.h"
#include "parse/parse.h"

namespace {

// How the tokenizer takes each byte in each state (states 0..2; the value
// state reads nothing): a token code for a delimiter, else kTokenByte (part
// of the token) or kDroppedByte (a blank, which never is).
constexpr std::int8_t kTokenByte = -1;
constexpr std::int8_t kDroppedByte = -2;
using ByteClassRow = std::array<std::int8_t, 256>;
constexpr ByteClassRow TokenByteClasses(std::int32_t state) {
  ByteClassRow row{};
  for (auto &cls : row) cls = kTokenByte;
  row['\r'] = kTokEndOfLine;       // carriage return
  row['\n'] = kTokEndOfLine;       // line feed
  row[':'] = kTokColon;            // ends the header
  row[';'] = kTokSemicolon;        // begins a parameter
  row[kEofByte] = kTokEndOfInput;  // 0xFF: the end of the input
  row[' '] = kDroppedByte;         // blanks vanish, folds too
  row['\t'] = kDroppedByte;
  if (state == kStateName) row['.'] = kTokDot;          // after a group
  if (state == kStateParamName) row['='] = kTokEquals;  // parameter name = value
  return row;
}
constexpr std::array<ByteClassRow, kStateValue> kTokenByteClasses = {
    TokenByteClasses(kStateName), TokenByteClasses(kStateParamName),
    TokenByteClasses(kStateParamValue)};

// Takes the buffered bytes of a token up to the next delimiter or line
// break straight from the input buffer; what ends the run is left for
// NextChar, which resolves line breaks and refills.
int TakeTokenBytes(InputBlock *in, const std::int8_t *byteClass, char *text, int length, int size) {
  const std::uint8_t *const end = BufferedEnd(in);
  const std::uint8_t *p = in->cursor;
  for (;;) {
    // Token bytes while there is room, with no other test per byte.
    const std::uint8_t *limit = end;
    if (limit - p > size - 1 - length) limit = p + (size - 1 - length);  // untrusted size
    while (p < limit && byteClass[*p] == kTokenByte) text[length++] = static_cast<char>(*p++);
    if (p == end || byteClass[*p] >= 0) break;
    // A blank, never part of a token, or a byte past the room: longer
    // tokens are cut.
    ++p;
  }
  TakeBufferedTo(in, p);
  return length;
}

// The UTF-8 byte-order mark that many tools put before the first line.
void SkipByteOrderMark(ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (TellInput(in) != 0 || b->save.pushbackPending == 1) return;
  if (ReadChar(in) == 0xEF && ReadChar(in) == 0xBB && ReadChar(in) == 0xBF) return;
  SeekInput(in, 0);
}

}  // namespace

std::int32_t CurrentState(const ProcBlock *b) {
  const auto s = static_cast<std::uint32_t>(b->save.parseState);
  return s < kParseStateCount ? static_cast<std::int32_t>(s) : kStateName;
}

std::int16_t NextToken(char *text, int size, ProcBlock *b) {
  SaveArea &s = b->save;
  if (b->work.atEof == 1) return kTokEndOfInput;
  s.tokenStart = static_cast<Position>(NextCharPosition(b));
  const std::int32_t state = CurrentState(b);
  if (state == kStateValue) {
    text[0] = '\0';
    return kTokEndOfLine;
  }
  const std::int8_t *byteClass = kTokenByteClasses[state].data();
  int length = 0;
  std::uint8_t c = SkipBlanks(b);
  for (;;) {
    const std::int8_t cls = byteClass[c];
    if (cls >= 0) {  // a delimiter: the token code
      text[length] = '\0';
      return cls;
    }
    if (cls == kTokenByte && length < size - 1) {
      text[length++] = static_cast<char>(c);  // untrusted size: longer tokens are cut
    }
    if (s.pushbackPending != 1) {
      InputBlock *in = b->work.input;
      length = TakeTokenBytes(in, byteClass, text, length, size);
      // The run stopped at a delimiter: unless it is a line break, NextChar
      // would hand it over as it is, so it is taken here.
      if (in->bytesLeft > 0 && !IsLineBreak(*in->cursor)) {
        --in->bytesLeft;
        text[length] = '\0';
        return byteClass[*in->cursor++];
      }
    }
    NextChar(&c, b);
  }
}

std::int16_t CheckCardStart(ProcBlock *b) {
  SaveArea &s = b->save;
  const std::int32_t remembered = s.parseState;
  char text[kTextSize];
  std::int16_t result = VW_FAILURE;
  SkipByteOrderMark(b);
  s.parseState = kStateName;
  if (NextToken(text, kTextSize, b) == kTokColon && IsKeyword(text, "begin")) {
    s.parseState = kStateParamValue;
    if (NextToken(text, kTextSize, b) == kTokEndOfLine && IsKeyword(text, "vcard")) result = 0;
  }
  s.parseState = remembered;
  return result;
}
