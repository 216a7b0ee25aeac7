// The input block: the card file read in stretches of 2048 bytes, with seeks
// inside the buffered stretch served without a host call.
#include "input/input_stream.h"

#include <cstring>

InputBlock *CreateInputBlock(IoObject *io) {
  HGLOBAL handle = nullptr;
  auto *in = static_cast<InputBlock *>(AllocLocked(GMEM_ZEROINIT, sizeof(InputBlock), &handle));
  if (in == nullptr) return nullptr;
  in->io = io;
  in->ownHandle = handle;
  return in;
}

IoObject *ReleaseInputBlock(InputBlock *in) {
  IoObject *io = in->io;
  FreeLocked(in->ownHandle);
  return io;
}

int RefillInput(InputBlock *in) {
  in->bufferStart += static_cast<std::uint32_t>(in->fillCount);
  // The I/O object's position is never assumed to have stayed where the
  // last Read left it: the base64 stream and the host move it too.
  // When it cannot be put back, what it would read belongs elsewhere in the
  // file: that is the end of what can be read from here.
  std::int32_t where = 0;
  in->io->Tell(in->io, &where);
  std::uint32_t count = 0;
  if (static_cast<std::uint32_t>(where) != in->bufferStart &&
      in->io->Seek(in->io, 0, static_cast<std::int32_t>(in->bufferStart)) != 0) {
    count = 0;
  } else if (in->io->Read(in->io, in->buffer, kInputBufferSize, &count) != 0) {
    count = 0;
  }
  if (count > kInputBufferSize) count = kInputBufferSize;  // untrusted size: the host's count
  in->fillCount = static_cast<std::int32_t>(count);
  if (count == 0) return kEndOfInput;  // bytesLeft stays below 0: next read refills
  in->bytesLeft = static_cast<std::int16_t>(count - 1);
  in->cursor = in->buffer + 1;
  return in->buffer[0];
}

std::int16_t SeekInput(InputBlock *in, std::uint32_t position) {
  if (SeekBuffered(in, position)) return 0;
  in->fillCount = 0;
  in->bytesLeft = 0;
  const std::int32_t result = in->io->Seek(in->io, 0, static_cast<std::int32_t>(position));
  in->bufferStart = position;
  return result == 0 ? 0 : VW_FAILURE;
}

namespace {

// The stretch read afresh from floor on; nothing read (the end, a failed
// read) leaves it to the next read.
void FillFrom(InputBlock *in, std::uint32_t floor) {
  in->fillCount = 0;
  in->bytesLeft = 0;
  in->bufferStart = floor;
  RefillInput(in);
}

}  // namespace

std::int16_t SeekInputFromFile(InputBlock *in, std::uint32_t position, std::uint32_t floor) {
  if (floor <= position && position - floor < kInputBufferSize) FillFrom(in, floor);
  return SeekInput(in, position);
}

void ReadInputFrom(InputBlock *in, std::uint32_t floor) {
  if (in->bytesLeft < 0 || in->bufferStart == floor) return;
  const std::uint32_t position = TellInput(in);
  if (floor > position || position - floor >= kInputBufferSize) return;
  FillFrom(in, floor);
  SeekInput(in, position);
}

std::int16_t NextCharSlow(std::uint8_t *out, ProcBlock *b) {
  SaveArea &s = b->save;
  if (s.pushbackPending == 1) {
    *out = s.pushbackChar;
    s.pushbackPending = 0;
    return 0;
  }
  const int c = ReadChar(b->work.input);
  if (c == kEndOfInput) {
    *out = kEofByte;
    return 1;
  }
  *out = static_cast<std::uint8_t>(c);
  if (IsLineBreak(c)) return ResolveLineBreak(out, b);
  return 0;
}

namespace {

// A fold of a 3.0 or 4.0 card, its line break and first blank read: both
// vanish, so that a fold may split a word or a UTF-8 character; further
// blanks are characters.  A continuation that is empty ends in a line break
// of its own, resolved in turn.
std::int16_t ResolveModernFold(std::uint8_t *out, ProcBlock *b) {
  InputBlock *in = b->work.input;
  int c = ReadChar(in);
  while (IsLineBreak(c)) {
    c = ReadChar(in);
    while (IsLineBreak(c)) c = ReadChar(in);
    if (!IsBlank(c)) {
      b->save.pushbackChar = static_cast<std::uint8_t>(c);
      b->save.pushbackPending = 1;
      return 1;
    }
    c = ReadChar(in);
  }
  if (c == kEndOfInput) {
    *out = kEofByte;
    return 1;
  }
  *out = static_cast<std::uint8_t>(c);
  return 0;
}

}  // namespace

