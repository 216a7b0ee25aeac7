// The host utility library's byte store: IOCreate hands out an I/O object
// over a growable block of memory.  Writes go to the current position
// (normally the end, after Seek mode 2 with 0) and grow the store; reads
// come from the current position anywhere in what was written.  Close
// releases the store.  A store that grows past a megabyte moves into a
// temporary file, so that a large object costs no more memory than a small
// one.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "orvut.h"

#if defined(ORVUT_TEST_HOOKS)
#include "orvut_test.h"
#endif

namespace {

#if defined(_WIN32)
#define ORVUT_FSEEK _fseeki64
#else
#define ORVUT_FSEEK fseeko
#endif

constexpr std::size_t kMemoryLimit = 1u << 20;

struct Store {
  IoObject io;                       // first member: the filter sees only this
  std::vector<unsigned char> bytes;  // the store while it is small
  std::FILE *file = nullptr;         // the store once it has grown
  std::size_t size = 0;
  std::size_t pos = 0;
};

// Moves the bytes into a temporary file; false (and the store stays in
// memory) when none can be made.
bool MoveToFile(Store *s) {
  std::FILE *f = std::tmpfile();
  if (f == nullptr) return false;
  if (std::fwrite(s->bytes.data(), 1, s->size, f) != s->size) {
    std::fclose(f);
    return false;
  }
  s->file = f;
  std::vector<unsigned char>().swap(s->bytes);
  return true;
}

#if defined(ORVUT_TEST_HOOKS)
int gFailCreateAt = 0;
int gFailWriteAt = 0;
int gShortWriteAt = 0;
int gLive = 0;

// Counts a hook down; true when this call is the one that must fail.
bool Fires(int *counter) {
  if (*counter <= 0) return false;
  return --*counter == 0;
}
#endif

Store *Self(IoObject *io) { return reinterpret_cast<Store *>(io); }

int32_t VW_CALL StoreClose(IoObject *io) {
  if (io == nullptr) return VW_FAILURE;
  if (Self(io)->file != nullptr) std::fclose(Self(io)->file);
  delete Self(io);
#if defined(ORVUT_TEST_HOOKS)
  --gLive;
#endif
  return VW_OK;
}

int32_t VW_CALL StoreRead(IoObject *io, void *buffer, uint32_t size, uint32_t *count) {
  Store *s = Self(io);
  if (count != nullptr) *count = 0;
  if (buffer == nullptr && size != 0) return VW_FAILURE;
  std::size_t n = 0;
  if (s->pos < s->size) {
    n = s->size - s->pos;
    if (n > size) n = size;
    if (s->file == nullptr) {
      std::memcpy(buffer, s->bytes.data() + s->pos, n);
    } else if (ORVUT_FSEEK(s->file, static_cast<long long>(s->pos), SEEK_SET) != 0 ||
               std::fread(buffer, 1, n, s->file) != n) {
      return VW_FAILURE;
    }
    s->pos += n;
  }
  if (count != nullptr) *count = static_cast<uint32_t>(n);
  return VW_OK;
}

int32_t VW_CALL StoreWrite(IoObject *io, const void *buffer, uint32_t size, uint32_t *count) {
  Store *s = Self(io);
  if (count != nullptr) *count = 0;
  if (buffer == nullptr && size != 0) return VW_FAILURE;
  std::size_t n = size;
#if defined(ORVUT_TEST_HOOKS)
  // Each hook counts every write, whichever of them fires.
  const bool fail = Fires(&gFailWriteAt);
  const bool shortWrite = Fires(&gShortWriteAt);
  if (fail) return VW_FAILURE;
  if (shortWrite) n = size / 2;
#endif
  // Positions are 32-bit: the store never grows past 4 GiB - 1.
  if (static_cast<unsigned long long>(s->pos) + n > 0xFFFFFFFFu) return VW_FAILURE;
  if (s->file == nullptr && s->pos + n > kMemoryLimit) MoveToFile(s);
  if (s->file != nullptr) {
    if (n != 0 && (ORVUT_FSEEK(s->file, static_cast<long long>(s->pos), SEEK_SET) != 0 ||
                   std::fwrite(buffer, 1, n, s->file) != n))
      return VW_FAILURE;
  } else {
    if (s->pos + n > s->bytes.size()) {
      try {
        s->bytes.resize(s->pos + n);
      } catch (const std::bad_alloc &) {
        return VW_FAILURE;
      }
    }
    if (n != 0) std::memcpy(s->bytes.data() + s->pos, buffer, n);
  }
  s->pos += n;
  if (s->pos > s->size) s->size = s->pos;
  if (count != nullptr) *count = static_cast<uint32_t>(n);
  return VW_OK;
}

// Mode 0: from the start (the position taken unsigned); mode 1: from the
// current position; mode 2: back from the end.  A position before the start
// or past the end of what was written fails and leaves the position as it was.
int32_t VW_CALL StoreSeek(IoObject *io, int32_t mode, int32_t position) {
  Store *s = Self(io);
  long long target = 0;
  const long long size = static_cast<long long>(s->size);
  switch (mode) {
    case 0:
      target = static_cast<long long>(static_cast<uint32_t>(position));
      break;
    case 1:
      target = static_cast<long long>(s->pos) + position;
      break;
    case 2:
      target = size - position;
      break;
    default:
      return VW_FAILURE;
  }
  if (target < 0 || target > size) return VW_FAILURE;
  s->pos = static_cast<std::size_t>(target);
  return VW_OK;
}

int32_t VW_CALL StoreTell(IoObject *io, int32_t *position) {
  if (position == nullptr) return VW_FAILURE;
  *position = static_cast<int32_t>(static_cast<uint32_t>(Self(io)->pos));
  return VW_OK;
}

int32_t VW_CALL StoreGetInfo(IoObject *, int32_t, void *) { return VW_NO_INFO; }

}  // namespace

extern "C" ORVUT_API int32_t VW_CALL IOCreate(IoObject **object, int32_t, const char *, int32_t) {
  if (object == nullptr) return VW_FAILURE;
#if defined(ORVUT_TEST_HOOKS)
  if (Fires(&gFailCreateAt)) return VW_FAILURE;
#endif
  Store *s = new (std::nothrow) Store;
  if (s == nullptr) return VW_FAILURE;
  s->io.Close = StoreClose;
  s->io.Read = StoreRead;
  s->io.Write = StoreWrite;
  s->io.Seek = StoreSeek;
  s->io.Tell = StoreTell;
  s->io.GetInfo = StoreGetInfo;
  s->io.Reserved = nullptr;
#if defined(ORVUT_TEST_HOOKS)
  ++gLive;
#endif
  *object = &s->io;
  return VW_OK;
}

#if defined(ORVUT_TEST_HOOKS)
namespace orvuttest {
void FailCreateAt(int n) { gFailCreateAt = n; }
void FailWriteAt(int n) { gFailWriteAt = n; }
void ShortWriteAt(int n) { gShortWriteAt = n; }
int LiveStores() { return gLive; }
}  // namespace orvuttest
#endif
