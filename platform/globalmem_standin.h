// The global-memory stand-in for builds that are not Windows: the blocks
// behind GlobalAlloc, GlobalLock, GlobalUnlock and GlobalFree.  Every block
// carries a header before its data; the handle designates the header and a
// lock hands out the data.  The library's definitions of the four calls
// (platform/globalmem.cpp) and those of the test build both keep their
// blocks here.
#pragma once

#if !defined(_WIN32)
#include <cstdlib>
#include <cstring>

#include "platform/globalmem.h"

namespace standin {

// Every block starts with this header; the caller's data follows it.
struct BlockHeader {
  std::uint32_t magic;
  std::uint32_t lockCount;
  SIZE_T bytes;
  alignas(std::max_align_t) unsigned char data[1];
};

constexpr std::uint32_t kLiveMagic = 0x474D454Du;  // "GMEM"

// The block of a handle, or null when the handle designates no live block.
inline BlockHeader *HeaderOf(HGLOBAL handle) {
  auto *h = static_cast<BlockHeader *>(handle);
  return (h != nullptr && h->magic == kLiveMagic) ? h : nullptr;
}

inline HGLOBAL Alloc(UINT flags, SIZE_T bytes) {
  SIZE_T total = offsetof(BlockHeader, data) + (bytes == 0 ? 1 : bytes);
  void *raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (raw == nullptr) return nullptr;
  auto *h = static_cast<BlockHeader *>(raw);
  h->magic = kLiveMagic;
  h->lockCount = 0;
  h->bytes = bytes;
  return h;
}

inline void *Lock(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr) return nullptr;
  ++h->lockCount;
  return h->data;
}

inline BOOL Unlock(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr || h->lockCount == 0) return 0;
  --h->lockCount;
  return h->lockCount != 0;
}

// Null on success, as on Windows; the handle back when it is no block.
inline HGLOBAL Free(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr) return handle;
  h->magic = 0;
  std::free(h);
  return nullptr;
}

}  // namespace standin
#endif  // !_WIN32
