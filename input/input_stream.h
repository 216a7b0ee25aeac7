// Buffered reading of the card file through the host's I/O object, with one
// character of pushback (kept in the save area) and line unfolding.
#pragma once

#include <cstring>

#include "block/block.h"
#include "input/byte_class.h"
#include "input/byte_scan.h"

// The end of the input as ReadChar reports it; byte readers keep the low
// 8 bits, so for them it is the byte 0xFF.
constexpr int kEndOfInput = -1;
constexpr std::uint8_t kEofByte = 0xFF;

int RefillInput(InputBlock *in);

// The next byte of the file, 0..255, or kEndOfInput.  On the path of every
// character: a test, a decrement and a load, with a refill once per stretch.
inline int ReadChar(InputBlock *in) {
  if (in->bytesLeft > 0) {
    --in->bytesLeft;
    return *in->cursor++;
  }
  // Past the end every read lowers bytesLeft by one, down to its floor, so
  // TellInput keeps counting the reads beyond the end without wrapping.
  if (in->bytesLeft > INT16_MIN) --in->bytesLeft;
  return RefillInput(in);
}

// Position of the next byte ReadChar will yield.  No host call.
inline std::uint32_t TellInput(const InputBlock *in) {
  return in->bufferStart + static_cast<std::uint32_t>(in->fillCount) -
         static_cast<std::uint32_t>(static_cast<std::int32_t>(in->bytesLeft));
}

// Where the byte at position lies in the buffered stretch; null for a
// position outside it.
inline std::uint8_t *BufferedAt(InputBlock *in, std::uint32_t position) {
  const std::uint32_t offset = position - in->bufferStart;
  if (position < in->bufferStart || offset >= static_cast<std::uint32_t>(in->fillCount)) {
    return nullptr;
  }
  return in->buffer + offset;
}
// A seek to a byte of the buffered stretch, served in the buffer; false,
// with nothing changed, for a position outside it.
inline bool SeekBuffered(InputBlock *in, std::uint32_t position) {
  std::uint8_t *const at = BufferedAt(in, position);
  if (at == nullptr) return false;
  in->bytesLeft = static_cast<std::int16_t>(in->fillCount - (at - in->buffer));
  in->cursor = at;
  return true;
}
std::int16_t SeekInput(InputBlock *in, std::uint32_t position);
// SeekInput for a reader that will come back to the bytes from `floor` on
// (at or before position): when position is not buffered, the stretch is
// read at once from floor, so that the later seeks back find their bytes
// buffered instead of reading them again.  The seek within the stretch,
// which most are, is inline.
std::int16_t SeekInputFromFile(InputBlock *in, std::uint32_t position, std::uint32_t floor);
inline std::int16_t SeekInputFrom(InputBlock *in, std::uint32_t position, std::uint32_t floor) {
  return SeekBuffered(in, position) ? 0 : SeekInputFromFile(in, position, floor);
}
// For a reader about to read the bytes from floor on (at or just before the
// reading position) more than once: the stretch is read again from floor
// unless it begins there, the reading position kept.
void ReadInputFrom(InputBlock *in, std::uint32_t floor);

// Position in the file of a byte of the buffered stretch.
inline std::uint32_t PositionInBuffer(const InputBlock *in, const std::uint8_t *p) {
  return in->bufferStart + static_cast<std::uint32_t>(p - in->buffer);
}

// The byte classes the readers ask about most, of a byte or of ReadChar's
// result, written as comparisons: cheaper than the load on the path of every
// character.  The checks hold them to the byte-class table.
constexpr bool IsLineBreak(int c) { return c == '\r' || c == '\n'; }
constexpr bool IsBlank(int c) { return c == ' ' || c == '\t'; }
constexpr bool IsBlankOrBreak(int c) { return IsBlank(c) || IsLineBreak(c); }
static_assert(MatchesClass(IsLineBreak, kByteLineBreak), "line breaks are CR and LF");
static_assert(MatchesClass(IsBlank, kByteBlank), "blanks are space and tab");
static_assert(!IsLineBreak(kEndOfInput) && !IsBlank(kEndOfInput), "the end is neither");

// Readers that scan the buffered bytes in place: where the buffered stretch
// ends (at the cursor when nothing is buffered, past the end of the input
// too), and taking the bytes up to p as ReadChar would have taken them.
inline const std::uint8_t *BufferedEnd(const InputBlock *in) {
  return in->cursor + (in->bytesLeft > 0 ? in->bytesLeft : 0);
}
inline void TakeBufferedTo(InputBlock *in, const std::uint8_t *p) {
  in->bytesLeft = static_cast<std::int16_t>(in->bytesLeft - (p - in->cursor));
  in->cursor = const_cast<std::uint8_t *>(p);
}

