// Positions in stdio files as 64-bit numbers on every platform.  A page's
// body, its object spool and the paging index grow with the document, and
// an input may be larger than 2 GiB, so `long` (32 bits on Windows and on
// 32-bit Linux) cannot hold them.  The build gives every host source 64-bit
// file offsets (_FILE_OFFSET_BITS=64 off Windows), so that tmpfile and fopen
// make files that may grow past 2 GiB too.
#pragma once

#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <sys/types.h>
static_assert(sizeof(off_t) == 8, "host sources are built with 64-bit file offsets");
#endif

namespace vcfhost {

// fseek with a 64-bit offset: 0 on success.
inline int SeekFile(std::FILE *f, std::int64_t offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(f, offset, whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

// ftell as a 64-bit position; -1 on failure.
inline std::int64_t TellFile(std::FILE *f) {
#if defined(_WIN32)
  return _ftelli64(f);
#else
  return ftello(f);
#endif
}

}  // namespace vcfhost
