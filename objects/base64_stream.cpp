// The base64 stream: an I/O object that the host reads to get the decoded
// bytes of one inline object.  Decoding is lazy, one line chunk at a time,
// straight from the card file through the block's InputBlock.  Decoded bytes
// collect in a 64 KB window; when it is nearly full, all but its last 32 KB
// move to a byte store from the host's utility library, so that an object of
// any size can be read and every position already decoded read again.
#include <array>
#include <cstring>

#include "input/input_stream.h"
#include "objects/objects.h"
#include "orvut.h"

namespace {

constexpr std::uint32_t kKeptAfterSpill = 32768;  // the window's tail kept after a spill
constexpr std::int64_t kSeekFromEndStep = 16384;  // decoding request of a seek from the end

// Positions handed to the host are 32-bit signed: decoding stops short of
// that so that readPos and every target can never wrap.
constexpr std::int64_t kLargestDecodedEnd = INT32_MAX - kChunkRoom;

Base64Stream *Self(IoObject *stream) { return reinterpret_cast<Base64Stream *>(stream); }

std::int64_t DecodedEnd(const Base64Stream *s) {
  return static_cast<std::int64_t>(s->windowStart) + s->windowFill;
}

// Bytes that end the decoding of their chunk: "=" (padding) and NUL.  Other
// bytes outside the alphabet are passed over.
constexpr ByteClass kChunkEnds = kByteEquals | kByteNul;

// Writes the bytes of a group of `values` 6-bit values (0..4): four give
// three bytes, three give two, two give one, one gives none.
std::uint32_t EmitGroup(const std::uint8_t *group, int values, std::uint8_t *dest) {
  const std::uint8_t bytes[3] = {
      static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4),
      static_cast<std::uint8_t>((group[1] & 0x0F) << 4 | group[2] >> 2),
      static_cast<std::uint8_t>((group[2] & 0x03) << 6 | group[3]),
  };
  const std::uint32_t n = values > 1 ? static_cast<std::uint32_t>(values - 1) : 0;
  std::memcpy(dest, bytes, n);
  return n;
}

// The end of the data: what is left of a carried group becomes its bytes.
std::uint32_t FlushCarry(std::uint8_t *dest, Base64Stream *s) {
  std::uint8_t group[4] = {};
  std::memcpy(group, s->carry, s->carryCount);
  const std::uint32_t n = EmitGroup(group, s->carryCount, dest);
  s->carryCount = 0;
  return n;
}

// The four values of a group placed where they go in its 24 bits, one table
// per place, made from the byte classes, with kNotInGroup (a bit above those
// 24) for every byte outside the alphabet: OR-ing the four entries gives the group's bits, or a word
// with that bit set when one of its characters needs the careful path.
constexpr std::uint32_t kNotInGroup = 0x80000000u;
using GroupTable = std::array<std::uint32_t, 256>;
constexpr GroupTable PlacedValues(int shift) {
  GroupTable t{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    t[byte] = HasClass(byte, kByteBase64) ? std::uint32_t{Base64Value(byte)} << shift : kNotInGroup;
  }
  return t;
}
constexpr std::array<GroupTable, 4> kPlaced = {PlacedValues(18), PlacedValues(12), PlacedValues(6),
                                               PlacedValues(0)};

// What the decoding of one chunk has come to, kept across the stretches it
// is read in (the buffered part of the line, then the rest when the buffer
// runs out).
struct ChunkState {
  std::uint8_t group[4];
  int values;       // 6-bit values in group
  bool stopped;     // "=" or a NUL byte seen: the rest of the chunk is passed over
  std::uint32_t n;  // bytes written
};

// Decodes whole groups of four alphabet characters from p on, as many as lie
// before `limit`, through the placed tables with one test per group; stops
// at the first group holding any other byte.  Returns where it stopped and
// moves *out past the bytes written.
const std::uint8_t *DecodeGroups(const std::uint8_t *p, const std::uint8_t *limit,
                                 std::uint8_t **out) {
  std::uint8_t *o = *out;
  for (std::ptrdiff_t groups = (limit - p) / 4; groups > 0; --groups) {
    const std::uint32_t bits =
        kPlaced[0][p[0]] | kPlaced[1][p[1]] | kPlaced[2][p[2]] | kPlaced[3][p[3]];
    if (bits & kNotInGroup) break;
    o[0] = static_cast<std::uint8_t>(bits >> 16);
    o[1] = static_cast<std::uint8_t>(bits >> 8);
    o[2] = static_cast<std::uint8_t>(bits);
    o += 3;
    p += 4;
  }
  *out = o;
  return p;
}

