// The host's I/O objects over the card text: one over bytes in memory, one
// over a file (a pipe, or any file that cannot seek, is first copied to a
// temporary file).  Positions are 32-bit and a mode-0 position is taken as an
// unsigned offset, so a file object addresses every byte below 4 GiB; the
// file itself is read with 64-bit offsets.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/file_offset.h"
#include "host/vcfhost.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define VCF_FSTAT _fstat64
#define VCF_STAT_STRUCT struct _stat64
#define VCF_FILENO _fileno
#define VCF_DUP _dup
#define VCF_FDOPEN _fdopen
#define VCF_CLOSE _close
#else
#include <unistd.h>
#define VCF_FSTAT fstat
#define VCF_STAT_STRUCT struct stat
#define VCF_FILENO fileno
#define VCF_DUP dup
#define VCF_FDOPEN fdopen
#define VCF_CLOSE close
#endif

namespace vcfhost {
namespace {

constexpr unsigned long long kPositionLimit = 0x100000000ull;  // 4 GiB

// A file is read in windows of this size.  The filter reads 2 KB at a time
// and seeks back to the start of each card and into it for the summary; a
// seek only moves the position, and reads inside the window need no system
// call.  The window is read, not mapped: a mapped file that another program
// shortens while it is read would stop this one with a signal, and mapping
// measured no faster here.
constexpr std::size_t kFileWindow = 64u << 10;
// A window starts a little before the position asked for, at a multiple of
// this: the filter's seek back to a card's start, or into it, then most
// often lands in the window already read.
constexpr unsigned long long kWindowAlign = 4096;

// A stretch of the file held in memory: [bytes, bytes + size) are the
// file's bytes from start on.
struct Window {
  const unsigned char *bytes = nullptr;
  std::size_t size = 0;
  unsigned long long start = 0;
  std::unique_ptr<unsigned char[]> buffer;  // a file's, made at its first fill

