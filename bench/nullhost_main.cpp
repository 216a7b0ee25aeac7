// vcf_nullhost FILE: reads FILE through the filter with the counting host,
// the file streamed through an I/O object (nothing held but the filter's
// own buffers), and prints what the host counted.  The side-by-side
// comparison runs it as the filter's row.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/null_host.h"

namespace {

struct FileIo {
  IoObject io;
  std::FILE *f;
};

std::FILE *F(IoObject *self) { return reinterpret_cast<FileIo *>(self)->f; }

extern "C" {
std::int32_t VW_CALL FileClose(IoObject *) { return 0; }
std::int32_t VW_CALL FileRead(IoObject *self, void *buffer, std::uint32_t size,
                              std::uint32_t *count) {
  *count = static_cast<std::uint32_t>(std::fread(buffer, 1, size, F(self)));
  return std::ferror(F(self)) ? -1 : 0;
}
std::int32_t VW_CALL FileWrite(IoObject *, const void *, std::uint32_t, std::uint32_t *count) {
  *count = 0;
  return -1;
}
std::int32_t VW_CALL FileSeek(IoObject *self, std::int32_t mode, std::int32_t position) {
  if (mode == 0)
    return fseeko(F(self), static_cast<off_t>(static_cast<std::uint32_t>(position)), SEEK_SET) == 0
               ? 0
               : -1;
  if (mode == 1) return fseeko(F(self), position, SEEK_CUR) == 0 ? 0 : -1;
  return fseeko(F(self), -static_cast<off_t>(position), SEEK_END) == 0 ? 0 : -1;
}
std::int32_t VW_CALL FileTell(IoObject *self, std::int32_t *position) {
  *position = static_cast<std::int32_t>(static_cast<std::uint32_t>(ftello(F(self))));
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
  FileIo io{{FileClose, FileRead, FileWrite, FileSeek, FileTell, FileGetInfo, nullptr}, nullptr};
  io.f = std::fopen(argv[1], "rb");
  if (io.f == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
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
  std::fclose(io.f);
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
