// vcf_nullhost [--counting] FILE: reads FILE through the filter with a null
// host, the file read through the host's file object (64 KB windows, a seek
// only moves the position, nothing grows with the file), and prints what it
// saw.  The host's routines are empty unless --counting asks for the host
// that counts every call, whose counts it then prints by slot: two builds
// of the filter that read the same file alike print the same lines.  The
// side-by-side comparison runs it as the filter's rows.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/null_host.h"
#include "host/vcfhost.h"

namespace {

void PrintCounts(const vcfbench::Counts &counts) {
  std::printf("OutChar %llu checksum %llu\n", static_cast<unsigned long long>(counts.chars),
              static_cast<unsigned long long>(counts.checksum));
  for (int slot = 0; slot <= VW_SLOT_COUNT; ++slot) {
    if (counts.calls[slot] != 0)
      std::printf("slot %d calls %llu\n", slot,
                  static_cast<unsigned long long>(counts.calls[slot]));
  }
}

}  // namespace

int main(int argc, char **argv) {
  const bool counting = argc == 3 && std::strcmp(argv[1], "--counting") == 0;
  if (argc != 2 && !counting) {
    std::fprintf(stderr, "usage: %s [--counting] FILE\n", argv[0]);
    return 2;
  }
  std::string error;
  IoObject *io = vcfhost::OpenFileIo(argv[argc - 1], &error);
  if (io == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  vcfbench::Counts counts;
  std::int32_t lastBreak = 0;
  const vcfbench::NullHost host =
      counting ? vcfbench::CountingHost(&counts) : vcfbench::EmptyHost(&lastBreak);
  const auto t0 = std::chrono::steady_clock::now();
  long cards = -1;
  {
    vcfbench::NullHostSession session(io, host);
    cards = session.ReadDocument();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  vcfhost::CloseHostIo(io);
  std::printf("cards %ld seconds %.3f\n", cards, seconds);
  if (counting) PrintCounts(counts);
  return cards >= 0 ? 0 : 1;
}
