// Value readers: plain, quoted-printable and structured values.
#pragma once

#include "block/block.h"

void EmitPlainValue(ProcBlock *b);
// Plain text to the end of its line as it is, every blank included.
void EmitPlainText(ProcBlock *b);
void EmitQpValue(ProcBlock *b);
void SkipValue(ProcBlock *b);
// How SkipValue passes a value of the encoding: a quoted-printable one by
// its escapes, whose "=" may take a line break, any other to its line's
// end with the folds unfolded (SkipToLineEnd).
constexpr bool SkipsToLineEnd(std::int32_t encoding) { return encoding != kEncQuotedPrintable; }
// Whether SkipValueNoted notes where its skip ended: for a base64 value read
// by the rules of a 2.1 card, whose end then depends on its bytes alone, in
// both passes.
inline bool NotesSkipEnd(const ProcBlock *b) {
  return b->work.encoding == kEncBase64 && !IsModernCard(b);
}
// SkipValue in the index pass, from the value's start: the end of a base64
// value of a 2.1 card is noted (see SkipNote).
void SkipValueNoted(ProcBlock *b);
// SkipValue in the output pass from within the first line of the value that
// began at valueStart: where the index pass noted its end, the input goes
// there at once, as the skip would have left it.
void SkipValueAgain(ProcBlock *b);
// After an "=": 0 with a byte handed back, 2 when the input ended inside it.
std::int16_t DecodeQpEscape(std::uint8_t *out, ProcBlock *b);
std::uint8_t HexDigitValue(std::uint8_t c);  // 0..15, or 255

// Whether plain text of that encoding has backslash escapes: in a 3.0 or
// 4.0 card, unless it is quoted-printable or base64.
inline bool HasEscapes(const ProcBlock *b, std::int32_t encoding) {
  return IsModernCard(b) && encoding != kEncQuotedPrintable && encoding != kEncBase64;
}

// A plain value of a modern card: as EmitPlainValue, with its escapes.
void EmitEscapedValue(ProcBlock *b);

// Emits a value the way its encoding code asks (quoted-printable or plain)
// and the card's version reads it.
inline void EmitValue(ProcBlock *b, std::int32_t encoding) {
  if (encoding == kEncQuotedPrintable) {
    EmitQpValue(b);
  } else if (HasEscapes(b, encoding)) {
    EmitEscapedValue(b);
  } else {
    EmitPlainValue(b);
  }
}

// Plain text with backslash escapes, read through NextChar: each call hands
// over a character, an escaped character (one that ends nothing: \, \;
// \\ \:), a line break (\n, \N) or the end of the line.  A backslash before
// any other character stays, with that character; one at the end of the
// line stays too, and the end comes next.
enum TextPiece : std::int16_t {
  kTextChar = 0,
  kTextEnd = 1,
  kTextLineBreak = 2,
  kTextEscaped = 3,
};
class EscapedText {
 public:
  explicit EscapedText(ProcBlock *b) : b_(b), leadBytes_(b->save.cardLeadBytes) {}
  TextPiece Next(std::uint8_t *out);
  // Nothing is kept back: the next piece comes straight from the input, so
  // a reader may take plain bytes from the buffer itself.  In a card of
  // double-byte characters every byte is looked at.
  bool Idle() const { return !heldPending_ && !endPending_ && leadBytes_ == kLeadNone; }

 private:
  bool IsLeadByte(std::uint8_t c) const;
  // A character handed over as it is: after a lead byte, the next byte
  // belongs to the same character.
  TextPiece Plain(std::uint8_t c) {
    trailPending_ = IsLeadByte(c);
    return kTextChar;
  }

  ProcBlock *b_;
  std::int32_t leadBytes_;
  std::uint8_t held_ = 0;  // the character after a backslash that stays
  bool heldPending_ = false;
  bool endPending_ = false;
  bool trailPending_ = false;
};

// Emits escaped text to the end of its line, every blank included; a line
// break makes the calls of a quoted-printable one.
void EmitEscapedRun(EscapedText *text, ProcBlock *b);
// A line end inside a value, and in the output pass the value column again.
void EmitValueLineBreak(ProcBlock *b);

// Structured values: components separated by ";".
void SplitComponents(ProcBlock *b, std::int32_t encoding);
std::int16_t ReadPlainComponent(int index, ProcBlock *b);  // 0 at ";", 1 at the end
std::int16_t ReadQpComponent(int index, ProcBlock *b);
// A plain component of a modern card: as ReadPlainComponent, with its
// escapes; an escaped ";" is a character, and \n a stored line feed.
std::int16_t ReadEscapedComponent(int index, ProcBlock *b);
// A structured value read component by component, as SplitComponents
// reads it.  Where its line lies whole in the buffered stretch, with
// nothing held, and ends there (plain: unfolded; quoted-printable: with no
// escape that takes the line break), the line is found once and each
// component read from it straight.
struct ValueComponents {
  ProcBlock *b;
  std::int32_t encoding;
  int read;                     // components read
  bool ended;                   // the value's end was read
  const std::uint8_t *lineEnd;  // the line's break, or null: the careful readers
  // Plain: the next line's first byte, held at the value's end.
  // Quoted-printable: the byte after the line break, which the reader takes.
  const std::uint8_t *nextLine;
  // Plain, on such a line: the ";" that ends each component but the last,
  // as many as the line holds up to kComponentCount, found in the one scan
  // that finds the line's break, so that each component is then a run
  // known at once; and whether the line holds a tab or a zero byte, which
  // a component shown to the host takes one at a time.
  const std::uint8_t *splits[kComponentCount];
  int splitCount;
  bool special;
};
ValueComponents StartValue(ProcBlock *b, std::int32_t encoding);
// The next component straight to the host, as EmitText would write it from
// its buffer, with leadTabs tabs before it when it shows anything: whether
// it did.  After the value's end every component is empty.
bool ShowNextComponent(ValueComponents &v, int leadTabs);
// The test of a value already read through is made here, at each caller.
inline bool ShowComponent(ValueComponents &v, int leadTabs) {
  if (v.ended || v.read >= kComponentCount) return false;
  return ShowNextComponent(v, leadTabs);
}
// The components left and the rest of the value read and dropped, through
// the value's end.
void FinishValue(ValueComponents &v);
// The component reader of plain text: with escapes in a modern card.
inline std::int16_t ReadTextComponent(int index, ProcBlock *b, std::int32_t encoding) {
  return HasEscapes(b, encoding) ? ReadEscapedComponent(index, b) : ReadPlainComponent(index, b);
}
