// Plain and quoted-printable values: copied or decoded to the output, or
// skipped.  Plain reading unfolds lines through NextChar; quoted-printable
// reading takes raw bytes and follows soft line breaks only.
#include <bit>
#include <cstring>

#include "input/byte_scan.h"
#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "values/qp_escape.h"
#include "values/values.h"

namespace {

// Bytes that a quoted-printable reader must look at: "=" (an escape or a
// soft line break) and those.
constexpr ByteClass kQpStops = kByteEquals | kQpTextEnds;

// Bytes that end a run of plain value text: line breaks, for NextChar to
// resolve, and the tab, which goes out as OutSpecial.
constexpr ByteClass kPlainStops = kByteLineBreak | kByteTab;

// The same for text with escapes: a backslash is looked at too.
constexpr ByteClass kEscapedStops = kPlainStops | kByteBackslash;

// In the output pass a value starts in the value column, two tabs in.
void ValueColumn(ProcBlock *b) {
  if (b->save.outputPass != 0) {
    OutSpecial(b, VW_SPECIAL_TAB);
    OutSpecial(b, VW_SPECIAL_TAB);
  }
}

// A line end inside a value: the next line begins in the value column too.
inline void ValueLineBreak(ProcBlock *b) {
  OutSpecial(b, VW_SPECIAL_LINE_END);
  ValueColumn(b);
}

// A soft line break at the "=" at p, "=" CR LF or "=" LF, with the next
// line's first byte, which QpEscape takes with it and hands back as decoded:
// how many bytes that is, or 0 when what follows before end is anything else
// (another break, an escape at the next line's start, the end) and so is
// left to QpEscape.
int BufferedSoftBreak(const std::uint8_t *p, const std::uint8_t *end) {
  int length = 0;
  if (end - p >= 3 && p[1] == '\r' && p[2] == '\n') length = 3;
  if (end - p >= 2 && p[1] == '\n') length = 2;
  if (length == 0 || end - p <= length || p[length] == '=' || p[length] == kEofByte) return 0;
  return length + 1;
}

// Emits the buffered bytes of plain text up to the first one the reader
// must look at itself, straight from the input buffer, one OutChar each.
// Nothing may be held back.  Inline in the readers' loops, which keep the
// sink for the whole value.
template <ByteClass kStops = kPlainStops>
inline void EmitBufferedRun(const CharSink &sink, ProcBlock *b) {
  if (b->save.pushbackPending == 1) return;
  ScanBuffered<kStops>(b->work.input, [&](std::uint8_t c) { sink.PutNonTab(c); });
}

// What the fast scans make of the "=" at e, buffered up to end: how many
// bytes it takes, 0 when it is left to the careful reader, and the byte it
// hands over, none (-1) for an escape whose second digit is 0xFF, which the
// careful reader drops too.  An escape whose three bytes are buffered and
// that begins no soft line break is decoded; a soft line break hands over
// its next line's first byte, as QpEscape does.
struct BufferedEscape {
  int length;
  int byte;
};
inline BufferedEscape ReadBufferedEscape(const std::uint8_t *e, const std::uint8_t *end) {
  if (IsBufferedPlainEscape(e, end)) return {3, PlainEscapeByte(e)};
  const int softBreak = BufferedSoftBreak(e, end);
  return {softBreak, softBreak == 0 ? -1 : e[softBreak - 1]};
}

// The fast path of both quoted-printable readers: passes the buffered input
// that needs no care.  Bytes without a class in kStops go to take(byte) as
// they are, the escapes to escape(byte) as ReadBufferedEscape reads them.
// Whatever is left needs the careful reader.
template <ByteClass kStops, typename Take, typename Escape>
void ScanBufferedQp(InputBlock *in, Take take, Escape escape) {
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (p < end) {
    const std::uint8_t *const stop = FindBuffered<kStops>(in, p, end);
    TakeEach(p, std::size_t{0}, static_cast<std::size_t>(stop - p), take);
    p = stop;
    if (p == end || *p != '=') break;
    const BufferedEscape escaped = ReadBufferedEscape(p, end);
    if (escaped.length == 0) break;
    if (escaped.byte >= 0) escape(static_cast<std::uint8_t>(escaped.byte));
    p += escaped.length;
  }
  TakeBufferedTo(in, p);
}

// ReadBufferedEscape for the "=" at p[i] of a block of sixteen bytes whose
// stops (line breaks and 0xFF among them) are known: an escape whose two
// digits lie in the block and are no stops is plain, with nothing more to
// look at.
inline BufferedEscape ReadBlockEscape(const std::uint8_t *p, unsigned i, unsigned stops,
                                      const std::uint8_t *end) {
  if (i < 14 && (stops >> (i + 1) & 3u) == 0) return {3, QpEscapeByte(p[i + 1], p[i + 2])};
  return ReadBufferedEscape(p + i, end);
}

// ScanBufferedQp over whole blocks of sixteen buffered bytes, where the
// processor can: the "=" and stops of a block are found at once and then
// followed by their bits, so that an escape every few bytes costs no new
// search.  True when it stopped at what the careful reader must take, false
// when fewer than sixteen bytes are left (for ScanBufferedQp).
template <ByteClass kStops, typename Take, typename Escape>
bool ScanBufferedQpBlocks(InputBlock *in, Take take, Escape escape) {
#if defined(VCF_SCAN_SSE2)
  constexpr ByteClass kEnds = kStops & ~kByteEquals;
  static_assert((kEnds & kQpStops) == (kQpStops & ~kByteEquals),
                "a block's stops hold CR, LF, 0xFF");
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (end - p >= 16) {
    const unsigned equals = BlockMarks<kByteEquals>(p);
    const unsigned stops = BlockMarks<kEnds>(p);
    unsigned from = 0;  // the first byte of the block not yet passed
    for (;;) {
      const unsigned ahead = (equals | stops) & (0xFFFFu << from);
      const unsigned i = ahead == 0 ? 16u : static_cast<unsigned>(std::countr_zero(ahead));
      TakeEach(p, from, i, take);
      from = i;
      if (i == 16) break;
      const BufferedEscape escaped =
          (stops >> i & 1u) != 0 ? BufferedEscape{0, -1} : ReadBlockEscape(p, i, stops, end);
      if (escaped.length == 0) {
        TakeBufferedTo(in, p + i);
        return true;
      }
      if (escaped.byte >= 0) escape(static_cast<std::uint8_t>(escaped.byte));
      from = i + static_cast<unsigned>(escaped.length);
      if (from >= 16) break;
    }
    p += from;
  }
  TakeBufferedTo(in, p);
#else
  (void)in;
  (void)take;
  (void)escape;
#endif
  return false;
}

// A decoded byte of a quoted-printable value to the host: a carriage return
// vanishes, a line feed ends the line and goes on in the value column.
void EmitDecodedByte(std::uint8_t c, const CharSink &sink, ProcBlock *b) {
  static_assert('\t' < '\r' && '\n' < '\r', "the bytes with rules of their own lie low");
  if (c > '\r') {
    sink.PutNonTab(c);
    return;
  }
  if (c == '\r') return;
  if (c == '\n') {
    ValueLineBreak(b);
    return;
  }
  sink.Put(c, b);
}

#if defined(VCF_SCAN_SSE2)
// Each byte's value as a hex digit, as QpEscapeByte reads it (15 for a byte
// that is no digit), a vector at once.
inline __m128i HexValues(__m128i v) {
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // 10..15 for "a".."f" in either case, at least 16 for any other byte.
  const __m128i letterValue = _mm_adds_epu8(letter, _mm_set1_epi8(10));
  const __m128i other = _mm_min_epu8(letterValue, _mm_set1_epi8(15));
  return _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_andnot_si128(isDigit, other));
}

