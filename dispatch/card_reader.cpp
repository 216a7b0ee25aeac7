// The card reader: tokens handed to the header handlers through the handler
// and next-state tables, and the driver that reads each card twice (index,
// then output) with the summary block between the passes.
#include <bit>
#include <cstring>

#include "dispatch/dispatch.h"
#include "dispatch/property_table.h"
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
  SeekInput(b->work.input, CardStartPosition(b));
  s.parseState = kStateName;
  s.pushbackPending = 0;
  s.tokenStart = 0;
  s.paramStart = kNoPosition;
  s.valueStart = kNoPosition;
}

// ---- Header records ---------------------------------------------------------

// Whether the fields of a header are as ResetProperty leaves them, as they
// are at every line start but after a header that the end of the input cut
// short: a record holds what the handlers make of a header from there.
// On the path of every line: the fields are ORed together and tested once,
// rather than one test and branch each.
bool PropertyFieldsClear(const ProcBlock *b) {
  const WorkArea &w = b->work;
  const std::uint32_t set =
      static_cast<std::uint8_t>(w.propName[0]) | static_cast<std::uint8_t>(w.xTypeName[0]) |
      w.typeBits[0] | w.typeBits[1] |
      static_cast<std::uint32_t>(w.encoding | w.valueKind | w.paramKind | w.propertyRow |
                                 (b->save.paramStart ^ kNoPosition));
  return set == 0;
}

// A line before the last record's means the pass began again: the table
// does too.
void DropStaleRecords(HeaderTable &t, Position lineStart) {
  if (t.count > 0 && t.record[t.count - 1].lineStart >= lineStart) t.count = 0;
}

// The position n bytes after p, as the file's positions count: 32 bits
// unsigned, wrapping as TellInput's do (no signed sum past 2 GiB).
constexpr Position PositionAfter(Position p, int n) {
  return static_cast<Position>(static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(n));
}

// What a record keeps of the fields a header's handlers set.
struct RecordedFields {
  std::uint32_t typeBits[2];
  std::int32_t encoding;
  std::int32_t valueKind;
  std::int32_t paramKind;
};

[[gnu::always_inline]] inline RecordedFields FieldsOf(const WorkArea &w) {
  return {{w.typeBits[0], w.typeBits[1]}, w.encoding, w.valueKind, w.paramKind};
}

// The fields as ResetProperty leaves them, as a header without parameters
// leaves them too: constants, which the stores of its record then write
// with no loads.
constexpr RecordedFields kClearFields{{0, 0}, kEnc7Bit, kKindInline, 0};

// A header record's fields, each written into its place: a record made
// whole and copied costs twice the stores.
[[gnu::always_inline]] inline void SetRecord(HeaderRecord &r, Position lineStart,
                                             Position valueStart, int nameStart, int nameLength,
                                             const RecordedFields &f, Position paramStart,
                                             std::int32_t row) {
  r.lineStart = lineStart;
  r.valueStart = valueStart;
  r.paramStart = paramStart;
  r.typeBits[0] = f.typeBits[0];
  r.typeBits[1] = f.typeBits[1];
  r.nameStart = static_cast<std::uint8_t>(nameStart);
  r.nameLength = static_cast<std::uint8_t>(nameLength);
  r.encoding = static_cast<std::uint8_t>(f.encoding);
  r.valueKind = static_cast<std::uint8_t>(f.valueKind);
  r.paramKind = static_cast<std::uint8_t>(f.paramKind);
  r.propertyRow = static_cast<std::uint8_t>(row);
}

// Keeps what the handlers made of a simple header whose value begins at
// valueStart, unless the table is full or the header has what a record does
// not hold.  The records before it are the table's (DropStaleRecords).
[[gnu::always_inline]] inline void RecordCutHeader(ProcBlock *b, Position lineStart,
                                                   Position valueStart, int nameStart,
                                                   int nameLength, std::int32_t row) {
  const WorkArea &w = b->work;
  HeaderTable &t = b->work.headers;
  if (t.count == kHeaderRecords || nameStart < 0 || w.xTypeName[0] != '\0') return;
  SetRecord(t.record[t.count++], lineStart, valueStart, nameStart, nameLength, FieldsOf(w),
            b->save.paramStart, row);
}

