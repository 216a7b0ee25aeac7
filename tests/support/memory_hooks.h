// Failure hooks and counters of the global memory that the test build links
// (tests/support/memory_hooks.cpp) in place of the library's own calls, so
// that every out-of-memory path and every release can be checked.
#pragma once

namespace vwtest {
// Make the nth GlobalAlloc (counting from 1 after this call) fail; 0 never.
void FailAllocAt(int n);
// Make the nth GlobalLock fail; 0 never.
void FailLockAt(int n);
// Blocks allocated and not yet freed.
int LiveBlocks();
// Locks taken and not yet released.
int LiveLocks();
}  // namespace vwtest