// The quoted-printable walk reads 32 bytes a round, two vectors: the work
// on their marks, which is most of a round's, is then shared by twice the
// bytes.
constexpr unsigned kQpRound = 32;

// What a round of quoted-printable text comes to, decoded with no branch on
// the text: the bytes it takes from the input, before the first that needs
// a look (a stop, an "=" whose escape or soft line break reaches past the
// round, or one for the careful reader); which of them go out (`kept`: an
// escape's digits and a soft line break do not); and whether that first
// one is for the careful reader (then it lies within the round).
struct QpRound {
  unsigned taken;
  std::uint32_t kept;
  bool stopped;
};

// The bytes of the two vectors of a round that equal c, as mask bits.
inline std::uint32_t LanesOf(__m128i low, __m128i high, char c) {
  const __m128i cs = _mm_set1_epi8(c);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cs))) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cs))) << 16;
}

// The controls up to CR (a tab and the line breaks among them) and 0xFF of
// a vector: the bytes that one more makes 0x00..0x0E.
inline std::uint32_t ControlLanes(__m128i v) {
  const __m128i next = _mm_add_epi8(v, _mm_set1_epi8(1));
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(next, _mm_set1_epi8(0x0E)), next)));
}

// A vector of decoded text: at each "=", the byte of the hex digits after
// it (in digits1 and digits2, the hex values of the bytes one and two on),
// and every other byte as it is.
inline __m128i DecodedLanes(__m128i v, __m128i digits1, __m128i digits2) {
  const __m128i equals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
  const __m128i decoded = _mm_or_si128(_mm_slli_epi16(digits1, 4), digits2);
  return _mm_or_si128(_mm_and_si128(equals, decoded), _mm_andnot_si128(equals, v));
}

