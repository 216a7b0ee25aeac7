// A ProcBlock with an InputBlock over a fault-injecting I/O object, attached
// as the host does (VwAllocProc, VwLocalUp) and with the input stored in the
// block as opening a stream does, but without reading anything.
#pragma once

#include <string>
#include <utility>

#include "block/block.h"
#include "tests/support/fault_io.h"
#include "vcfilter.h"

namespace vcftest {

struct AttachedBlock {
  FaultIo io;
  VwProcBlock *handle = nullptr;
  VwInputBlock *inputHandle = nullptr;

  explicit AttachedBlock(std::string bytes) : io(std::move(bytes)) {
    handle = VwAllocProc();
    VwLocalUp(io.object(), &inputHandle, handle);
    if (handle != nullptr) Block(handle)->work.input = Input(inputHandle);
  }
  ~AttachedBlock() {
    if (inputHandle != nullptr) VwLocalDown(inputHandle, nullptr);
    if (handle != nullptr) VwFreeProc(handle);
  }
  AttachedBlock(const AttachedBlock &) = delete;
  AttachedBlock &operator=(const AttachedBlock &) = delete;

  ProcBlock *b() { return Block(handle); }
  InputBlock *in() { return Input(inputHandle); }
};

}  // namespace vcftest