// Decodes the bytes from p up to `limit` or the first line break, which is
// not taken; returns where it stopped.  Whole groups go through DecodeGroups,
// and a group holding any other byte is taken a character at a time.
const std::uint8_t *DecodeStretch(const std::uint8_t *p, const std::uint8_t *limit,
                                  std::uint8_t *dest, ChunkState *d) {
  for (;;) {
    if (d->values == 0 && !d->stopped) {
      std::uint8_t *out = dest + d->n;
      p = DecodeGroups(p, limit, &out);
      d->n = static_cast<std::uint32_t>(out - dest);
    }
    if (p == limit || IsLineBreak(*p)) return p;
    const std::uint8_t c = *p++;
    if (d->stopped) continue;
    if (HasClass(c, kChunkEnds)) {
      // Padding completes the group and ends the chunk, and the next chunk
      // starts a fresh group; a NUL byte ends it with the group left open.
      if (c == '=') {
        d->n += EmitGroup(d->group, d->values, dest + d->n);
        d->values = 0;
      }
      d->stopped = true;
      continue;
    }
    if (!HasClass(c, kByteBase64)) continue;
    d->group[d->values++] = Base64Value(c);
    if (d->values == 4) {
      d->n += EmitGroup(d->group, 4, dest + d->n);
      d->values = 0;
    }
  }
}

// Passes over the blanks and line breaks before a chunk and tells whether
// the data ends there; if not, the chunk's first character is left next in
// the input.
std::int32_t BeginChunk(Base64Stream *s) {
  InputBlock *in = s->input;
  for (;;) {
    // The buffered ones are passed over in place, as ReadChar would take them.
    const std::uint8_t *p = in->cursor;
    const std::uint8_t *const end = BufferedEnd(in);
    while (p != end && IsBlankOrBreak(*p)) ++p;
    TakeBufferedTo(in, p);
    if (p != end) break;
    // The rest come after a refill.  A byte that ReadChar yields lies just
    // before the cursor, after a refill too, so it can be given back.
    if (ReadChar(in) == kEndOfInput) return VW_END_OF_DATA;
    --in->cursor;
    ++in->bytesLeft;
  }
  // The range is inclusive: its end is the last byte of the value.  A byte
  // lying beyond it ends the data, and so does the end of the file itself
  // (above); without that test a range reaching past the file would never
  // end, as TellInput stops counting far past the end.
  // untrusted size: the range comes from the host, compared unsigned.
  if (TellInput(in) > static_cast<std::uint32_t>(s->range->rangeEnd)) {
    ++in->cursor;  // that byte is read, as every chunk's first one is
    --in->bytesLeft;
    return VW_END_OF_DATA;
  }
  return VW_OK;
}

// Copies the rest of a chunk of which `taken` characters are read: up to the
// line break, which is taken, or the end of the file, or 64 characters in
// all (the line's next character then begins the next chunk).  Returns the
// number copied; `text` ends with a NUL.
int CopyChunkRest(char *text, int taken, InputBlock *in) {
  int stored = 0;
  while (taken + stored < kChunkChars) {  // untrusted size: longer lines go on in the next chunk
    const int c = ReadChar(in);
    if (c == kEndOfInput || IsLineBreak(c)) break;
    text[stored++] = static_cast<char>(c);
  }
  text[stored] = '\0';
  return stored;
}

// The rest of a chunk that DecodeGroups did not take whole, from p on, the
// chunk having begun at `start` with `reach` characters of it buffered: a
// carried group, a byte outside the alphabet, or the buffer's end inside the
// chunk.  Returns the number of bytes of the chunk, `out` being where those
// already written end.
std::uint32_t FinishChunk(const std::uint8_t *start, const std::uint8_t *p, int reach,
                          std::uint8_t *dest, const std::uint8_t *out, Base64Stream *s) {
  // A group left open by the last chunk goes on here: folded lines need not
  // be a multiple of four characters long.
  ChunkState d = {{s->carry[0], s->carry[1], s->carry[2], 0},
                  s->carryCount,
                  false,
                  static_cast<std::uint32_t>(out - dest)};
  p = DecodeStretch(p, start + reach, dest, &d);
  InputBlock *in = s->input;
  const auto taken = static_cast<int>(p - start);
  if (taken < reach) {
    TakeBufferedTo(in, p + 1);  // stopped at a line break: it ends the chunk and is taken with it
  } else {
    TakeBufferedTo(in, p);
    if (taken < kChunkChars) {
      // The buffer ends inside the chunk: its rest is copied, which happens
      // at most once per refill.
      char text[kChunkChars + 1];
      const int rest = CopyChunkRest(text, taken, in);
      const auto *t = reinterpret_cast<const std::uint8_t *>(text);
      DecodeStretch(t, t + rest, dest, &d);
    }
  }
  std::memcpy(s->carry, d.group, 3);
  s->carryCount = static_cast<std::uint8_t>(d.values);
  return d.n;
}