// Decodes the round at p into out, which has room for 32 bytes, in place:
// an escape's byte where its "=" was.  An escape is decoded here when its
// two digits lie in the round and are no stops, no "=" and (the first) no
// "0": it then stands for a byte above 0x0F, which needs none of the rules
// of the low bytes.  A soft line break "=" CR LF is passed when the next
// line's first byte lies in the round and is neither a stop nor "=": it
// then goes out as it is, as QpEscape hands it over.  Every other "=", and
// every control and 0xFF, is a stop; the careful reader takes the first.
inline QpRound DecodeQpRound(const std::uint8_t *p, std::uint8_t *out) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  const std::uint32_t equals = LanesOf(low, high, '=');
  const std::uint32_t ends = ControlLanes(low) | ControlLanes(high) << 16;
  const std::uint32_t cr = LanesOf(low, high, '\r');
  const std::uint32_t softBreaks =
      equals & cr >> 1 & LanesOf(low, high, '\n') >> 2 & ~((equals | ends) >> 3) & 0x1FFFFFFFu;
  const std::uint32_t escapes = equals & ~softBreaks;
  const std::uint32_t careful =
      (ends & ~(softBreaks << 1 | softBreaks << 2)) |
      (escapes & ((equals | ends | LanesOf(low, high, '0')) >> 1 | (equals | ends) >> 2));
  // An escape at 30 or 31, or an "=" at 29 before a carriage return, is
  // left to the next round, which begins with it.
  const std::uint32_t later = (equals & 0xC0000000u) | (equals & cr >> 1 & 0x20000000u);
  const auto taken = static_cast<unsigned>(
      std::countr_zero(std::uint64_t{careful | later} | std::uint64_t{1} << 32));
  const __m128i hexLow = HexValues(low);
  const __m128i hexHigh = HexValues(high);
  _mm_storeu_si128(
      reinterpret_cast<__m128i *>(out),
      DecodedLanes(low, _mm_or_si128(_mm_srli_si128(hexLow, 1), _mm_slli_si128(hexHigh, 15)),
                   _mm_or_si128(_mm_srli_si128(hexLow, 2), _mm_slli_si128(hexHigh, 14))));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16),
                   DecodedLanes(high, _mm_srli_si128(hexHigh, 1), _mm_srli_si128(hexHigh, 2)));
  const std::uint32_t dropped = escapes << 1 | escapes << 2 | softBreaks * 7u;
  const auto before = static_cast<std::uint32_t>((std::uint64_t{1} << taken) - 1u);
  return {taken, ~dropped & before, (std::uint64_t{careful} >> taken & 1u) != 0};
}

// The bytes of a run that go out, as bits a byte of the run, from a word
// of them on: kRunBytes / 64 words and one more for what a round at the
// end spills over.
template <unsigned kRunBytes>
struct KeptBits {
  std::uint64_t word[kRunBytes / 64 + 1];
  // The bits of a round's bytes at `at` in the run, into zero bits.
  void Add(unsigned at, std::uint32_t bits) {
    const unsigned shift = at % 64;
    word[at / 64] |= std::uint64_t{bits} << shift;
    word[at / 64 + 1] |= std::uint64_t{bits} >> 1 >> (63 - shift);
  }
};

// "=0D=0A", the encoded line break that quoted-printable text is full of:
// the carriage return vanishes and the line feed ends the line.
inline bool IsEncodedLineBreak(const std::uint8_t *p, const std::uint8_t *end) {
  return end - p >= 6 && std::memcmp(p, "=0D=0A", 6) == 0;
}