std::int16_t ResolveLineBreak(std::uint8_t *out, ProcBlock *b) {
  SaveArea &s = b->save;
  InputBlock *in = b->work.input;
  // Any run of line breaks, and so every empty line, is passed over.
  int c = ReadChar(in);
  while (IsLineBreak(c)) c = ReadChar(in);
  if (IsBlank(c) && IsModernCard(b)) return ResolveModernFold(out, b);
  if (IsBlank(c)) {
    // A folded line: the break and the continuation's leading blanks
    // become one space.
    while (IsBlank(c)) c = ReadChar(in);
    s.pushbackChar = static_cast<std::uint8_t>(c);
    s.pushbackPending = 1;
    *out = ' ';
    return 0;
  }
  s.pushbackChar = static_cast<std::uint8_t>(c);
  s.pushbackPending = 1;
  return 1;
}

std::uint8_t SkipBlanksSlow(ProcBlock *b) {
  SaveArea &s = b->save;
  if (s.pushbackPending == 1) {
    s.pushbackPending = 0;
    if (!IsBlankOrBreak(s.pushbackChar)) return s.pushbackChar;
  }
  int c = ReadChar(b->work.input);
  while (IsBlankOrBreak(c)) c = ReadChar(b->work.input);
  return static_cast<std::uint8_t>(c);
}

namespace {

// Passes the folded lines from p on that are like the one before them, as
// SkipBufferedLines would: as long (length bytes, none of them a line
// break, before it) and followed by the same line breaks and blanks (the n
// bytes of fold) and a byte that is no blank, which the fold takes.  The
// lines of a base64 body are mostly so, and each is then checked with a
// load and a minimum a sixteen bytes (every byte above CR), one comparison
// of its fold and one branch.  Returns where the first line that is not so
// begins.
const std::uint8_t *PassLikeLines(const std::uint8_t *p, std::ptrdiff_t length,
                                  const std::uint8_t *fold, std::ptrdiff_t n,
                                  const std::uint8_t *end, const std::uint8_t *readable) {
#if defined(VCF_SCAN_SSE2)
  // The fold is looked at as eight bytes: they must lie in the buffer.
  if (length < 16 || n > 8 || readable - fold < 8) return p;
  const std::uint64_t keep = ~std::uint64_t{0} >> (64 - 8 * n);
  const auto eight = [](const std::uint8_t *q) {
    std::uint64_t w;
    std::memcpy(&w, q, sizeof w);
    return w;
  };
  const auto load = [](const std::uint8_t *q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
  };
  const std::uint64_t folded = eight(fold) & keep;
  for (;;) {
    const std::uint8_t *const q = p + length;
    if (end - q <= n || readable - q < 8) return p;
    __m128i low = load(q - 16);
    for (std::ptrdiff_t i = 0; i < length - 16; i += 16) low = _mm_min_epu8(low, load(p + i));
    const __m128i aboveCr = _mm_cmpeq_epi8(_mm_max_epu8(low, _mm_set1_epi8('\r' + 1)), low);
    if (_mm_movemask_epi8(aboveCr) != 0xFFFF || (eight(q) & keep) != folded || IsBlank(q[n])) {
      return p;
    }
    p = q + n + 1;
  }
#else
  (void)length;
  (void)fold;
  (void)n;
  (void)end;
  (void)readable;
  return p;
#endif
}

// SkipToLineEnd over the buffered bytes, nothing held: the line breaks are
// found many bytes at a time and folds are followed in the buffer as
// ResolveLineBreak follows them (the breaks and the blanks after them pass,
// and the byte after the blanks is taken as an ordinary character, whatever
// it is).  True at the line's real end, with its next line's first byte held
// as ResolveLineBreak holds it; false where the careful reader must go on
// (a refill): the bytes before the last line break are taken.
bool SkipBufferedLines(ProcBlock *b) {
  InputBlock *in = b->work.input;
  const std::uint8_t *const end = BufferedEnd(in);
  const std::uint8_t *p = in->cursor;
  for (;;) {
    const std::uint8_t *const lineBreak = FindBuffered<kByteLineBreak>(in, p, end);
    const std::uint8_t *next = PastLineBreaks(lineBreak, end);
    if (EndsUnfolded(next, end)) {
      HoldLineStart(b, next);
      return true;
    }
    // A fold of a 3.0 or 4.0 card drops its first blank alone: the careful
    // reader takes it.
    if (next < end && IsModernCard(b)) {
      TakeBufferedTo(in, lineBreak);
      return false;
    }
    while (next < end && IsBlank(*next)) ++next;
    if (next == end) {
      TakeBufferedTo(in, lineBreak);
      return false;
    }
    p = PassLikeLines(next + 1, lineBreak - p, lineBreak, next - lineBreak, end,
                      in->buffer + kInputBufferSize);
  }
}

}  // namespace

void SkipToLineEndSlow(ProcBlock *b) {
  InputBlock *in = b->work.input;
  std::uint8_t c = 0;
  for (;;) {
    if (b->save.pushbackPending != 1 && in->bytesLeft > 0 && SkipBufferedLines(b)) return;
    // A held character, a refill or a line break: the slow path decides,
    // folding included.
    if (NextCharSlow(&c, b)) return;
  }
}
