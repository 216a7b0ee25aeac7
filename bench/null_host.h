// A host that only counts: every output slot is a routine that adds one to
// its slot's counter, over an I/O object that serves a file held in memory.
// The benchmarks drive the filter through it in the framework's calling
// order, so what they measure is the filter and the protocol, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcfilter.h"

namespace vcfbench {

// An I/O object over bytes in memory; positions up to 4 GiB - 1.
struct MemoryIo {
  IoObject io;  // first, so that the object's address is the record's
  const std::uint8_t *data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t pos = 0;
};
void InitMemoryIo(MemoryIo *m, const std::string &bytes);

// What the counting routines saw.
struct Counts {
  std::uint64_t calls[VW_SLOT_COUNT + 1] = {};  // by slot number
  std::uint64_t chars = 0;                      // OutChar calls
  std::uint64_t checksum = 0;                   // sum of the characters
  std::int32_t context = 0;                     // handed out by GetObjectContext
  // The ranges of OutCommand 193, kept only when asked for.
  bool keepRanges = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  bool documentEnded = false;
  bool cardEnded = false;
};

// Registers the counting routine in every slot 1..114 of the block.
void RegisterCountingSlots(VwProcBlock *block, Counts *counts);

// One stream of the filter over bytes in memory, with the counting host.
class NullHostSession {
 public:
  NullHostSession(const std::string &bytes, Counts *counts);
  ~NullHostSession();
  NullHostSession(const NullHostSession &) = delete;
  NullHostSession &operator=(const NullHostSession &) = delete;

  bool opened() const { return opened_; }
  // Reads every card in the framework's order.  False when a read returned
  // without ending its card or the document.
  bool ReadDocument();
  VwProcBlock *block() const { return block_; }
  const VwRoutineTable &table() const { return table_; }

 private:
  VwRoutineTable table_{};
  MemoryIo io_{};
  Counts *counts_;
  VwProcBlock *block_ = nullptr;
  VwInputBlock *input_ = nullptr;
  bool opened_ = false;
};

// Drives one whole document through the filter with the counting host.
// False when the filter refused the file or did not end the document.
bool DriveNullHost(const std::string &bytes, Counts *counts);

// The counting routine of OutChar, alone: the callee of the
// one-indirect-call-per-byte baseline.
extern "C" std::int32_t VW_CALL CountChar(std::int32_t ch, VwUser u1, VwUser u2);

}  // namespace vcfbench
