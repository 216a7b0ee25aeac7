#include "bench/empty_host.h"

namespace vcfbench {
namespace {

extern "C" {

// Every slot but OutChar, OutBreak and ReportFailure: called with any
// arguments, which the C calling convention lets the caller remove.
std::int32_t VW_CALL EmptyRoutine() { return 0; }

// A failure is answered as the framework answers it, so that a file with
// faults takes the same path under every host.
std::int32_t VW_CALL EmptyReportFailure(std::int32_t, VwUser, VwUser) { return VW_FAILURE; }

std::int32_t VW_CALL KeepBreak(std::int32_t kind, std::int32_t, VwUser u1, VwUser) {
  *reinterpret_cast<std::int32_t *>(u1) = kind;
  return 0;
}

}  // extern "C"

}  // namespace

extern "C" std::int32_t VW_CALL EmptyOutChar(std::int32_t, VwUser, VwUser) { return 0; }

void RegisterEmptySlots(VwProcBlock *block, std::int32_t *lastBreak) {
  for (int slot = 1; slot <= VW_SLOT_COUNT; ++slot) {
    auto r = reinterpret_cast<VwRoutine>(EmptyRoutine);
    if (slot == VW_SO_CHAR) r = reinterpret_cast<VwRoutine>(EmptyOutChar);
    if (slot == VW_SO_BREAK) r = reinterpret_cast<VwRoutine>(KeepBreak);
    if (slot == VW_SO_REPORTFAILURE) r = reinterpret_cast<VwRoutine>(EmptyReportFailure);
    VwSetSoRtn(slot, r, block);
  }
  VwSetUser(reinterpret_cast<VwUser>(lastBreak), 0, block);
}

}  // namespace vcfbench