// Copies `size` bytes from readPos on that lie partly or wholly in the spill
// store.  The store's count is the host's: it is never taken beyond what was
// asked, and the window's part follows only a complete spill part, so the
// bytes handed over are always contiguous.
std::int32_t ReadThroughSpill(Base64Stream *s, std::uint8_t *buffer, std::uint32_t size,
                              std::uint32_t *count) {
  IoObject *spill = s->spill;
  if (spill == nullptr) return VW_FAILURE;  // cannot happen while windowStart > 0
  const std::uint32_t inSpill = s->windowStart - static_cast<std::uint32_t>(s->readPos);
  const std::uint32_t ask = size < inSpill ? size : inSpill;
  spill->Seek(spill, 0, s->readPos);
  std::uint32_t got = 0;
  const std::int32_t result = spill->Read(spill, buffer, ask, &got);
  if (got > ask) got = ask;  // untrusted size: the store's count
  *count = got;
  if (result != 0 || got < inSpill || size == inSpill) return result;
  std::memcpy(buffer + inSpill, s->window, size - inSpill);
  *count += size - inSpill;
  return result;
}

}  // namespace

// ---- Decoding ---------------------------------------------------------------------

std::int32_t DecodeNextLine(std::uint8_t *dest, std::uint32_t *count, Base64Stream *s) {
  if (BeginChunk(s) != VW_OK) {
    *count = FlushCarry(dest, s);
    return VW_END_OF_DATA;
  }
  // The chunk is decoded where it lies in the input buffer.  Without a
  // carried group, DecodeGroups usually takes all of it: it ends at the
  // chunk's 64th character or at the group that begins with the line break.
  InputBlock *in = s->input;
  const int buffered = in->bytesLeft;
  const int reach = buffered < kChunkChars ? buffered : kChunkChars;  // untrusted size
  const std::uint8_t *const start = in->cursor;
  const std::uint8_t *p = start;
  std::uint8_t *out = dest;
  if (s->carryCount == 0) {
    p = DecodeGroups(start, start + reach, &out);
    const auto taken = static_cast<int>(p - start);
    const bool atBreak = taken < reach && IsLineBreak(*p);
    if (atBreak || taken == kChunkChars) {
      TakeBufferedTo(in, atBreak ? p + 1 : p);  // the line break is taken with the chunk
      *count = static_cast<std::uint32_t>(out - dest);
      return VW_OK;
    }
  }
  *count = FinishChunk(start, p, reach, dest, out, s);
  return VW_OK;
}

// ---- Window and spill store ----------------------------------------------------------

namespace {

std::int32_t SpillWindow(Base64Stream *s);

std::int32_t FillWindow(Base64Stream *s, std::int64_t want, std::uint32_t *got) {
  if (s->range == nullptr) return VW_END_OF_DATA;
  *got = 0;
  if (want <= 0) return VW_OK;
  for (;;) {
    if (s->windowFill + kChunkRoom > kWindowSize) {
      const std::int32_t spilled = SpillWindow(s);
      if (spilled != 0) return spilled;
    }
    if (DecodedEnd(s) > kLargestDecodedEnd) return VW_END_OF_DATA;  // untrusted size
    std::uint32_t n = 0;
    const std::int32_t result = DecodeNextLine(s->window + s->windowFill, &n, s);
    *got += n;
    s->windowFill += n;
    want -= n;
    // The bytes of a group flushed at the end of the data may be the last
    // ones asked for: a covered request succeeds even then.
    if (want <= 0) return VW_OK;
    if (result == VW_END_OF_DATA) return result;
  }
}

std::int32_t SpillWindow(Base64Stream *s) {
  if (s->windowFill < kKeptAfterSpill) return VW_FAILURE;
  if (s->spill == nullptr) {
    IoObject *store = nullptr;
    const std::int32_t created = IOCreate(&store, 7, "ZKTA", 7);
    if (created != 0) return created;
    if (store == nullptr) return VW_FAILURE;
    s->spill = store;
  }
  // The store holds exactly windowStart good bytes.  Writing at that
  // position rather than at the store's end means that a write which failed
  // part way leaves nothing behind: the bytes it put there are overwritten
  // by the next spill, and no read ever reaches beyond windowStart.
  IoObject *spill = s->spill;
  const std::int32_t sought = spill->Seek(spill, 0, static_cast<std::int32_t>(s->windowStart));
  if (sought != 0) return sought;
  const std::uint32_t n = s->windowFill - kKeptAfterSpill;
  std::uint32_t written = 0;
  const std::int32_t wrote = spill->Write(spill, s->window, n, &written);
  if (wrote != 0) return wrote;
  if (written != n) return VW_FAILURE;  // untrusted size: the store's count
  std::memmove(s->window, s->window + n, kKeptAfterSpill);
  s->windowStart += n;
  s->windowFill = kKeptAfterSpill;
  return VW_OK;
}

}  // namespace