// The first byte from p on, before end, of the classes kStops, in the
// buffered stretch: the whole buffer may be loaded for the search.
template <ByteClass kStops, int kBlocks = 1>
inline const std::uint8_t *FindBuffered(const InputBlock *in, const std::uint8_t *p,
                                        const std::uint8_t *end) {
  return FindFirstOf<kStops, kBlocks>(p, end, in->buffer + kInputBufferSize);
}

// Copies n bytes from p in the buffer to dest, which has room for sixteen
// at least: a short run (most names and tokens) as one move of sixteen
// bytes when the buffer holds them, the bytes after the run included.
inline void CopyBuffered(char *dest, const InputBlock *in, const std::uint8_t *p, std::size_t n) {
  if (n < 16 && in->buffer + kInputBufferSize - p >= 16) {
    std::memcpy(dest, p, 16);
  } else {
    std::memcpy(dest, p, n);
  }
}

// Hands the bytes p[from] up to p[to] to take(byte), in order.  Unrolled,
// so that the loop's own work is shared by eight calls: where take calls the
// host's routine, that work is most of what a byte costs besides the call.
template <typename Index, typename Take>
inline void TakeEach(const std::uint8_t *p, Index from, Index to, Take take) {
#pragma GCC unroll 8
  for (Index i = from; i < to; ++i) take(p[i]);
}

// The one scan over the buffered bytes that the readers' fast paths share:
// from the cursor on, every byte without any of the classes kStops goes to
// take(byte), up to the first byte with one (left next) or the end of the
// buffered stretch.  The bytes passed are taken as ReadChar would have
// taken them; whatever ends the run is left for the careful reader.
template <ByteClass kStops, typename Take>
inline void ScanBuffered(InputBlock *in, Take take) {
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const stop = FindBuffered<kStops>(in, p, BufferedEnd(in));
  TakeEach(p, std::size_t{0}, static_cast<std::size_t>(stop - p), take);
  TakeBufferedTo(in, stop);
}

// Creation and release of the block over the host's file object.
InputBlock *CreateInputBlock(IoObject *io);
IoObject *ReleaseInputBlock(InputBlock *in);

// Character readers over the block's input and pushback.
// The next character with lines unfolded; 1 when it ends a line that is not
// continued.  The common case (nothing held, a buffered byte that is no line
// break) is handled here; everything else by NextCharSlow.
std::int16_t NextCharSlow(std::uint8_t *out, ProcBlock *b);
inline std::int16_t NextChar(std::uint8_t *out, ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (b->save.pushbackPending != 1 && in->bytesLeft > 0) {
    const std::uint8_t c = *in->cursor;
    if (!IsLineBreak(c)) {
      ++in->cursor;
      --in->bytesLeft;
      *out = c;
      return 0;
    }
  }
  return NextCharSlow(out, b);
}

// The first byte after the run of line breaks from p on, before end.
inline const std::uint8_t *PastLineBreaks(const std::uint8_t *p, const std::uint8_t *end) {
  while (p < end && IsLineBreak(*p)) ++p;
  return p;
}
// Whether a line whose line breaks end at next, before end, ends there: the
// next line's first byte is buffered and no blank, which would continue it.
inline bool EndsUnfolded(const std::uint8_t *next, const std::uint8_t *end) {
  return next != end && !IsBlank(*next);
}
// Takes the bytes up to the next line's first byte at next and holds that
// one, as ResolveLineBreak holds it.
inline void HoldLineStart(ProcBlock *b, const std::uint8_t *next) {
  TakeBufferedTo(b->work.input, next + 1);
  b->save.pushbackChar = *next;
  b->save.pushbackPending = 1;
}
// The common end of a line: at the line break at p, before end in the
// buffered stretch (or end itself), CR LF or one CR or LF followed by a
// byte that is no blank or break, so that the line is not folded and no
// empty line follows.  That byte, where the next line begins; null for
// anything else.
inline const std::uint8_t *EndingLineBreak(const std::uint8_t *p, const std::uint8_t *end) {
  if (end - p < 3) return nullptr;
  p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
  return IsBlankOrBreak(*p) ? nullptr : p;
}

