// The library's global-memory calls on builds that are not Windows: the
// stand-in's blocks, nothing more.
#include "platform/globalmem.h"

#if !defined(_WIN32)
#include "platform/globalmem_standin.h"

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return standin::Alloc(flags, bytes); }
void *GlobalLock(HGLOBAL handle) { return standin::Lock(handle); }
BOOL GlobalUnlock(HGLOBAL handle) { return standin::Unlock(handle); }
HGLOBAL GlobalFree(HGLOBAL handle) { return standin::Free(handle); }
#endif