// The fast path of EmitQpValue: the buffered text decoded a round at a
// time, in place, into a run that goes to the host when the text needs a
// look, its bytes that go out found by their bits, so that the branches
// that depend on the text are a few a run, not a few an escape.  Soft line
// breaks are passed inside the run; an encoded line break ends it and goes
// out at once.  True when it stopped at what the careful reader must take,
// false when less than a round is left (for ScanBufferedQp).
bool EmitBufferedQpRuns(const CharSink &host, ProcBlock *b) {
  constexpr unsigned kRun = 256;
  InputBlock *in = b->work.input;
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  alignas(16) std::uint8_t run[kRun + kQpRound];
  const CharSink sink = host;  // kept in registers across the calls
  for (;;) {
    KeptBits<kRun> kept{};
    unsigned n = 0;
    bool stopped = false;
    while (end - p >= std::ptrdiff_t{kQpRound} && n <= kRun - kQpRound) {
      const QpRound round = DecodeQpRound(p, run + n);
      kept.Add(n, round.kept);
      n += round.taken;
      p += round.taken;
      if (round.stopped) {
        stopped = true;
        break;
      }
    }
    for (unsigned w = 0; w * 64 < n; ++w) {
      const std::uint8_t *const bytes = run + std::size_t{w} * 64;
      // Unrolled: the branch back is then taken once in four calls.
#pragma GCC unroll 4
      for (std::uint64_t bits = kept.word[w]; bits != 0; bits &= bits - 1) {
        sink.PutNonTab(bytes[std::countr_zero(bits)]);
      }
    }
    if (stopped && IsEncodedLineBreak(p, end)) {
      ValueLineBreak(b);
      p += 6;
      continue;
    }
    if (stopped || end - p < std::ptrdiff_t{kQpRound}) {
      TakeBufferedTo(in, p);
      return stopped;
    }
  }
}
#endif

// A byte read for an escape; the end of the input reads as 0xFF.  The
// echo, when given, keeps the bytes that are neither line breaks nor 0xFF,
// for a caller that prints the escape as written.
std::uint8_t EscapeByte(InputBlock *in, QpEcho *echo, bool *ended) {
  const int raw = ReadChar(in);
  *ended = raw == kEndOfInput;
  const auto c = static_cast<std::uint8_t>(raw);
  if (echo != nullptr && !IsLineBreak(c) && c != kEofByte && echo->count < 4) {
    echo->bytes[echo->count++] = c;
  }
  return c;
}

}  // namespace

std::uint8_t HexDigitValue(std::uint8_t c) {
  return HasClass(c, kByteHexDigit) ? HexNibble(c) : 255;
}

std::int16_t QpEscape(std::uint8_t *out, ProcBlock *b, QpEcho *echo) {
  InputBlock *in = b->work.input;
  bool ended = false;
  std::uint8_t c = EscapeByte(in, echo, &ended);
  if (c == kEofByte) return kQpInputEnded;
  if (IsLineBreak(c)) {
    // A soft line break: "=" and the line break (CR LF, a run of CRs and an
    // LF, LF alone or CRs alone) vanish.
    if (echo != nullptr) echo->softBreak = true;
    if (c == '\r') {
      while (c == '\r') c = EscapeByte(in, echo, &ended);
      if (c == kEofByte) {
        // Only the real end of the input ends the document; a byte 0xFF in
        // the file merely ends the escape.
        if (ended) b->work.atEof = 1;
        return kQpInputEnded;
      }
    }
    if (c == '\n') {
      c = EscapeByte(in, echo, &ended);
      if (c == kEofByte) return kQpInputEnded;
    }
    if (c != '=') {
      *out = c;  // the next line's first character, decoded by the caller
      return 0;
    }
    c = EscapeByte(in, echo, &ended);  // the next line begins with an escape
    if (c == kEofByte) return kQpInputEnded;
  }
  const std::uint8_t second = EscapeByte(in, echo, &ended);
  if (second == kEofByte) return kQpInputEnded;
  *out = QpEscapeByte(c, second);
  return 0;
}

std::int16_t DecodeQpEscape(std::uint8_t *out, ProcBlock *b) { return QpEscape(out, b, nullptr); }

namespace {

// Plain text through its line's end, as NextChar hands it over: the
// buffered runs straight from the buffer, and what ends them (a tab, a fold,
// the end of the stretch) a character at a time.  A line that ends in the
// buffered stretch is taken there, with no character read for it.
inline void EmitPlainRest(const CharSink &sink, ProcBlock *b) {
  std::uint8_t c = 0;
  for (;;) {
    EmitBufferedRun(sink, b);
    if (TakeBufferedLineEnd(b)) return;
    if (NextChar(&c, b)) return;
    sink.Put(c, b);
  }
}

// Whether the next character is buffered, nothing held, and neither a blank
// nor a line break: a value then begins at once.
inline bool TextAtCursor(const ProcBlock *b) {
  const InputBlock *in = b->work.input;
  return b->save.pushbackPending != 1 && in->bytesLeft > 0 && !IsBlankOrBreak(*in->cursor);
}

}  // namespace