  bool Holds(unsigned long long at) const { return at >= start && at - start < size; }
};

// Both objects share this record; `file` is null for the memory object,
// whose one window is all of its bytes.  A file keeps two windows, the one
// read last and the one before: a card that began before the last window's
// start is read again, for the summary and the output pass, from the window
// before, where reading it again from the file would cost a whole window.
struct HostIo {
  IoObject io;  // first member: the filter sees only this
  std::string bytes;
  std::FILE *file = nullptr;
  unsigned long long size = 0;
  unsigned long long pos = 0;
  Window window[2];
  int current = 0;  // the window read from last
};

// Reads up to n bytes of the file from `at` into `to`, where the file
// position does not matter (it is not moved on POSIX systems: one system
// call a window, and a standard input shared with others keeps its place):
// how many, fewer only at the file's end, or -1 when the file cannot be
// positioned or read.
long long ReadFileAt(std::FILE *f, unsigned long long at, unsigned char *to, std::size_t n) {
#if defined(_WIN32)
  if (SeekFile(f, static_cast<std::int64_t>(at), SEEK_SET) != 0) return -1;
  const std::size_t got = std::fread(to, 1, n, f);
  if (std::ferror(f)) {
    std::clearerr(f);
    return -1;
  }
  return static_cast<long long>(got);
#else
  const int fd = VCF_FILENO(f);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, to + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(got);
#endif
}

// Makes window w of the file the one that holds position `at`.
// VW_FAILURE when the file cannot be positioned or read; otherwise
// VW_OK, the window holding `at` unless the file ends before it.
int32_t FillWindow(HostIo *h, Window *w, unsigned long long at) {
  w->bytes = nullptr;
  w->size = 0;
  w->start = at & ~(kWindowAlign - 1);
  if (w->start >= h->size) return VW_OK;  // nothing there to read
  // Not zeroed: only what was read is ever looked at.  No exception may
  // leave a routine the filter calls.
  if (w->buffer == nullptr) w->buffer.reset(new (std::nothrow) unsigned char[kFileWindow]);
  if (w->buffer == nullptr) return VW_FAILURE;
  const long long n = ReadFileAt(h->file, w->start, w->buffer.get(), kFileWindow);
  if (n < 0) return VW_FAILURE;
  w->bytes = w->buffer.get();
  w->size = static_cast<std::size_t>(n);
  return VW_OK;
}

// The bytes of a window from `at` on, the window read last or the one
// before, else the older of the two filled first: VW_FAILURE as FillWindow
// gives it, or VW_OK with no bytes at the end of the file.
int32_t WindowAt(HostIo *h, unsigned long long at, const unsigned char **bytes, std::size_t *n) {
  if (!h->window[h->current].Holds(at)) {
    const int other = 1 - h->current;
    if (!h->window[other].Holds(at)) {
      if (h->file == nullptr || FillWindow(h, &h->window[other], at) != VW_OK) {
        *n = 0;
        return h->file == nullptr ? VW_OK : VW_FAILURE;
      }
      if (!h->window[other].Holds(at)) {  // the file ended early
        *n = 0;
        return VW_OK;
      }
    }
    h->current = other;
  }
  const Window &w = h->window[h->current];
  const auto offset = static_cast<std::size_t>(at - w.start);
  *bytes = w.bytes + offset;
  *n = w.size - offset;
  return VW_OK;
}

HostIo *Self(IoObject *io) { return reinterpret_cast<HostIo *>(io); }

// Close is the host's own business (CloseHostIo); the filter never closes the
// file object, and a call through the entry changes nothing.
int32_t VW_CALL IoClose(IoObject *) { return VW_OK; }

int32_t VW_CALL IoRead(IoObject *io, void *buffer, uint32_t size, uint32_t *count) {
  HostIo *h = Self(io);
  if (count != nullptr) *count = 0;
  if (buffer == nullptr && size != 0) return VW_FAILURE;
  // Nothing at or past 4 GiB can be addressed, so nothing there is read.
  if (h->pos >= kPositionLimit) return VW_FAILURE;
  unsigned long long want = size;
  if (h->pos + want > kPositionLimit) want = kPositionLimit - h->pos;
  if (h->pos >= h->size) return VW_OK;  // end of the data: 0 bytes
  if (h->pos + want > h->size) want = h->size - h->pos;
  auto *out = static_cast<unsigned char *>(buffer);
  std::size_t got = 0;
  while (got < want) {
    const unsigned char *from = nullptr;
    std::size_t n = 0;
    if (WindowAt(h, h->pos + got, &from, &n) != VW_OK) {
      if (got == 0) return VW_FAILURE;
      break;
    }
    if (n == 0) break;
    if (n > want - got) n = static_cast<std::size_t>(want - got);
    std::memcpy(out + got, from, n);
    got += n;
  }
  h->pos += got;
  if (count != nullptr) *count = static_cast<uint32_t>(got);
  return VW_OK;
}

int32_t VW_CALL IoWrite(IoObject *, const void *, uint32_t, uint32_t *count) {
  if (count != nullptr) *count = 0;
  return VW_FAILURE;  // the card text is read only
}

// Mode 0: unsigned offset from the start; mode 1: signed, from the current
// position; mode 2: back from the end.  The target must not lie before the
// start and must be below 4 GiB; otherwise nothing moves.  A target past the
// end is taken (the filter may keep such a position after reading past the
// end); a read there gives 0 bytes.
int32_t VW_CALL IoSeek(IoObject *io, int32_t mode, int32_t position) {
  HostIo *h = Self(io);
  long long target = 0;
  switch (mode) {
    case 0:
      target = static_cast<long long>(static_cast<uint32_t>(position));
      break;
    case 1:
      target = static_cast<long long>(h->pos) + position;
      break;
    case 2:
      target = static_cast<long long>(h->size) - position;
      break;
    default:
      return VW_FAILURE;
  }
  if (target < 0 || static_cast<unsigned long long>(target) >= kPositionLimit) return VW_FAILURE;
  h->pos = static_cast<unsigned long long>(target);
  return VW_OK;
}

int32_t VW_CALL IoTell(IoObject *io, int32_t *position) {
  HostIo *h = Self(io);
  if (position == nullptr) return VW_FAILURE;
  if (h->pos >= kPositionLimit) {
    *position = -1;  // past the last addressable byte: no position to give
    return VW_FAILURE;
  }
  *position = static_cast<int32_t>(static_cast<uint32_t>(h->pos));
  return VW_OK;
}

int32_t VW_CALL IoGetInfo(IoObject *, int32_t, void *) { return VW_NO_INFO; }

HostIo *NewIo() {
  HostIo *h = new (std::nothrow) HostIo;
  if (h == nullptr) return nullptr;
  h->io.Close = IoClose;
  h->io.Read = IoRead;
  h->io.Write = IoWrite;
  h->io.Seek = IoSeek;
  h->io.Tell = IoTell;
  h->io.GetInfo = IoGetInfo;
  h->io.Reserved = nullptr;
  return h;
}

}  // namespace

IoObject *OpenMemoryIo(std::string bytes) {
  HostIo *h = NewIo();
  if (h == nullptr) return nullptr;
  h->bytes = std::move(bytes);
  h->size = h->bytes.size();
  h->window[0].bytes = reinterpret_cast<const unsigned char *>(h->bytes.data());
  h->window[0].size = h->bytes.size();
  return &h->io;
}

namespace {

// Whether `f` is a regular file (which can be sized and positioned); a pipe,
// a FIFO, a terminal or a socket is not.
bool IsRegularFile(std::FILE *f) {
  VCF_STAT_STRUCT st;
  return VCF_FSTAT(VCF_FILENO(f), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

// Copies what is left to read of `in` into a new temporary file, in chunks
// of a fixed size, and returns that file positioned at its start; null with
// a message on failure.  The filter seeks to every card and back, which a
// pipe cannot do; the copy can.
std::FILE *Spool(std::FILE *in, const std::string &name, std::string *error) {
  std::FILE *copy = std::tmpfile();
  if (copy == nullptr) {
    *error = "cannot make a temporary file for " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  std::vector<unsigned char> chunk(kFileWindow);
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    if (n > 0 && std::fwrite(chunk.data(), 1, n, copy) != n) {
      *error = "cannot copy " + name + " to a temporary file: " + std::strerror(errno);
      std::fclose(copy);
      return nullptr;
    }
    if (n < chunk.size()) break;
  }
  if (std::ferror(in)) {
    *error = "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
    std::fclose(copy);
    return nullptr;
  }
  if (std::fflush(copy) != 0 || SeekFile(copy, 0, SEEK_SET) != 0) {
    *error = "cannot copy " + name + " to a temporary file: " + std::strerror(errno);
    std::fclose(copy);
    return nullptr;
  }
  return copy;
}

// The file object over an open file, which it then owns (it is closed on
// failure too).  `name` names the file in messages.
IoObject *AdoptFile(std::FILE *f, const std::string &name, std::string *error) {
  long long size = -1;
  if (SeekFile(f, 0, SEEK_END) == 0) size = TellFile(f);
  if (size < 0) {
    // A directory opens on some systems and then cannot be sized or read.
    *error = "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
    std::fclose(f);
    return nullptr;
  }
  // Probe one byte so that an unreadable file (a directory) is refused here.
  if (size > 0) {
    if (SeekFile(f, 0, SEEK_SET) != 0 || std::fgetc(f) == EOF) {
      *error = "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
      std::fclose(f);
      return nullptr;
    }
  } else {
    std::fgetc(f);
    if (std::ferror(f)) {
      *error = "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
      std::fclose(f);
      return nullptr;
    }
  }
  HostIo *h = NewIo();
  if (h == nullptr) {
    std::fclose(f);
    *error = "out of memory";
    return nullptr;
  }
  h->file = f;
  h->size = static_cast<unsigned long long>(size);
  return &h->io;
}

// A file that is not regular is read once, into a copy.
IoObject *OpenStream(std::FILE *f, const std::string &name, std::string *error) {
  if (IsRegularFile(f)) return AdoptFile(f, name, error);
  std::FILE *copy = Spool(f, name, error);
  std::fclose(f);
  return copy == nullptr ? nullptr : AdoptFile(copy, name, error);
}

}  // namespace

IoObject *OpenFileIo(const std::string &path, std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return OpenStream(f, path, error);
}

IoObject *OpenStdinIo(std::string *error) {
  const std::string name = "the standard input";
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  // A regular file redirected to the standard input is read where it lies,
  // from its start, when nothing has been read from it; anything else (a
  // pipe, a terminal, a file read partly) is copied from where it stands.
  // The object's own handle leaves the standard input open.
  const int fd = VCF_DUP(VCF_FILENO(stdin));
  std::FILE *f = fd < 0 ? nullptr : VCF_FDOPEN(fd, "rb");
  if (f == nullptr) {
    if (fd >= 0) VCF_CLOSE(fd);
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  if (IsRegularFile(f) && TellFile(f) == 0) return AdoptFile(f, name, error);
  std::FILE *copy = Spool(f, name, error);
  std::fclose(f);
  return copy == nullptr ? nullptr : AdoptFile(copy, name, error);
}

void CloseHostIo(IoObject *io) {
  if (io == nullptr) return;
  HostIo *h = Self(io);
  if (h->file != nullptr) std::fclose(h->file);
  delete h;
}

bool IsHostIo(const IoObject *io) { return io != nullptr && io->Read == IoRead; }

bool ViewHostIo(IoObject *io, std::uint64_t at, std::string_view *bytes) {
  *bytes = {};
  if (!IsHostIo(io) || at >= kPositionLimit) return false;
  HostIo *h = Self(io);
  if (at >= h->size) return true;
  const unsigned char *from = nullptr;
  std::size_t n = 0;
  if (WindowAt(h, at, &from, &n) != VW_OK) return false;
  // As far as a read could reach: the size the file had when opened, and
  // the last addressable byte.
  const unsigned long long end = h->size < kPositionLimit ? h->size : kPositionLimit;
  if (n > end - at) n = static_cast<std::size_t>(end - at);
  *bytes = std::string_view(reinterpret_cast<const char *>(from), n);
  return true;
}

}  // namespace vcfhost