void RecordHeader(ProcBlock *b, Position lineStart, int nameStart, int nameLength) {
  DropStaleRecords(b->work.headers, lineStart);
  RecordCutHeader(b, lineStart, static_cast<Position>(TellInput(b->work.input)), nameStart,
                  nameLength, FindPropertyRow(b));
}

// The record of a header without parameters, whose handlers would set its
// name and nothing else, on fields as ResetProperty leaves them.
void SetParameterlessRecord(HeaderRecord &r, Position lineStart, int length, int nameStart,
                            std::int32_t row) {
  SetRecord(r, lineStart, PositionAfter(lineStart, length), nameStart, length - 1 - nameStart,
            kClearFields, kNoPosition, row);
}

// The record of the header at pos: the one after the last taken, as a pass
// reads on, else found by halves.
const HeaderRecord *FindHeaderRecord(HeaderTable &t, Position pos) {
  // next in 0..count-1, with one comparison.
  if (static_cast<std::uint32_t>(t.next) < static_cast<std::uint32_t>(t.count) &&
      t.record[t.next].lineStart == pos) {
    return &t.record[t.next++];
  }
  int low = 0;
  int high = t.count;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (t.record[mid].lineStart < pos) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == t.count || t.record[low].lineStart != pos) return nullptr;
  t.next = low + 1;
  return &t.record[low];
}

// Sets the fields of a header as its record says, from the state that
// PropertyFieldsClear checks, and takes its bytes, the first at start.
// Two fields are set only where a reader asks for them.  The name: by
// FindPropertyRow for a record without a row, and by the renderer of a
// property outside the table.  The TYPE flags: the index pass takes no
// record with parameters, and the output pass reads the bits alone (the
// type list), so the flags stay clear, as ResetProperty leaves them (see
// ClearRecordedFields).
[[gnu::always_inline]] inline void ApplyHeaderRecord(ProcBlock *b, const std::uint8_t *start,
                                                     const HeaderRecord &r) {
  WorkArea &w = b->work;
  InputBlock *in = w.input;
  // Row 0 and kNoPropertyRow, with one comparison.
  if (static_cast<std::uint8_t>(r.propertyRow - 1) >= kNoPropertyRow - 1) {
    CopyBuffered(w.propName, in, start + r.nameStart, r.nameLength);
    w.propName[r.nameLength] = '\0';
  }
  w.typeBits[0] = r.typeBits[0];
  w.typeBits[1] = r.typeBits[1];
  w.encoding = r.encoding;
  w.valueKind = r.valueKind;
  w.paramKind = r.paramKind;
  w.propertyRow = r.propertyRow;
  b->save.paramStart = r.paramStart;
  TakeBufferedTo(in, start + (r.valueStart - r.lineStart));
  b->save.parseState = kStateValue;
}

// The output pass: a recorded header, when all of it is buffered as it was
// in the index pass; its record, or null.
const HeaderRecord *TakeRecordedHeader(ProcBlock *b, const std::uint8_t *start, bool fieldsClear) {
  WorkArea &w = b->work;
  InputBlock *in = w.input;
  if (w.headers.count == 0) return nullptr;
  if (!fieldsClear && !PropertyFieldsClear(b)) return nullptr;
  const auto pos = static_cast<Position>(PositionInBuffer(in, start));
  const HeaderRecord *r = FindHeaderRecord(w.headers, pos);
  if (r == nullptr || r->valueStart - pos > BufferedEnd(in) - start) return nullptr;
  // The parameters of a 3.0 or 4.0 card are read by other rules than the
  // index pass may have cut them by, before it met VERSION.  Both tested at
  // once: whether a line has parameters follows no pattern a processor
  // learns.
  if ((r->paramStart != kNoPosition) & IsModernCard(b)) return nullptr;
  // The held byte given back, and the header taken from the cursor on: the
  // take counts from wherever the cursor stands.
  ReleaseHeldChar(b);
  ApplyHeaderRecord(b, start, *r);
  return r;
}