// Where the next line begins, when the line from the cursor has that
// common end in the buffered stretch; null for anything else (nothing
// buffered too).  Nothing is taken; nothing may be held.  The line break
// is looked for thirty-two bytes a round: most values end within the
// first.
// `end`: where the buffered stretch ends, BufferedEnd's.
inline const std::uint8_t *UnfoldedLineEndHere(const InputBlock *in, const std::uint8_t *end) {
  return EndingLineBreak(FindBuffered<kByteLineBreak, 2>(in, in->cursor, end), end);
}
// The same for a reader that may hold a character: null then.
inline const std::uint8_t *UnfoldedLineEnd(const ProcBlock *b) {
  const InputBlock *in = b->work.input;
  if (b->save.pushbackPending == 1 || in->bytesLeft <= 0) return nullptr;
  return UnfoldedLineEndHere(in, BufferedEnd(in));
}

// Takes a line break at p, before end, that ends its line as
// EndingLineBreak says, with the next line's first byte held; false, with
// nothing taken, for anything else.
inline bool TakeEndingLineBreak(ProcBlock *b, const std::uint8_t *p, const std::uint8_t *end) {
  const std::uint8_t *const next = EndingLineBreak(p, end);
  if (next == nullptr) return false;
  HoldLineStart(b, next);
  return true;
}
// Reads to the end of the line as NextChar would, without handing the
// characters over: the buffered stretch is scanned for the line break.  The
// common case (UnfoldedLineEnd's) is handled here, the next line's first
// byte then held; everything else goes to SkipToLineEndSlow.
void SkipToLineEndSlow(ProcBlock *b);
inline void SkipToLineEnd(ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (b->save.pushbackPending != 1 && in->bytesLeft > 0) {
    const std::uint8_t *const end = BufferedEnd(in);
    if (TakeEndingLineBreak(b, FindBuffered<kByteLineBreak>(in, in->cursor, end), end)) return;
  }
  SkipToLineEndSlow(b);
}
// For a reader that stops at line breaks: when the next character is a
// buffered line break that ends the line, as above, it is taken as NextChar
// would take it reporting the line's end, and true.
inline bool TakeBufferedLineEnd(ProcBlock *b) {
  InputBlock *in = b->work.input;
  return b->save.pushbackPending != 1 && in->bytesLeft >= 3 && IsLineBreak(*in->cursor) &&
         TakeEndingLineBreak(b, in->cursor, BufferedEnd(in));
}
std::int16_t ResolveLineBreak(std::uint8_t *out, ProcBlock *b);
// The first byte that is neither a blank nor a line break; the common case
// (nothing held, a buffered byte that is neither) is handled here.
std::uint8_t SkipBlanksSlow(ProcBlock *b);
inline std::uint8_t SkipBlanks(ProcBlock *b) {
  InputBlock *in = b->work.input;
  if (b->save.pushbackPending != 1 && in->bytesLeft > 0) {
    const std::uint8_t c = *in->cursor;
    if (!IsBlankOrBreak(c)) {
      ++in->cursor;
      --in->bytesLeft;
      return c;
    }
  }
  return SkipBlanksSlow(b);
}

// Where the card being read begins, which both passes read from: the byte
// before the position the host took (VwStreamTell) after its first.
inline std::uint32_t CardStartPosition(const ProcBlock *b) {
  return b->save.savedPos == 0 ? 0u : static_cast<std::uint32_t>(b->save.savedPos) - 1u;
}

// Position of the character NextChar will hand over next: the held one if
// any, else the next byte of the file.
inline std::uint32_t NextCharPosition(const ProcBlock *b) {
  return TellInput(b->work.input) - (b->save.pushbackPending == 1 ? 1u : 0u);
}

// Where the character NextChar will hand over next lies in the buffer: at
// the cursor, or just before it when the held character is the buffered
// byte there, as it is after every line break; null when it is not
// buffered.
inline const std::uint8_t *NextCharInBuffer(const ProcBlock *b) {
  const InputBlock *in = b->work.input;
  // After a seek outside the stretch the cursor is stale until the refill.
  if (in->bytesLeft < 0 || in->bytesLeft > in->fillCount ||
      in->cursor != in->buffer + (in->fillCount - in->bytesLeft)) {
    return nullptr;
  }
  if (b->save.pushbackPending != 1) return in->cursor;
  if (in->cursor == in->buffer || in->cursor[-1] != b->save.pushbackChar) return nullptr;
  return in->cursor - 1;
}
// Gives the held character back to the buffer, where NextCharInBuffer found
// it: NextChar then reads the same bytes from the same position.
inline void ReleaseHeldChar(ProcBlock *b) {
  if (b->save.pushbackPending != 1) return;
  InputBlock *in = b->work.input;
  b->save.pushbackPending = 0;
  --in->cursor;
  ++in->bytesLeft;
}
