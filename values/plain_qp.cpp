// Plain and quoted-printable values: copied or decoded to the output, or
// skipped.  Plain reading unfolds lines through NextChar; quoted-printable
// reading takes raw bytes and follows soft line breaks only.
#include <array>

#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "values/qp_escape.h"
#include "values/values.h"

namespace {

// Hex digit values by byte; 255 for a byte that is no hex digit.
constexpr std::array<std::uint8_t, 256> kHexDigit = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = 255;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}();

// Bytes that a quoted-printable reader must look at: "=" (an escape or a
// soft line break), carriage return and line feed (the end of the value) and
// 0xFF (the end of the input).
constexpr std::array<bool, 256> kQpStopsSkip = [] {
  std::array<bool, 256> t{};
  t['='] = t['\r'] = t['\n'] = t[kEofByte] = true;
  return t;
}();

// Bytes that end a stretch of quoted-printable text handed over as it is:
// those above, and the tab, which goes out as OutSpecial.
constexpr std::array<bool, 256> kQpStopsEmit = [] {
  std::array<bool, 256> t = kQpStopsSkip;
  t['\t'] = true;
  return t;
}();

// Bytes that end a run of plain value text: line breaks, for NextChar to
// resolve, and the tab, which goes out as OutSpecial.
constexpr std::array<bool, 256> kPlainStops = [] {
  std::array<bool, 256> t{};
  t['\r'] = t['\n'] = t['\t'] = true;
  return t;
}();

// Emits the buffered bytes of plain text up to the first one the reader
// must look at itself, straight from the input buffer, one OutChar each.
// Nothing may be held back.
void EmitBufferedRun(ProcBlock *b) {
  if (b->save.pushbackPending == 1) return;
  InputBlock *in = b->work.input;
  const CharSink sink(b);
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (p < end && !kPlainStops[*p]) sink.PutNonTab(*p++);
  TakeBufferedTo(in, p);
}

// In the output pass a value starts in the value column, two tabs in.
void ValueColumn(ProcBlock *b) {
  if (b->save.outputPass != 0) {
    OutSpecial(b, VW_SPECIAL_TAB);
    OutSpecial(b, VW_SPECIAL_TAB);
  }
}

// The first byte after "=" of an escape that is two bytes long whatever
// follows: no line break (a soft line break) and no 0xFF (the end).
inline bool BeginsPlainEscape(std::uint8_t c) { return !IsLineBreak(c) && c != kEofByte; }

// Passes the rest of the buffered input that needs no care: bytes the
// reader takes as they are, and escapes whose two bytes are both buffered,
// begin no soft line break and end nothing.  Each is handed to the host as
// EmitQpValue hands it; whatever is left needs the careful reader.
void EmitBufferedQp(ProcBlock *b) {
  InputBlock *in = b->work.input;
  const CharSink sink(b);
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (p < end) {
    std::uint8_t c = *p;
    if (!kQpStopsEmit[c]) {
      ++p;
      sink.PutNonTab(c);
      continue;
    }
    if (c != '=' || end - p < 3 || !BeginsPlainEscape(p[1]) || p[2] == kEofByte) break;
    c = static_cast<std::uint8_t>((kHexDigit[p[1]] << 4) | (kHexDigit[p[2]] & 0x0F));
    p += 3;
    if (c == '\r') continue;
    if (c == '\n') {
      OutSpecial(b, VW_SPECIAL_LINE_END);
      ValueColumn(b);
      continue;
    }
    sink.Put(c, b);
  }
  TakeBufferedTo(in, p);
}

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

std::uint8_t HexDigitValue(std::uint8_t c) { return kHexDigit[c]; }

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
  *out = static_cast<std::uint8_t>((HexDigitValue(c) << 4) | (HexDigitValue(second) & 0x0F));
  return 0;
}

std::int16_t DecodeQpEscape(std::uint8_t *out, ProcBlock *b) { return QpEscape(out, b, nullptr); }

void EmitPlainValue(ProcBlock *b) {
  ValueColumn(b);
  std::uint8_t c = 0;
  if (NextChar(&c, b)) return;
  while (IsBlank(c)) {
    if (NextChar(&c, b)) return;  // leading blanks, and a fold, are dropped
  }
  do {
    EmitChar(c, b);
    EmitBufferedRun(b);
  } while (!NextChar(&c, b));
}

void EmitQpValue(ProcBlock *b) {
  ValueColumn(b);
  InputBlock *in = b->work.input;
  while (b->work.atEof != 1) {
    EmitBufferedQp(b);
    const auto c = static_cast<std::uint8_t>(ReadChar(in));
    if (IsLineBreak(c) || c == kEofByte) return;
    if (c != '=') {
      EmitChar(c, b);
      continue;
    }
    std::uint8_t decoded = 0;
    if (DecodeQpEscape(&decoded, b) != 0) continue;
    if (decoded == '\r') continue;
    if (decoded == '\n') {
      OutSpecial(b, VW_SPECIAL_LINE_END);
      ValueColumn(b);
      continue;
    }
    EmitChar(decoded, b);
  }
}

void SkipValueAs(ProcBlock *b, std::int32_t encoding) {
  if (encoding == kEncQuotedPrintable) {
    InputBlock *in = b->work.input;
    for (;;) {
      // Buffered bytes that neither begin an escape nor can end the value
      // are passed over in one stretch.
      // So are escapes that are two bytes long whatever follows.
      const std::uint8_t *p = in->cursor;
      const std::uint8_t *const end = BufferedEnd(in);
      while (p < end) {
        if (!kQpStopsSkip[*p]) {
          ++p;
        } else if (*p == '=' && end - p >= 3 && BeginsPlainEscape(p[1])) {
          p += 3;
        } else {
          break;
        }
      }
      TakeBufferedTo(in, p);
      const auto c = static_cast<std::uint8_t>(ReadChar(in));
      if (IsLineBreak(c) || c == kEofByte) return;
      std::uint8_t decoded = 0;
      if (c == '=') DecodeQpEscape(&decoded, b);
    }
  }
  SkipToLineEnd(b);
}

void SkipValue(ProcBlock *b) { SkipValueAs(b, b->work.encoding); }

void EmitValue(ProcBlock *b, std::int32_t encoding) {
  if (encoding == kEncQuotedPrintable) {
    EmitQpValue(b);
  } else {
    EmitPlainValue(b);
  }
}