// A header without parameters, whose handlers would set its name and
// nothing else: its record is made from its bytes and taken at once.
void TakeParameterlessHeader(ProcBlock *b, Position lineStart, const SimpleHeader &h) {
  HeaderRecord r;
  SetParameterlessRecord(r, lineStart, h.length, h.nameStart, 0);
  ApplyHeaderRecord(b, b->work.input->cursor, r);
  b->save.tokenStart = PositionAfter(lineStart, h.nameStart);  // where the name's token began
}

// A header at a line start that the simple rules cut: taken from its record
// in the output pass (the record returned: the reader stands at its value,
// else null), else cut token by token through the handlers as the
// tokenizer would cut it (or, without parameters, its record made at
// once), and recorded in the index pass.  Any other header is left to the
// tokenizer.  fieldsClear: the fields are known to be as ResetProperty left
// them, which then need no check.
template <bool kIndexPass>
const HeaderRecord *TakeSimpleHeader(ProcBlock *b, bool fieldsClear) {
  if (CurrentState(b) != kStateName) return nullptr;
  const std::uint8_t *start = HeaderStartInBuffer(b);
  if (start == nullptr) return nullptr;
  if (!kIndexPass) {
    if (const HeaderRecord *r = TakeRecordedHeader(b, start, fieldsClear)) return r;
  }
  const SimpleHeader h = ScanSimpleHeader(start, b);
  if (h.length == 0) return nullptr;
  // The parameters of a 3.0 or 4.0 card, with their quoted values and
  // lists, are cut by the tokenizer's own rules.
  if (IsModernCard(b) && h.hasParameters) return nullptr;
  const bool fromClear = PropertyFieldsClear(b);
  ReleaseHeldChar(b);
  TakeBufferedTo(b->work.input, start);
  const auto lineStart = static_cast<Position>(TellInput(b->work.input));
  if (fromClear && !h.hasParameters) {
    TakeParameterlessHeader(b, lineStart, h);
  } else {
    CutSimpleHeader(h, TokenStep, b);
  }
  if (kIndexPass && fromClear) RecordHeader(b, lineStart, h.nameStart, h.nameLength);
  return nullptr;
}

// Clears the fields after a property whose header came from its record, as
// ResetProperty does.  The record left the TYPE flags clear, and in a 2.1
// card no renderer sets one (a modern card's data: URI has its media type
// set as one), so there they need no clearing.
void ClearRecordedFields(ProcBlock *b) {
  if (IsModernCard(b)) {
    ResetProperty(b);
  } else {
    ResetPropertyButFlags(b);
  }
}

// The output pass at the value of a header taken from its record r: the
// property rendered as the value's token and DispatchProperty would render
// it, without the token (the reader stands at the value, nothing held, so
// that the token would begin where the record says the value does), then
// the next line.
[[gnu::always_inline]] inline void RenderRecordedProperty(ProcBlock *b, const HeaderRecord &r) {
  WorkArea &w = b->work;
  b->save.tokenStart = r.valueStart;
  b->save.valueStart = r.valueStart;
  RenderProperty(RowOf(w.propertyRow != 0 ? w.propertyRow : FindPropertyRow(b)), b);
  ClearRecordedFields(b);
  b->save.parseState = kStateName;
}

// ---- The index pass over whole lines ------------------------------------------

