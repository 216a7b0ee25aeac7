// The card reader: the format check, the tokenizer with its two state
// tables, and the driver that reads each card twice (index, then output).
#include <array>
#include <cstring>

#include "filter/host_calls.h"
#include "input/input_stream.h"
#include "output/output.h"
#include "parse/parse.h"

namespace {

void IgnoreToken(const char *, ProcBlock *) {}

// Which handler receives a token, by token code (rows) and parse state
// (columns).  Row 5 is never used: the driver leaves the pass first.
constexpr TokenHandler kHandlerTable[kTokenCodeCount][kParseStateCount] = {
    /* "."  */ {OnGroup, IgnoreToken, IgnoreToken, IgnoreToken},
    /* ";"  */ {OnPropertyName, OnBareParameter, OnParameterValue, IgnoreToken},
    /* "="  */ {IgnoreToken, OnParameterName, IgnoreToken, IgnoreToken},
    /* ":"  */ {OnPropertyName, OnBareParameter, OnParameterValue, IgnoreToken},
    /* EOL  */ {IgnoreToken, IgnoreToken, IgnoreToken, DispatchProperty},
    /* EOF  */ {IgnoreToken, IgnoreToken, IgnoreToken, DispatchProperty},
};

// The state that follows a token, indexed like the handler table.
constexpr std::int32_t kNextStateTable[kTokenCodeCount][kParseStateCount] = {
    /* "."  */ {kStateName, kStateParamName, kStateName, kStateName},
    /* ";"  */ {kStateParamName, kStateParamName, kStateParamName, kStateName},
    /* "="  */ {kStateName, kStateParamValue, kStateName, kStateName},
    /* ":"  */ {kStateValue, kStateValue, kStateValue, kStateName},
    /* EOL  */ {kStateName, kStateName, kStateName, kStateName},
    /* EOF  */ {kStateName, kStateName, kStateName, kStateName},
};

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

// A parse state restored from a save area the host kept may be anything;
// a value outside the tables reads as the start of a line.
std::int32_t CurrentState(const ProcBlock *b) {
  const auto s = static_cast<std::uint32_t>(b->save.parseState);
  return s < kParseStateCount ? static_cast<std::int32_t>(s) : kStateName;
}

// The UTF-8 byte-order mark that many tools put before the first line.
void SkipByteOrderMark(ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (TellInput(in) != 0 || b->save.pushbackPending == 1) return;
  if (ReadChar(in) == 0xEF && ReadChar(in) == 0xBB && ReadChar(in) == 0xBF) return;
  SeekInput(in, 0);
}

// Rewinds to the card's start for the output pass and resets the reading
// state; the end of the input is met again where it really is.
void StartOutputPass(ProcBlock *b) {
  SaveArea &s = b->save;
  b->work.atEof = 0;
  b->work.cardDone = 0;
  s.outputPass = 1;
  SeekInput(b->work.input, s.savedPos == 0 ? 0u : static_cast<std::uint32_t>(s.savedPos) - 1u);
  s.parseState = kStateName;
  s.pushbackPending = 0;
  s.tokenStart = 0;
  s.paramStart = kNoPosition;
  s.valueStart = kNoPosition;
}

// One pass over the card: tokens to handlers until the card, the input or
// the host's patience ends.  True when the host asked for a stop.
bool RunPass(ProcBlock *b) {
  char text[kTextSize];
  std::int16_t code = NextToken(text, kTextSize, b);
  while (code != kTokEndOfInput) {
    const std::int32_t state = CurrentState(b);
    kHandlerTable[code][state](text, b);
    b->save.parseState = kNextStateTable[code][CurrentState(b)];
    if (b->work.stopRequested) return true;
    if (b->work.cardDone) break;
    code = NextToken(text, kTextSize, b);
  }
  return false;
}

}  // namespace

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

void ClearCardIndex(ProcBlock *b) {
  SaveArea &s = b->save;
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

extern "C" {

VW_API std::int16_t VW_CALL VwStreamOpen(VwInputBlock *input, std::int32_t fileType, std::int32_t,
                                         VwFileInfo *fileInfo, VwProcBlock *block) {
  if ((fileType & 0xFFFF) != VW_FILE_TYPE_VCARD || input == nullptr) return VW_FAILURE;
  ProcBlock *b = Block(block);
  PrepareBlock(b, Input(input));
  if (fileInfo != nullptr) {
    fileInfo->formatCode = VW_FORMAT_CODE_VCARD;
    fileInfo->secondValue = VW_FILE_INFO_SECOND;
    std::memcpy(fileInfo->typeName, "vCard", 6);
  }
  return CheckCardStart(b) == 0 ? 0 : VW_NOT_A_VCARD;
}

VW_API std::int16_t VW_CALL VwStreamRead(void *, VwProcBlock *block) {
  ProcBlock *b = Block(block);
  SaveArea &s = b->save;
  WorkArea &w = b->work;
  w.stopRequested = 0;
  w.cardDone = 0;
  w.atEof = 0;
  if (w.input == nullptr) return 0;      // no stream opened
  if (s.passCount < 0) s.passCount = 0;  // a restored count outside 0..2
  while (s.passCount < 2) {
    if (RunPass(b)) return 0;
    if (s.outputPass == 0) {
      // The index pass has ended: what a cut-off header recorded belongs to
      // no value, so it is cleared before the summary reads values.
      ResetProperty(b);
      EmitSummary(b);
      StartOutputPass(b);
      ++s.passCount;
      // A stop asked for during the summary takes effect here, before the
      // output pass reads anything: the point the host keeps is resumable.
      if (w.stopRequested) return 0;
      continue;
    }
    ++s.passCount;
  }
  if (!w.cardDone) OutBreak(b, VW_BREAK_DOCUMENT);
  return 0;
}

}  // extern "C"
