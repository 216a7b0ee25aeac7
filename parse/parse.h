// The parser: tokenizer and parse states, property header handlers, keyword
// text routines, and the reader's state in the block.
#pragma once

#include <bit>
#include <utility>

#include "block/block.h"
#include "input/input_stream.h"

// Token codes.
enum TokenCode : std::int16_t {
  kTokDot = 0,        // ended by "."
  kTokSemicolon = 1,  // ended by ";"
  kTokEquals = 2,     // ended by "="
  kTokColon = 3,      // ended by ":"
  kTokEndOfLine = 4,
  kTokEndOfInput = 5,
  kTokenCodeCount = 6,
};

// Parse states.
enum ParseState : std::int32_t {
  kStateName = 0,        // group and property name
  kStateParamName = 1,   // a parameter name, or a bare parameter
  kStateParamValue = 2,  // a parameter value
  kStateValue = 3,       // the value: taken by the dispatcher
  kParseStateCount = 4,
};

// A handler receives the token text (zero-terminated, at most 255 bytes).
using TokenHandler = void (*)(const char *text, ProcBlock *b);

// The parse state, read safely: a save area restored from the host may hold
// anything, and a value outside the tables reads as the start of a line.
inline std::int32_t CurrentState(const ProcBlock *b) {
  const auto s = static_cast<std::uint32_t>(b->save.parseState);
  return s < kParseStateCount ? static_cast<std::int32_t>(s) : kStateName;
}
// The token in the value state, where the tokenizer reads nothing: it notes
// where the value begins and reports the end of the line.
inline std::int16_t ValueToken(char *text, ProcBlock *b) {
  b->save.tokenStart = static_cast<Position>(NextCharPosition(b));
  text[0] = '\0';
  return kTokEndOfLine;
}
// A token of a header, in a state before the value, the input not at its end.
std::int16_t NextHeaderToken(char *text, int size, ProcBlock *b);
// The next token of the line.  The reader stands at a value after almost
// every header it takes, so that token, which reads nothing, is given
// without a call.
inline std::int16_t NextToken(char *text, int size, ProcBlock *b) {
  if (b->work.atEof == 1) return kTokEndOfInput;
  if (CurrentState(b) != kStateValue) return NextHeaderToken(text, size, b);
  return ValueToken(text, b);
}
std::int16_t CheckCardStart(ProcBlock *b);

// Where the next token of a line start begins in the buffer: past the
// blanks and line breaks that NextToken skips, from the next character on
// (see NextCharInBuffer); null when that is not all buffered.
inline const std::uint8_t *HeaderStartInBuffer(const ProcBlock *b) {
  if (b->work.atEof == 1) return nullptr;
  const std::uint8_t *p = NextCharInBuffer(b);
  if (p == nullptr) return nullptr;
  const std::uint8_t *const end = BufferedEnd(b->work.input);
  while (p < end && IsBlankOrBreak(*p)) ++p;
  return p < end ? p : nullptr;
}
// A header from there that needs none of the tokenizer's care: buffered up
// to its ":", at most 255 bytes in all, with no blank, line break, 0xFF or
// zero byte (which ends a token's text there) before it.  Its property name comes after any group
// names, each ended by
// ".", up to the first ";" or the ":", as NextToken would cut it.
struct SimpleHeader {
  int length;     // through the ":"; 0 for any other header
  int nameStart;  // from the header's first byte
  int nameLength;
  bool hasParameters;
};
// Inline: the index pass's line loop keeps the scan's constants at hand.
// `buffered`: where the buffered stretch ends, BufferedEnd's.
inline SimpleHeader ScanSimpleHeader(const std::uint8_t *start, const std::uint8_t *buffered,
                                     const ProcBlock *b) {
  const InputBlock *in = b->work.input;
  const std::uint8_t *end = buffered;
  if (end - start > kTextSize - 1) end = start + (kTextSize - 1);
  // Every byte on the way to the ":" must be one that NextToken takes as it
  // is: no blank (dropped), no line break (a fold or the end of the line)
  // and no 0xFF (the end of the input).  Up to the name's end the dots that
  // end group names count too, and the first ";" ends the name.
  constexpr ByteClass kCareful = kByteBlank | kByteLineBreak | kByteEnd;
  constexpr ByteClass kStops = kCareful | kByteColon | kByteSemicolon | kByteDot;
  const std::uint8_t *name = start;
  const std::uint8_t *nameEnd = nullptr;
  const std::uint8_t *colon = nullptr;
  ForEachOfOrControl<kStops>(start, end, in->buffer + kInputBufferSize, [&](const std::uint8_t *q) {
    const std::uint8_t c = *q;
    if (c == ':') {
      if (nameEnd == nullptr) nameEnd = q;
      colon = q;
      return false;
    }
    if (c == ';') {
      if (nameEnd == nullptr) nameEnd = q;
      return true;
    }
    if (c == '.') {
      if (nameEnd == nullptr) name = q + 1;
      return true;
    }
    // A blank, a line break or 0xFF needs the tokenizer's care, and
    // so does a zero byte, at which a token's text ends while its
    // bytes go on (the lookups over a header's bytes take them all);
    // any other control is a byte like any other.
    return c != 0 && !HasClass(c, kCareful);
  });
  SimpleHeader h{};
  if (colon == nullptr) return h;
  h.length = static_cast<int>(colon - start) + 1;
  h.nameStart = static_cast<int>(name - start);
  h.nameLength = static_cast<int>(nameEnd - name);
  h.hasParameters = *nameEnd == ';';
  return h;
}
inline SimpleHeader ScanSimpleHeader(const std::uint8_t *start, const ProcBlock *b) {
  return ScanSimpleHeader(start, BufferedEnd(b->work.input), b);
}
// Such a header (one with parameters of a 2.1 card only), from the cursor
// with nothing held, as NextToken and the handlers would take it: the
// tokens of its names handed to step with their codes and texts,
// tokenStart where each began, the state moved by the step; its parameters
// cut by CutSimpleParameters.  The header's bytes are taken.
using TokenStepFn = void (*)(std::int16_t code, const char *text, ProcBlock *b);
void CutSimpleHeader(const SimpleHeader &h, TokenStepFn step, ProcBlock *b);
// The parameters of such a header, from the cursor at its first byte: each
// token goes to its handler's rule in place, without a copy or the tables,
// and the header's bytes are taken, the state left at the value.  Its
// names' tokens are passed over: the index pass's line loop, which knows
// the row, needs nothing of them.
void CutSimpleParameters(const SimpleHeader &h, ProcBlock *b);

