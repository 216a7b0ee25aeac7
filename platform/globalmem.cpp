// The global-memory stand-in for builds that are not Windows.
#include "platform/globalmem.h"

#if !defined(_WIN32)
#include <cstdlib>
#include <cstring>

namespace {

// Every block starts with this header; the caller's data follows it.
struct BlockHeader {
  std::uint32_t magic;
  std::uint32_t lockCount;
  SIZE_T bytes;
  alignas(std::max_align_t) unsigned char data[1];
};

constexpr std::uint32_t kLiveMagic = 0x474D454Du;  // "GMEM"

#if defined(VW_TEST_HOOKS)
int gAllocCountdown = 0;
int gLockCountdown = 0;
int gLiveBlocks = 0;
int gLiveLocks = 0;

bool ShouldFail(int &countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}
#endif

BlockHeader *HeaderOf(HGLOBAL handle) {
  auto *h = static_cast<BlockHeader *>(handle);
  return (h != nullptr && h->magic == kLiveMagic) ? h : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
#if defined(VW_TEST_HOOKS)
  if (ShouldFail(gAllocCountdown)) return nullptr;
#endif
  SIZE_T total = offsetof(BlockHeader, data) + (bytes == 0 ? 1 : bytes);
  void *raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (raw == nullptr) return nullptr;
  auto *h = static_cast<BlockHeader *>(raw);
  h->magic = kLiveMagic;
  h->lockCount = 0;
  h->bytes = bytes;
#if defined(VW_TEST_HOOKS)
  ++gLiveBlocks;
#endif
  return h;
}

void *GlobalLock(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr) return nullptr;
#if defined(VW_TEST_HOOKS)
  if (ShouldFail(gLockCountdown)) return nullptr;
  ++gLiveLocks;
#endif
  ++h->lockCount;
  return h->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr || h->lockCount == 0) return 0;
#if defined(VW_TEST_HOOKS)
  --gLiveLocks;
#endif
  --h->lockCount;
  return h->lockCount != 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  BlockHeader *h = HeaderOf(handle);
  if (h == nullptr) return handle;
#if defined(VW_TEST_HOOKS)
  gLiveLocks -= static_cast<int>(h->lockCount);
  --gLiveBlocks;
#endif
  h->magic = 0;
  std::free(h);
  return nullptr;
}
#endif  // !_WIN32

namespace vwtest {
#if defined(VW_TEST_HOOKS) && !defined(_WIN32)
void FailAllocAt(int n) { gAllocCountdown = n; }
void FailLockAt(int n) { gLockCountdown = n; }
int LiveBlocks() { return gLiveBlocks; }
int LiveLocks() { return gLiveLocks; }
#else
void FailAllocAt(int) {}
void FailLockAt(int) {}
int LiveBlocks() { return 0; }
int LiveLocks() { return 0; }
#endif
}  // namespace vwtest
