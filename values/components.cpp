// Structured values: up to seven components separated by ";", each kept
// to 255 characters in the block's component buffers.
#include <cstring>

#include "input/input_stream.h"
#include "values/qp_escape.h"
#include "values/values.h"

namespace {

constexpr int kComponentMax = kTextSize - 1;

// Bytes that end a run of plain component text: ";" (the next component)
// and line breaks (for NextChar to resolve).
constexpr ByteClass kComponentStops = kByteSemicolon | kByteLineBreak;

// The same for a component with escapes: a backslash is looked at too.
constexpr ByteClass kEscapedComponentStops = kComponentStops | kByteBackslash;

// The end of a quoted-printable component at 0xFF: only the real end of the
// input ends the document.
std::int16_t EndAtByteFF(ProcBlock *b, int raw) {
  if (raw == kEndOfInput) b->work.atEof = 1;
  return 1;
}

// Skips the rest of an overlong quoted-printable component; escapes are
// consumed and end nothing.
std::int16_t SkipQpComponentRest(ProcBlock *b) {
  InputBlock *in = b->work.input;
  for (;;) {
    const int raw = ReadChar(in);
    const auto c = static_cast<std::uint8_t>(raw);
    if (c == ';') return 0;
    if (IsLineBreak(c)) return 1;
    if (c == kEofByte) return EndAtByteFF(b, raw);
    std::uint8_t dropped = 0;
    if (c == '=') DecodeQpEscape(&dropped, b);
  }
}

// Copies the buffered bytes of a plain component up to the next ";" or line
// break straight from the input buffer; what ends the run is left for
// NextChar, which resolves line breaks and refills.  Nothing may be held.
template <ByteClass kStops = kComponentStops>
int TakeComponentBytes(ProcBlock *b, char *dest, int length) {
  if (b->save.pushbackPending == 1) return length;
  // Not ScanBuffered: the run is copied whole, as much of it as fits.
  InputBlock *in = b->work.input;
  const std::uint8_t *const p = in->cursor;
  const std::uint8_t *const stop = FindBuffered<kStops>(in, p, BufferedEnd(in));
  const auto run = static_cast<int>(stop - p);
  const int taken = run < kComponentMax - length ? run : kComponentMax - length;  // untrusted size
  if (taken > 0) std::memcpy(dest + length, p, static_cast<std::size_t>(taken));
  TakeBufferedTo(in, stop);
  return length + (taken > 0 ? taken : 0);
}

// Bytes that a quoted-printable component's reader must look at: ";" (the
// next component), line breaks, 0xFF and "=".
constexpr ByteClass kQpComponentStops = kByteSemicolon | kByteLineBreak | kByteEnd | kByteEquals;

// Copies the buffered bytes of a quoted-printable component that need no
// care, a byte at a time (components are short: a vector search costs more
// than it finds): bytes that end nothing, and the escapes that
// IsBufferedPlainEscape tells, decoded as QpEscape decodes them (a decoded
// CR is not kept).  What
// ends the run is left for the careful reader.
int TakeQpComponentBytes(InputBlock *in, char *dest, int length) {
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (length < kComponentMax && p < end) {  // untrusted size
    const std::uint8_t c = *p;
    if (!HasClass(c, kQpComponentStops)) {
      dest[length++] = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c != '=' || !IsBufferedPlainEscape(p, end)) break;
    const int decoded = PlainEscapeByte(p);
    if (decoded >= 0 && decoded != '\r') dest[length++] = static_cast<char>(decoded);
    p += 3;
  }
  TakeBufferedTo(in, p);
  return length;
}

}  // namespace

std::int16_t ReadEscapedComponent(int index, ProcBlock *b) {
  char *dest = b->work.components[index];
  dest[0] = '\0';
  EscapedText text(b);
  std::uint8_t c = 0;
  TextPiece piece = text.Next(&c);
  while (piece == kTextChar && IsBlank(c)) piece = text.Next(&c);  // leading blanks are dropped
  int length = 0;
  for (;;) {
    if (piece == kTextEnd || (piece == kTextChar && c == ';')) break;
    if (length < kComponentMax) {  // untrusted size
      dest[length++] = static_cast<char>(piece == kTextLineBreak ? '\n' : c);
    }
    if (text.Idle()) length = TakeComponentBytes<kEscapedComponentStops>(b, dest, length);
    piece = text.Next(&c);
  }
  dest[length] = '\0';
  return piece == kTextEnd ? 1 : 0;
}

std::int16_t ReadPlainComponent(int index, ProcBlock *b) {
  char *dest = b->work.components[index];
  dest[0] = '\0';
  std::uint8_t c = 0;
  std::int16_t eol = NextChar(&c, b);
  if (!eol && c == ';') return 0;
  while (!eol && IsBlank(c)) {  // leading blanks are dropped
    eol = NextChar(&c, b);
    if (!eol && c == ';') return 0;
  }
  if (eol) return 1;
  int length = 0;
  for (;;) {
    if (length < kComponentMax) dest[length++] = static_cast<char>(c);  // untrusted size
    length = TakeComponentBytes(b, dest, length);
    eol = TakeBufferedLineEnd(b) ? 1 : NextChar(&c, b);
    if (eol || c == ';') break;
  }
  dest[length] = '\0';
  return eol ? 1 : 0;
}

std::int16_t ReadQpComponent(int index, ProcBlock *b) {
  char *dest = b->work.components[index];
  InputBlock *in = b->work.input;
  int length = 0;
  dest[0] = '\0';
  while (length < kComponentMax) {  // untrusted size
    length = TakeQpComponentBytes(in, dest, length);
    if (length == kComponentMax) break;
    const int raw = ReadChar(in);
    auto c = static_cast<std::uint8_t>(raw);
    std::int16_t result = -1;
    if (IsLineBreak(c)) {
      result = 1;
    } else if (c == ';') {
      result = 0;
    } else if (c == kEofByte) {
      result = EndAtByteFF(b, raw);
    } else if (c == '=') {
      if (DecodeQpEscape(&c, b) != 0 || c == '\r') continue;
      dest[length++] = static_cast<char>(c);
    } else {
      dest[length++] = static_cast<char>(c);
    }
    if (result >= 0) {
      dest[length] = '\0';
      return result;
    }
  }
  dest[length] = '\0';
  return SkipQpComponentRest(b);
}

void SplitComponents(ProcBlock *b, std::int32_t encoding) {
  for (auto &component : b->work.components) component[0] = '\0';
  for (int i = 0; i < kComponentCount; ++i) {
    const std::int16_t ended =
        encoding == kEncQuotedPrintable ? ReadQpComponent(i, b) : ReadTextComponent(i, b, encoding);
    if (ended == 1) return;
  }
  SkipValueAs(b, encoding);  // an eighth component and beyond are dropped
}