// ---- The I/O object's routines -----------------------------------------------------

extern "C" VW_API std::int32_t VW_CALL IOB64Init(IoObject *stream, std::int32_t start,
                                                 std::int32_t end, VwProcBlock *) {
  Base64Stream *s = Self(stream);
  HGLOBAL handle = nullptr;
  auto *range =
      static_cast<RangeRecord *>(AllocLocked(GMEM_MOVEABLE, sizeof(RangeRecord), &handle));
  if (range == nullptr) return VW_FAILURE;
  range->rangeStart = start;
  // untrusted size: a reversed or huge range must not overflow; the length
  // is recorded as the 32-bit value it comes to.
  range->rangeLength = static_cast<std::int32_t>(static_cast<std::int64_t>(end) - start + 1);
  range->rangeEnd = end;
  s->rangeHandle = handle;
  s->range = range;
  s->carryCount = 0;
  SeekInput(s->input, static_cast<std::uint32_t>(start));
  return VW_OK;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressRead(IoObject *stream, void *buffer,
                                                         std::uint32_t size, std::uint32_t *count) {
  Base64Stream *s = Self(stream);
  std::int32_t result = VW_OK;
  std::uint32_t got = 0;
  const std::int64_t wantedEnd = static_cast<std::int64_t>(s->readPos) + size;  // untrusted size
  if (wantedEnd > DecodedEnd(s)) {
    result = FillWindow(s, wantedEnd - DecodedEnd(s), &got);
    if (wantedEnd > DecodedEnd(s)) {
      if (result != VW_END_OF_DATA) return result;
      size = static_cast<std::uint32_t>(DecodedEnd(s) - s->readPos);
      result = size == 0 ? VW_END_OF_DATA : VW_OK;
    } else {
      result = VW_OK;
    }
  }
  auto *out = static_cast<std::uint8_t *>(buffer);
  *count = 0;
  if (static_cast<std::uint32_t>(s->readPos) >= s->windowStart) {
    std::memcpy(out, s->window + (static_cast<std::uint32_t>(s->readPos) - s->windowStart), size);
    *count = size;
  } else {
    result = ReadThroughSpill(s, out, size, count);
  }
  s->readPos += static_cast<std::int32_t>(*count);
  return result;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressSeek(IoObject *stream, std::int32_t mode,
                                                         std::int32_t offset) {
  Base64Stream *s = Self(stream);
  const int from = mode & 0xFFFF;
  std::uint32_t got = 0;
  std::int64_t target = offset;  // untrusted size: targets in 64 bits, never wrapping
  if (from == 1) {
    target = static_cast<std::int64_t>(s->readPos) + offset;
  } else if (from == 2) {
    std::int32_t filled = VW_OK;
    while (filled == VW_OK) filled = FillWindow(s, kSeekFromEndStep, &got);
    if (filled != VW_END_OF_DATA) return filled;
    target = DecodedEnd(s) - offset;
  }
  std::int32_t result = VW_OK;
  if (target > DecodedEnd(s)) result = FillWindow(s, target - DecodedEnd(s), &got);
  if (target < 0) result = VW_FAILURE;
  if (result == VW_OK) s->readPos = static_cast<std::int32_t>(target);
  return result;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressTell(IoObject *stream, std::int32_t *position) {
  *position = Self(stream)->readPos;
  return VW_OK;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressClose(IoObject *stream) {
  Base64Stream *s = Self(stream);
  if (s->windowHandle != nullptr) {
    FreeLocked(s->windowHandle);
    s->windowHandle = nullptr;
    s->window = nullptr;
  }
  if (s->rangeHandle != nullptr) {
    FreeLocked(s->rangeHandle);
    s->rangeHandle = nullptr;
    s->range = nullptr;
  }
  if (s->spill != nullptr) {
    s->spill->Close(s->spill);
    s->spill = nullptr;
  }
  FreeLocked(s->ownHandle);
  return VW_OK;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressGetInfo(IoObject *, std::int32_t, void *) {
  return VW_NO_INFO;
}
