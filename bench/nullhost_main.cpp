// vcf_nullhost FILE: reads FILE through the filter with the counting host,
// the file streamed through an I/O object (nothing held but the filter's
// own buffers), and prints what the host counted.  The side-by-side
// comparison runs it as the filter's row.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/null_host.h"

namespace {

// A file object as a host would make one: the file is read in 64 KB
// windows with pread, and a seek only moves the position, so the filter's
// rewinds to a card's start and the summary's seeks into the card are
// served from the window without a system call.  Nothing grows with the
// file.
constexpr std::uint32_t kWindow = 64u << 10;

struct FileIo {
  IoObject io;  // first, so that the object's address is the record's
  int fd = -1;
  std::uint32_t size = 0;
  std::uint32_t pos = 0;
  std::uint32_t windowStart = 0;
  std::uint32_t windowLength = 0;
  std::uint8_t window[kWindow];
};

FileIo *Self(IoObject *io) { return reinterpret_cast<FileIo *>(io); }

extern "C" {
std::int32_t VW_CALL FileClose(IoObject *) { return 0; }
std::int32_t VW_CALL FileRead(IoObject *io, void *buffer, std::uint32_t size,
                              std::uint32_t *count) {
  FileIo *f = Self(io);
  auto *out = static_cast<std::uint8_t *>(buffer);
  std::uint32_t done = 0;
  while (done < size && f->pos < f->size) {
    if (f->pos < f->windowStart || f->pos >= f->windowStart + f->windowLength) {
      f->windowStart = f->pos & ~4095u;
      const ssize_t n = pread(f->fd, f->window, kWindow, f->windowStart);
      if (n <= 0) {
        f->windowLength = 0;
        *count = done;
        return n < 0 ? -1 : 0;
      }
      f->windowLength = static_cast<std::uint32_t>(n);
      if (f->pos >= f->windowStart + f->windowLength) break;
    }
    const std::uint32_t offset = f->pos - f->windowStart;
    std::uint32_t n = f->windowLength - offset;
    if (n > size - done) n = size - done;
    std::memcpy(out + done, f->window + offset, n);
    done += n;
    f->pos += n;
  }
  *count = done;
  return 0;
}
std::int32_t VW_CALL FileWrite(IoObject *, const void *, std::uint32_t, std::uint32_t *count) {
  *count = 0;
  return -1;
}
std::int32_t VW_CALL FileSeek(IoObject *io, std::int32_t mode, std::int32_t position) {
  FileIo *f = Self(io);
  const auto p = static_cast<std::uint32_t>(position);
  if (mode == 0) {
    f->pos = p;
  } else if (mode == 1) {
    f->pos += p;
  } else {
    f->pos = f->size - p;
  }
  return 0;
}
std::int32_t VW_CALL FileTell(IoObject *io, std::int32_t *position) {
  *position = static_cast<std::int32_t>(Self(io)->pos);
  return 0;
}
std::int32_t VW_CALL FileGetInfo(IoObject *, std::int32_t, void *) { return -1; }
}  // extern "C"

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  static FileIo io;
  io.io = IoObject{FileClose, FileRead, FileWrite, FileSeek, FileTell, FileGetInfo, nullptr};
  io.fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (io.fd < 0 || fstat(io.fd, &st) != 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  if (st.st_size >= (1ll << 32)) {
    std::fprintf(stderr, "%s: files of 4 GiB and more cannot be addressed\n", argv[1]);
    return 1;
  }
  io.size = static_cast<std::uint32_t>(st.st_size);
  vcfbench::Counts counts;
  VwRoutineTable table{};
  VwGetRtns(&table, 22);
  VwProcBlock *block = table.AllocProc();
  VwInputBlock *input = nullptr;
  table.LocalUp(&io.io, &input, block);
  vcfbench::RegisterCountingSlots(block, &counts);
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = input != nullptr && table.StreamOpen(input, VW_FILE_TYPE_VCARD, 0, nullptr, block) == 0;
  while (ok && !counts.documentEnded) {
    table.StreamSection(nullptr, block);
    table.StreamTell(nullptr, block);
    counts.cardEnded = false;
    table.StreamRead(nullptr, block);
    if (!counts.cardEnded && !counts.documentEnded) ok = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  IoObject *back = nullptr;
  if (input != nullptr) table.LocalDown(input, &back);
  table.FreeProc(block);
  close(io.fd);
  std::printf("cards %llu OutChar %llu checksum %llu seconds %.3f\n",
              static_cast<unsigned long long>(counts.calls[VW_SO_SECTIONSTART]),
              static_cast<unsigned long long>(counts.chars),
              static_cast<unsigned long long>(counts.checksum), seconds);
  // Every slot's count: two builds of the filter that read the same file
  // alike print the same lines.
  for (int slot = 0; slot <= VW_SLOT_COUNT; ++slot) {
    if (counts.calls[slot] != 0)
      std::printf("slot %d calls %llu\n", slot,
                  static_cast<unsigned long long>(counts.calls[slot]));
  }
  return ok ? 0 : 1;
}