// The index pass line after line of the buffered stretch, without tokens
// between the lines: each simple header is cut and recorded as
// TakeSimpleHeader cuts and records it, and the property is taken at once
// as DispatchProperty takes it.  A header without parameters sets no field
// at all: its name is all there is to it.  Stops after END, and at the
// start of the first line that needs the reader's care (a header not all
// buffered or not simple, a 3.0 or 4.0 card's parameters, AGENT, the end of
// the input), which the reader then takes as ever.
void IndexBufferedLines(ProcBlock *b) {
  InputBlock *in = b->work.input;
  // Each property taken leaves the state and the fields as they are here.
  if (CurrentState(b) != kStateName || !PropertyFieldsClear(b)) return;
  // The next line's start, when the last value's skip found its line's end
  // unfolded in the buffer (END, which ends the loop, is never skipped):
  // the line is then taken from there, with nothing held and given back,
  // and a line left to the reader gets its first byte held, as
  // SkipToLineEnd holds it.
  const std::uint8_t *next = nullptr;
  // Where the buffered stretch ends, which stays while the loop reads on
  // from the next line's start: only a value read or skipped by the
  // careful reader may refill the buffer.  The bytes up to p are then taken
  // with no loads.
  const std::uint8_t *end = nullptr;
  const auto take = [&](const std::uint8_t *p) {
    in->cursor = const_cast<std::uint8_t *>(p);
    in->bytesLeft = static_cast<std::int16_t>(end - p);
  };
  while (b->work.cardDone == 0) {
    const std::uint8_t *const start = next != nullptr ? next : HeaderStartInBuffer(b);
    if (start == nullptr) return;
    if (next == nullptr) end = BufferedEnd(in);
    const SimpleHeader h = ScanSimpleHeader(start, end, b);
    const bool simple = h.length != 0 && !(h.hasParameters && IsModernCard(b));
    const std::int32_t row =
        simple ? LineRowOf(start + h.nameStart, static_cast<std::size_t>(h.nameLength),
                           in->buffer + kInputBufferSize)
               : -1;
    if (row < 0) {
      if (next != nullptr) HoldLineStart(b, next);
      return;
    }
    HeaderTable &t = b->work.headers;
    // The position of the line's first byte in the buffer is its byte's
    // in the file (TellInput's once it is taken).
    const auto lineStart = static_cast<Position>(PositionInBuffer(in, start));
    if (next == nullptr) {
      ReleaseHeldChar(b);
      b->save.parseState = kStateName;
    }
    // A line after the last recorded one leaves the table as it is, but
    // where the positions pass 2 GiB and compare as less.
    DropStaleRecords(t, lineStart);
    const Position valueStart = PositionAfter(lineStart, h.length);
    if (h.hasParameters) {
      take(start);
      b->work.propertyRow = row;
      CutSimpleParameters(h, b);
      RecordCutHeader(b, lineStart, valueStart, h.nameStart, h.nameLength, row);
      // The cutter leaves the state at the value, which the property takes.
      b->save.parseState = kStateName;
    } else {
      if (t.count < kHeaderRecords) {
        SetParameterlessRecord(t.record[t.count++], lineStart, h.length, h.nameStart, row);
      }
      take(start + h.length);
    }
    // Where NextToken would find the value.
    b->save.tokenStart = valueStart;
    next = nullptr;
    if (h.hasParameters ? IndexLineProperty(row, true, b) : IndexLineProperty(row, false, b)) {
      next = UnfoldedLineEndHere(in, end);
      if (next == nullptr) SkipToLineEndSlow(b);
    }
  }
}

// One pass over the card: tokens to handlers until the card, the input or
// the host's patience ends.  True when the host asked for a stop.  Each
// pass is a routine of its own, called once a card, so that a profile
// shows what each costs.
template <bool kIndexPass>
[[gnu::noinline]] bool RunPass(ProcBlock *b) {
  char text[kTextSize];
  // A property taken at its value (DispatchProperty) leaves the fields clear
  // for the next line.
  bool fieldsClear = false;
  for (;;) {
    if constexpr (kIndexPass) {
      IndexBufferedLines(b);
      if (b->work.cardDone) break;
    }
    if (const HeaderRecord *r = TakeSimpleHeader<kIndexPass>(b, fieldsClear)) {
      RenderRecordedProperty(b, *r);
      fieldsClear = true;
    } else {
      const std::int16_t code = NextToken(text, kTextSize, b);
      if (code == kTokEndOfInput) break;
      fieldsClear = CurrentState(b) == kStateValue;
      TokenStep(code, text, b);
    }
    if (b->work.stopRequested) return true;
    if (b->work.cardDone) break;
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
  // The summary and the output pass read the card again from its start:
  // a card that fits the buffered stretch is then read from the file once.
  // With half a stretch or more still buffered after its start, a card most
  // often ends inside it (small cards): reading it again would cost a read
  // for every card instead of saving one.
  if (s.passCount == 0 && s.outputPass == 0 && w.input->bytesLeft < kInputBufferSize / 2)
    ReadInputFrom(w.input, CardStartPosition(b));
  while (s.passCount < 2) {
    if (s.outputPass == 0 ? RunPass<true>(b) : RunPass<false>(b)) return 0;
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