void EmitPlainValue(ProcBlock *b) {
  ValueColumn(b);
  const CharSink sink(b);
  if (!TextAtCursor(b)) {
    std::uint8_t c = 0;
    if (NextChar(&c, b)) return;
    while (IsBlank(c)) {
      if (NextChar(&c, b)) return;  // leading blanks, and a fold, are dropped
    }
    sink.PutNonTab(c);
  }
  EmitPlainRest(sink, b);
}

void EmitPlainText(ProcBlock *b) { EmitPlainRest(CharSink(b), b); }

bool EscapedText::IsLeadByte(std::uint8_t c) const {
  if (leadBytes_ == kLeadShiftJis) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  if (leadBytes_ == kLeadDoubleByte) return c >= 0x81 && c <= 0xFE;
  return false;
}

TextPiece EscapedText::Next(std::uint8_t *out) {
  if (endPending_) return kTextEnd;
  if (heldPending_) {
    heldPending_ = false;
    *out = held_;
    return Plain(held_);
  }
  if (NextChar(out, b_)) return kTextEnd;
  if (trailPending_) {
    trailPending_ = false;  // the second byte of a character: no escape
    return kTextChar;
  }
  if (*out != '\\') return Plain(*out);
  std::uint8_t next = 0;
  if (NextChar(&next, b_)) {
    endPending_ = true;
    return kTextChar;
  }
  switch (next) {
    case 'n':
    case 'N':
      return kTextLineBreak;
    case ',':
    case ';':
    case '\\':
    case ':':
      *out = next;
      return kTextEscaped;
    default:
      held_ = next;
      heldPending_ = true;
      return kTextChar;
  }
}

void EmitValueLineBreak(ProcBlock *b) { ValueLineBreak(b); }

namespace {

void EmitPiece(TextPiece piece, std::uint8_t c, ProcBlock *b) {
  if (piece == kTextLineBreak) {
    EmitValueLineBreak(b);
  } else {
    EmitChar(c, b);
  }
}

}  // namespace

void EmitEscapedRun(EscapedText *text, ProcBlock *b) {
  const CharSink sink(b);
  std::uint8_t c = 0;
  for (TextPiece piece = text->Next(&c); piece != kTextEnd; piece = text->Next(&c)) {
    EmitPiece(piece, c, b);
    if (text->Idle()) EmitBufferedRun<kEscapedStops>(sink, b);
  }
}

void EmitEscapedValue(ProcBlock *b) {
  ValueColumn(b);
  EscapedText text(b);
  std::uint8_t c = 0;
  TextPiece piece = text.Next(&c);
  while (piece == kTextChar && IsBlank(c)) piece = text.Next(&c);
  if (piece == kTextEnd) return;
  EmitPiece(piece, c, b);
  EmitEscapedRun(&text, b);
}

void EmitQpValue(ProcBlock *b) {
  ValueColumn(b);
  InputBlock *in = b->work.input;
  const CharSink sink(b);
  const auto asItIs = [&](std::uint8_t c) { sink.PutNonTab(c); };
  const auto decoded = [&](std::uint8_t c) { EmitDecodedByte(c, sink, b); };
  while (b->work.atEof != 1) {
#if defined(VCF_SCAN_SSE2)
    if (!EmitBufferedQpRuns(sink, b)) ScanBufferedQp<kQpStops | kByteTab>(in, asItIs, decoded);
#else
    ScanBufferedQp<kQpStops | kByteTab>(in, asItIs, decoded);
#endif
    const auto c = static_cast<std::uint8_t>(ReadChar(in));
    if (HasClass(c, kQpTextEnds)) return;
    if (c != '=') {
      sink.Put(c, b);
      continue;
    }
    std::uint8_t escaped = 0;
    if (DecodeQpEscape(&escaped, b) == 0) EmitDecodedByte(escaped, sink, b);
  }
}

