// The tokenizer: a property line cut into tokens at its delimiters, which
// differ by parse state, and the format check at the start of a file.
#include <array>
#include <cstring>

#include "input/input_stream.h"
#include "parse/parse.h"

namespace {

// The bytes that end a token, by state (the value state reads nothing).
// Blanks are dropped, folds included; every other byte is part of the token.
constexpr ByteClass kInAnyState = kByteLineBreak | kByteColon | kByteSemicolon | kByteEnd;
constexpr ByteClass kDelimiters[kStateValue] = {
    kInAnyState | kByteDot,     // a name: "." ends a group
    kInAnyState | kByteEquals,  // a parameter name: "=" begins its value
    kInAnyState,                // a parameter value
};

// The byte classes keep the delimiters in the order of the token codes.
static_assert(kByteDot >> kDelimiterShift == 1u << kTokDot &&
                  kByteSemicolon >> kDelimiterShift == 1u << kTokSemicolon &&
                  kByteEquals >> kDelimiterShift == 1u << kTokEquals &&
                  kByteColon >> kDelimiterShift == 1u << kTokColon &&
                  kByteLineBreak >> kDelimiterShift == 1u << kTokEndOfLine &&
                  kByteEnd >> kDelimiterShift == 1u << kTokEndOfInput,
              "delimiter classes in token-code order");

// How the tokenizer takes each byte in each state, made from the byte
// classes so that the loop over a token's bytes tests one byte entry: a
// token code for a delimiter, else kTokenByte (part of the token) or
// kDroppedByte (a blank, which never is).  A parameter value of a 3.0 or 4.0
// card has two more: kQuoteByte, a double quote that opens a quoted value
// (at the start of the value or of a list item) or closes it, and
// kCommaByte, part of the token, after which a list item begins.
constexpr std::int8_t kTokenByte = -1;
constexpr std::int8_t kDroppedByte = -2;
constexpr std::int8_t kQuoteByte = -3;
constexpr std::int8_t kCommaByte = -4;
using TokenRow = std::array<std::int8_t, 256>;
constexpr TokenRow TokenBytes(ByteClass delimiters, ByteClass quotes = 0, ByteClass commas = 0) {
  TokenRow row{};
  for (int c = 0; c < 256; ++c) {
    const ByteClass cls = kByteClasses[static_cast<std::size_t>(c)];
    std::int8_t how = kTokenByte;
    if (cls & kByteBlank) how = kDroppedByte;
    if (cls & quotes) how = kQuoteByte;
    if (cls & commas) how = kCommaByte;
    if (cls & delimiters) how = static_cast<std::int8_t>(DelimiterNumber(cls & delimiters));
    row[static_cast<std::size_t>(c)] = how;
  }
  return row;
}

// The rows of a modern parameter value: at the start of the value or of a
// list item, inside an item (a quote is a character there), and inside
// quotes (":", ";" and "," are characters there; only the line ends).
enum ModernRow { kRowItemStart = kStateValue, kRowItem, kRowQuoted, kTokenRowCount };
constexpr ByteClass kInQuotes = kByteLineBreak | kByteEnd;
constexpr std::array<TokenRow, kTokenRowCount> kTokenBytes = {
    TokenBytes(kDelimiters[kStateName]),
    TokenBytes(kDelimiters[kStateParamName]),
    TokenBytes(kDelimiters[kStateParamValue]),
    TokenBytes(kDelimiters[kStateParamValue], kByteQuote, kByteComma),
    TokenBytes(kDelimiters[kStateParamValue], 0, kByteComma),
    TokenBytes(kInQuotes, kByteQuote)};

const std::int8_t *Row(int row) { return kTokenBytes[static_cast<std::size_t>(row)].data(); }

// The row of a modern parameter value after a byte taken as `how`.
const std::int8_t *NextValueRow(const std::int8_t *row, std::int8_t how) {
  if (how == kQuoteByte) return Row(row == Row(kRowQuoted) ? kRowItem : kRowQuoted);
  if (how == kCommaByte) return Row(kRowItemStart);
  if (how == kTokenByte && row == Row(kRowItemStart)) return Row(kRowItem);
  return row;
}

// Takes the buffered bytes of a token up to the next delimiter or line
// break straight from the input buffer; what ends the run is left for
// NextChar, which resolves line breaks and refills.  Not ScanBuffered: the
// bytes run with no test but their entry while there is room.
template <bool kModern>
int TakeTokenBytes(InputBlock *in, const std::int8_t *how, char *text, int length, int size) {
  const std::uint8_t *const end = BufferedEnd(in);
  const std::uint8_t *p = in->cursor;
  for (;;) {
    const std::uint8_t *limit = end;
    if (limit - p > size - 1 - length) limit = p + (size - 1 - length);  // untrusted size
    while (p < limit && how[*p] == kTokenByte) text[length++] = static_cast<char>(*p++);
    if (p == end || how[*p] >= 0) break;
    // A quote or a comma of a modern value: the careful loop takes it.
    if (kModern && how[*p] != kDroppedByte && how[*p] != kTokenByte) break;
    // A blank, never part of a token, or a byte past the room: longer
    // tokens are cut.
    ++p;
  }
  TakeBufferedTo(in, p);
  return length;
}

// A token from its first byte that is no blank up to its delimiter, whose
// token code is the result.  kModern: a parameter value of a 3.0 or 4.0
// card, whose row changes at quotes and list items.
template <bool kModern>
std::int16_t TakeToken(const std::int8_t *how, char *text, int size, ProcBlock *b) {
  SaveArea &s = b->save;
  int length = 0;
  std::uint8_t c = SkipBlanks(b);
  for (;;) {
    const std::int8_t cls = how[c];
    if (cls >= 0) {  // a delimiter: the token code
      text[length] = '\0';
      return cls;
    }
    if ((cls == kTokenByte || (kModern && cls == kCommaByte)) && length < size - 1) {
      text[length++] = static_cast<char>(c);  // untrusted size: longer tokens are cut
    }
    if constexpr (kModern) how = NextValueRow(how, cls);
    // At the start of a list item each byte is looked at, for the quote
    // that may open it.
    if (s.pushbackPending != 1 && (!kModern || how != Row(kRowItemStart))) {
      InputBlock *in = b->work.input;
      length = TakeTokenBytes<kModern>(in, how, text, length, size);
      // The run stopped at a delimiter: unless it is a line break, NextChar
      // would hand it over as it is, so it is taken here.
      if (in->bytesLeft > 0 && (!kModern || how[*in->cursor] >= 0) && !IsLineBreak(*in->cursor)) {
        --in->bytesLeft;
        text[length] = '\0';
        return how[*in->cursor++];
      }
    }
    NextChar(&c, b);
  }
}

// The UTF-8 byte-order mark that many tools put before the first line.
void SkipByteOrderMark(ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (TellInput(in) != 0 || b->save.pushbackPending == 1) return;
  if (ReadChar(in) == 0xEF && ReadChar(in) == 0xBB && ReadChar(in) == 0xBF) return;
  SeekInput(in, 0);
}

}  // namespace

