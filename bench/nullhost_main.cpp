// vcf_nullhost FILE: reads FILE through the filter with the counting host,
// the file streamed through an I/O object (nothing held but the filter's
// own buffers), and prints what the host counted.  The side-by-side
// comparison runs it as the filter's row.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/null_host.h"
#include "host/vcfhost.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // The host's own file object: read in windows, a seek only moves the
  // position, and nothing grows with the file.
  std::string error;
  IoObject *io = vcfhost::OpenFileIo(argv[1], &error);
  if (io == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  vcfbench::Counts counts;
  VwRoutineTable table{};
  VwGetRtns(&table, 22);
  VwProcBlock *block = table.AllocProc();
  VwInputBlock *input = nullptr;
  table.LocalUp(io, &input, block);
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
  vcfhost::CloseHostIo(io);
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