// Header handlers.
void OnGroup(const char *text, ProcBlock *b);
void OnPropertyName(const char *text, ProcBlock *b);
void OnParameterName(const char *text, ProcBlock *b);
void OnParameterValue(const char *text, ProcBlock *b);
void OnBareParameter(const char *text, ProcBlock *b);
// A media type (image/jpeg, audio/wav ...) sets the flag of its format's TYPE
// word, as that word would; 0 when it named one, -1 when not.
std::int16_t MatchMediaType(const char *mediaType, ProcBlock *b);

// Text routines for keywords: A..Z lowered, nothing else.
void LowerCopy(char *dest, const char *src);
std::int16_t SameText(const char *a, const char *b);  // 0 equal, -1 not
void CopyText(char *dest, const char *src);
// Lowers text into a 256-byte buffer and compares it with a lower-case word.
bool IsKeyword(const char *text, const char *word);

// Every flag of a set to 0, sixteen bytes a store, written out: a compiler
// clears the set with a string instruction instead (a loop of stores too),
// whose start costs more than the stores.
#if defined(VCF_SCAN_SSE2)
template <std::size_t... kBlocks>
inline void ZeroBlocks(void *p, std::index_sequence<kBlocks...>) {
  (_mm_storeu_si128(static_cast<__m128i *>(p) + kBlocks, _mm_setzero_si128()), ...);
}
#endif
inline void ClearTypeSet(TypeSet &types) {
#if defined(VCF_SCAN_SSE2)
  static_assert(sizeof(TypeSet) % 16 == 0, "a set is cleared in stores of sixteen bytes");
  ZeroBlocks(types.flag, std::make_index_sequence<sizeof(TypeSet) / 16>{});
#else
  types = TypeSet{};
#endif
}

// Empties the fields of the property header being read but the TYPE flags
// themselves (their bits included), for a reader that knows none is set.
inline void ResetPropertyButFlags(ProcBlock *b) {
  WorkArea &w = b->work;
  w.propName[0] = '\0';
  // The components are left as they are: every reader of a structured
  // value empties those it fills before it reads.
  w.paramKind = 0;
  w.typeBits[0] = 0;
  w.typeBits[1] = 0;
  w.xTypeName[0] = '\0';
  w.propertyRow = 0;
  w.valueKind = 0;
  w.encoding = 0;
  b->save.paramStart = kNoPosition;
  b->save.valueStart = kNoPosition;
}

// Empties the fields of the property header being read; after every
// property, so it is inline.
inline void ResetProperty(ProcBlock *b) {
  WorkArea &w = b->work;
  // The flags are cleared only when a bit says one is set: every flag a
  // header sets is in typeBits too (the summary sets the bits alone, for
  // its type lists, and clears them itself).  All of them at once, in a few
  // wide stores, rather than bit by bit, a branch each.
  if ((w.typeBits[0] | w.typeBits[1]) != 0) ClearTypeSet(w.types);
  ResetPropertyButFlags(b);
}

// Block preparation shared by VwStreamOpen: clears the cleared area, resets
// the property fields and the card index, stores the input.
void PrepareBlock(ProcBlock *b, InputBlock *input);
// Clears the card index (every position to none, encodings and type sets
// to 0).
void ClearCardIndex(ProcBlock *b);