std::int16_t NextHeaderToken(char *text, int size, ProcBlock *b) {
  SaveArea &s = b->save;
  const std::int32_t state = CurrentState(b);
  s.tokenStart = static_cast<Position>(NextCharPosition(b));
  if (state == kStateParamValue && IsModernCard(b)) {
    return TakeToken<true>(Row(kRowItemStart), text, size, b);
  }
  return TakeToken<false>(Row(state), text, size, b);
}

void CutSimpleHeader(const SimpleHeader &h, TokenStepFn step, ProcBlock *b) {
  InputBlock *in = b->work.input;
  const std::uint8_t *const start = in->cursor;
  // The group names and the property name go to the step as their tokens,
  // each ended by "." or by the ";" or ":" after the name; the parameters,
  // if any, are cut in place by the rules their handlers follow.
  const std::uint8_t *const nameEnd = start + h.nameStart + h.nameLength;
  char text[kTextSize];
  for (const std::uint8_t *p = start; p <= nameEnd;) {
    const std::uint8_t *const d = FindBuffered<kDelimiters[kStateName]>(in, p, nameEnd + 1);
    const auto length = static_cast<std::size_t>(d - p);
    CopyBuffered(text, in, p, length);
    text[length] = '\0';
    // Positions as the file's, 32 bits unsigned, wrapping as TellInput's do.
    b->save.tokenStart = static_cast<Position>(PositionInBuffer(in, p));
    step(kTokenBytes[kStateName][*d], text, b);
    p = d + 1;
  }
  if (h.hasParameters) {
    CutSimpleParameters(h, b);
  } else {
    TakeBufferedTo(in, start + h.length);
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
