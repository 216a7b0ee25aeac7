// Windows global memory as the filter uses it.
//
// On Windows this is the system's own API.  Elsewhere a small stand-in gives
// the same four calls with the two flags the filter uses
// (platform/globalmem_standin.h).  The library defines them in
// platform/globalmem.cpp; the test build links its own definitions instead,
// which can make an allocation or a lock fail and count what is still held.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstddef>
#include <cstdint>

using HGLOBAL = void *;
using UINT = unsigned int;
using BOOL = int;
using SIZE_T = std::size_t;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void *GlobalLock(HGLOBAL handle);
BOOL GlobalUnlock(HGLOBAL handle);
HGLOBAL GlobalFree(HGLOBAL handle);  // null on success, as on Windows
#endif

// A block that the filter holds locked for as long as it keeps it: its
// data, with its handle in *handle, or null with nothing held when the
// allocation or the lock fails.
inline void *AllocLocked(UINT flags, SIZE_T bytes, HGLOBAL *handle) {
  HGLOBAL h = GlobalAlloc(flags, bytes);
  if (h == nullptr) return nullptr;
  void *data = GlobalLock(h);
  if (data == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  *handle = h;
  return data;
}

// Gives back a block that AllocLocked handed out.
inline void FreeLocked(HGLOBAL handle) {
  GlobalUnlock(handle);
  GlobalFree(handle);
}
