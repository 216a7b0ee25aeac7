// The test build's global-memory calls: the stand-in's blocks, with a
// countdown that makes the nth allocation or lock fail and counters of the
// blocks and locks still held.  Only a failure the countdown asks for is
// added: a call on a handle that is no block behaves as in the library.
#include "tests/support/memory_hooks.h"

#include "platform/globalmem.h"

#if defined(_WIN32)
#error "the hooks wrap the global-memory stand-in, which Windows builds do not have"
#endif

#include "platform/globalmem_standin.h"

namespace {

int gAllocCountdown = 0;
int gLockCountdown = 0;
int gLiveBlocks = 0;
int gLiveLocks = 0;

bool ShouldFail(int &countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (ShouldFail(gAllocCountdown)) return nullptr;
  HGLOBAL h = standin::Alloc(flags, bytes);
  if (h != nullptr) ++gLiveBlocks;
  return h;
}

void *GlobalLock(HGLOBAL handle) {
  if (standin::HeaderOf(handle) == nullptr) return nullptr;
  if (ShouldFail(gLockCountdown)) return nullptr;
  ++gLiveLocks;
  return standin::Lock(handle);
}

BOOL GlobalUnlock(HGLOBAL handle) {
  const standin::BlockHeader *h = standin::HeaderOf(handle);
  if (h != nullptr && h->lockCount != 0) --gLiveLocks;
  return standin::Unlock(handle);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  if (const standin::BlockHeader *h = standin::HeaderOf(handle)) {
    gLiveLocks -= static_cast<int>(h->lockCount);
    --gLiveBlocks;
  }
  return standin::Free(handle);
}

namespace vwtest {
void FailAllocAt(int n) { gAllocCountdown = n; }
void FailLockAt(int n) { gLockCountdown = n; }
int LiveBlocks() { return gLiveBlocks; }
int LiveLocks() { return gLiveLocks; }
}  // namespace vwtest
