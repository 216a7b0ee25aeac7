// The card reader: tokens handed to the header handlers through the handler
// and next-state tables, and the driver that reads each card twice (index,
// then output) with the summary block between the passes.
#include <cstring>

#include "dispatch/dispatch.h"
#include "input/input_stream.h"
#include "output/host_calls.h"
#include "parse/parse.h"
#include "render/render.h"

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
    TokenStep(code, text, b);
    if (b->work.stopRequested) return true;
    if (b->work.cardDone) break;
    code = NextToken(text, kTextSize, b);
  }
  return false;
}

}  // namespace

void TokenStep(std::int16_t code, const char *text, ProcBlock *b) {
  kHandlerTable[code][CurrentState(b)](text, b);
  // The handler may have read on (a value, a nested card): the next state
  // follows from the state it left.
  b->save.parseState = kNextStateTable[code][CurrentState(b)];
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
