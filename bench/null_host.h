// The benchmarks' driver: one stream of the filter over an I/O object, read
// card by card in the framework's calling order, with the output routines of
// one of the null hosts (empty_host.h, counting_host.h).  What it measures
// is the filter and the protocol, nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "bench/counting_host.h"
#include "vcfilter.h"

namespace vcfbench {

// An I/O object over bytes in memory; positions up to 4 GiB - 1.  A read is
// a copy: no system call.
struct MemoryIo {
  IoObject io;  // first, so that the object's address is the record's
  const std::uint8_t *data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t pos = 0;
};
void InitMemoryIo(MemoryIo *m, const std::string &bytes);

// A null host as the driver sees it: a routine that registers its output
// routines (and user values) in a block, and the place where its OutBreak
// routine keeps the kind of the latest break.
struct NullHost {
  void (*registerSlots)(VwProcBlock *block, void *state);
  void *state;
  const std::int32_t *lastBreak;
};

// The two null hosts: every routine empty (the headline), and every routine
// counting.
NullHost EmptyHost(std::int32_t *lastBreak);
NullHost CountingHost(Counts *counts);

class NullHostSession {
 public:
  NullHostSession(IoObject *io, const NullHost &host);
  ~NullHostSession();
  NullHostSession(const NullHostSession &) = delete;
  NullHostSession &operator=(const NullHostSession &) = delete;

  bool opened() const { return opened_; }
  // Reads every card in the framework's order and returns the number of
  // cards, or -1 when the file was refused or a read returned without
  // ending its card or the document.
  long ReadDocument();
  VwProcBlock *block() const { return block_; }
  const VwRoutineTable &table() const { return table_; }

 private:
  VwRoutineTable table_{};
  NullHost host_;
  VwProcBlock *block_ = nullptr;
  VwInputBlock *input_ = nullptr;
  bool opened_ = false;
};

// One whole document from memory through the filter with the host; the
// number of cards, or -1 (see ReadDocument).
long DriveNullHost(const std::string &bytes, const NullHost &host);

}  // namespace vcfbench