namespace {

// Where the skip of a quoted-printable value stands after the soft line
// break whose line break begins at q, as QpEscape reads it: the carriage
// returns, a line feed and the next line's first byte, or the escape that
// this begins, are passed; null when a byte of it is not buffered or 0xFF,
// which the careful reader takes.
const std::uint8_t *PastSoftBreak(const std::uint8_t *q, const std::uint8_t *end) {
  while (q < end && *q == '\r') ++q;
  if (q < end && *q == '\n') ++q;
  const int taken = q < end && *q == '=' ? 3 : 1;
  if (end - q < taken) return nullptr;
  for (int i = 0; i < taken; ++i) {
    if (q[i] == kEofByte) return nullptr;
  }
  return q + taken;
}

// Passes the buffered lines of a quoted-printable value a line at a time:
// from a byte where no escape is open, the first line break or 0xFF is
// found, and the few bytes before it tell what it is.  With no "=" among
// the two, no escape takes it, and it ends the value; a "=" just before it,
// with none of the two before that "=", begins an escape (an escape takes
// the two bytes after its "="), which makes it a soft line break.  True at
// the value's end, taken as ReadChar takes it; false where anything else
// (an escape that takes the line break, the end of the buffered stretch)
// is left for the careful reader, at the last byte with no escape open.
bool SkipBufferedQpLines(InputBlock *in) {
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  for (;;) {
    // Two blocks a round: a line of quoted-printable text (76 bytes at most)
    // is then searched in two or three rounds, and its end mispredicted less.
    const std::uint8_t *const q = FindBuffered<kQpTextEnds, 2>(in, p, end);
    if (q == end) break;
    const auto before = [&](int i) { return q - p >= i && q[-i] == '='; };
    if (!before(1) && !before(2)) {
      TakeBufferedTo(in, q + 1);
      return true;
    }
    const std::uint8_t *const next =
        before(1) && !before(2) && !before(3) && *q != kEofByte ? PastSoftBreak(q, end) : nullptr;
    if (next == nullptr) break;
    p = next;
  }
  TakeBufferedTo(in, p);
  return false;
}

}  // namespace

void SkipValueAs(ProcBlock *b, std::int32_t encoding) {
  if (!SkipsToLineEnd(encoding)) {
    InputBlock *in = b->work.input;
    const auto pass = [](std::uint8_t) {};
    for (;;) {
      if (SkipBufferedQpLines(in)) return;
      if (!ScanBufferedQpBlocks<kQpStops>(in, pass, pass)) ScanBufferedQp<kQpStops>(in, pass, pass);
      const auto c = static_cast<std::uint8_t>(ReadChar(in));
      if (EndsQpText(c)) return;
      std::uint8_t decoded = 0;
      if (c == '=') DecodeQpEscape(&decoded, b);
    }
  }
  SkipToLineEnd(b);
}

void SkipValue(ProcBlock *b) { SkipValueAs(b, b->work.encoding); }

namespace {

const SkipNote *FindSkipNote(const SkipNotes &n, Position valueStart) {
  const int count = n.count >= 0 && n.count <= kSkipNotes ? n.count : 0;
  for (int i = 0; i < count; ++i) {
    if (n.note[i].valueStart == valueStart) return &n.note[i];
  }
  return nullptr;
}

}  // namespace

void SkipValueNoted(ProcBlock *b) {
  const Position from = b->save.valueStart;
  SkipValue(b);
  // A skip that ended at the end of the input holds nothing: not noted.
  if (!NotesSkipEnd(b) || from == kNoPosition || b->save.pushbackPending != 1) return;
  SkipNotes &n = b->work.skips;
  if (FindSkipNote(n, from) != nullptr) return;
  // The notes of the card being read are the ones the output pass asks for.
  if (n.count < 0 || n.count >= kSkipNotes) n.count = 0;
  n.note[n.count++] = {from, static_cast<Position>(TellInput(b->work.input))};
}

void SkipValueAgain(ProcBlock *b) {
  InputBlock *in = b->work.input;
  const SkipNote *note =
      NotesSkipEnd(b) ? FindSkipNote(b->work.skips, b->save.valueStart) : nullptr;
  const auto here = static_cast<Position>(NextCharPosition(b));
  if (note != nullptr && note->after > here && note->after - 1 >= b->save.valueStart) {
    b->save.pushbackPending = 0;
    if (SeekInput(in, static_cast<std::uint32_t>(note->after - 1)) == 0) {
      const int c = ReadChar(in);
      if (c != kEndOfInput) {
        b->save.pushbackChar = static_cast<std::uint8_t>(c);
        b->save.pushbackPending = 1;
        return;
      }
    }
    SeekInput(in, static_cast<std::uint32_t>(here));  // read as ever
  }
  SkipValue(b);
}
