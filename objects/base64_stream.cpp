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

// The value of each base64 character; -1 for a byte outside the alphabet
// (passed over), -2 for "=" (padding) and for the terminator.
constexpr std::array<std::int8_t, 256> kBase64Value = [] {
  std::array<std::int8_t, 256> t{};
  for (auto &v : t) v = -1;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<std::int8_t>(c - 'A');
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 26);
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0' + 52);
  t['+'] = 62;
  t['/'] = 63;
  t['='] = -2;
  t[0] = -2;
  return t;
}();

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

void ReleaseBlock(HGLOBAL handle) {
  GlobalUnlock(handle);
  GlobalFree(handle);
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

std::int32_t ReadBase64Line(char *text, Base64Stream *s) {
  InputBlock *in = s->input;
  int c = ReadChar(in);
  while (IsBlankOrBreak(c)) c = ReadChar(in);
  // The range is inclusive: its end is the last byte of the value.  A byte
  // lying beyond it, or the end of the file itself, ends the data; without
  // the second test a range reaching past the file would never end, as
  // TellInput stops counting far past the end.
  text[0] = '\0';
  if (c == kEndOfInput) return VW_END_OF_DATA;
  // untrusted size: the range comes from the host, compared unsigned.
  if (TellInput(in) - 1u > static_cast<std::uint32_t>(s->range->rangeEnd)) {
    return VW_END_OF_DATA;
  }
  int stored = 0;
  while (c != kEndOfInput && !IsLineBreak(c)) {
    text[stored++] = static_cast<char>(c);
    // The rest of the chunk that is buffered is taken in one stretch.
    while (stored < kChunkChars && in->bytesLeft > 0 && !IsLineBreak(*in->cursor)) {
      text[stored++] = static_cast<char>(*in->cursor++);
      --in->bytesLeft;
    }
    if (stored == kChunkChars) break;  // the line's 65th character begins the next chunk
    c = ReadChar(in);
  }
  text[stored] = '\0';
  return VW_OK;
}

void DecodeBase64Text(const char *text, std::uint8_t *dest, std::uint32_t *count, Base64Stream *s) {
  // A group left open by the last chunk goes on here: folded lines need not
  // be a multiple of four characters long.
  std::uint8_t group[4] = {};
  int values = s->carryCount;
  std::memcpy(group, s->carry, s->carryCount);
  std::uint32_t n = 0;
  const auto *p = reinterpret_cast<const std::uint8_t *>(text);
  // Whole groups of four alphabet characters, the usual case, go at once;
  // anything else (padding, other bytes, the end) takes the loop below.
  while (values == 0) {
    const int a = kBase64Value[p[0]];
    if (a < 0) break;
    const int b = kBase64Value[p[1]];
    if (b < 0) break;
    const int c = kBase64Value[p[2]];
    if (c < 0) break;
    const int d = kBase64Value[p[3]];
    if (d < 0) break;
    dest[n] = static_cast<std::uint8_t>(a << 2 | b >> 4);
    dest[n + 1] = static_cast<std::uint8_t>((b & 0x0F) << 4 | c >> 2);
    dest[n + 2] = static_cast<std::uint8_t>((c & 0x03) << 6 | d);
    n += 3;
    p += 4;
  }
  for (;; ++p) {
    const int v = kBase64Value[*p];
    if (v == -1) continue;
    if (v == -2) {
      // Padding completes the group and ends the chunk, and the next chunk
      // starts a fresh group; the terminator leaves the group open.
      if (*p == '=') {
        n += EmitGroup(group, values, dest + n);
        values = 0;
      }
      break;
    }
    group[values++] = static_cast<std::uint8_t>(v);
    if (values == 4) {
      dest[n] = static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4);
      dest[n + 1] = static_cast<std::uint8_t>((group[1] & 0x0F) << 4 | group[2] >> 2);
      dest[n + 2] = static_cast<std::uint8_t>((group[2] & 0x03) << 6 | group[3]);
      n += 3;
      values = 0;
    }
  }
  std::memcpy(s->carry, group, 3);
  s->carryCount = static_cast<std::uint8_t>(values);
  *count = n;
}

std::int32_t DecodeNextLine(std::uint8_t *dest, std::uint32_t *count, Base64Stream *s) {
  char text[kChunkChars + 1];
  const std::int32_t result = ReadBase64Line(text, s);
  if (result == VW_END_OF_DATA) {
    *count = FlushCarry(dest, s);
    return result;
  }
  DecodeBase64Text(text, dest, count, s);
  return result;
}

// ---- Window and spill store ----------------------------------------------------------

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

// ---- The I/O object's routines -----------------------------------------------------

extern "C" VW_API std::int32_t VW_CALL IOB64Init(IoObject *stream, std::int32_t start,
                                                 std::int32_t end, VwProcBlock *) {
  Base64Stream *s = Self(stream);
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, sizeof(RangeRecord));
  if (handle == nullptr) return VW_FAILURE;
  auto *range = static_cast<RangeRecord *>(GlobalLock(handle));
  if (range == nullptr) {
    GlobalFree(handle);
    return VW_FAILURE;
  }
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
    ReleaseBlock(s->windowHandle);
    s->windowHandle = nullptr;
    s->window = nullptr;
  }
  if (s->rangeHandle != nullptr) {
    ReleaseBlock(s->rangeHandle);
    s->rangeHandle = nullptr;
    s->range = nullptr;
  }
  if (s->spill != nullptr) {
    s->spill->Close(s->spill);
    s->spill = nullptr;
  }
  ReleaseBlock(s->ownHandle);
  return VW_OK;
}

extern "C" VW_API std::int32_t VW_CALL IOB64CompressGetInfo(IoObject *, std::int32_t, void *) {
  return VW_NO_INFO;
}
