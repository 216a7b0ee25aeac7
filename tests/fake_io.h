// A fake I/O object over bytes in memory that counts the host calls the
// filter makes (Tell, Seek, Read) and can misbehave on demand: short reads,
// failed reads, failed seeks, a position moved behind the filter's back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter/block.h"
#include "vcfilter.h"

namespace vcftest {

struct FakeIo;

// The record the filter sees: the I/O routines, then the fake they belong to.
struct FakeIoRecord {
  IoObject io;
  FakeIo *owner;
};
static_assert(offsetof(FakeIoRecord, io) == 0, "the I/O record comes first");

struct FakeIo {
  FakeIoRecord record{{}, this};
  IoObject &io = record.io;
  std::string data;
  std::uint32_t pos = 0;

  int tells = 0;
  int seeks = 0;
  int reads = 0;
  std::vector<std::int32_t> seekTargets;

  // Misbehaviour.
  std::uint32_t maxChunk = 0xFFFFFFFFu;  // at most this many bytes per Read
  int failReads = 0;                     // the next N Reads fail
  std::uint32_t garbageCount = 777;      // count stored by a failing Read
  std::uint32_t moveOnFailedRead = 0;    // a failing Read moves the position by this
  bool failSeeks = false;                // every Seek fails (position unchanged)

  explicit FakeIo(std::string bytes = {}) : data(std::move(bytes)) {
    io.Close = [](IoObject *) -> std::int32_t { return 0; };
    io.Read = &ReadFn;
    io.Write = [](IoObject *, const void *, std::uint32_t, std::uint32_t *) -> std::int32_t {
      return -1;
    };
    io.Seek = &SeekFn;
    io.Tell = &TellFn;
    io.GetInfo = [](IoObject *, std::int32_t, void *) -> std::int32_t { return -1; };
  }
  FakeIo(const FakeIo &) = delete;
  FakeIo &operator=(const FakeIo &) = delete;

  IoObject *object() { return &io; }
  int calls() const { return tells + seeks + reads; }
  void ResetCounts() {
    tells = seeks = reads = 0;
    seekTargets.clear();
  }

 private:
  static FakeIo *Self(IoObject *o) { return reinterpret_cast<FakeIoRecord *>(o)->owner; }

  static std::int32_t ReadFn(IoObject *o, void *buffer, std::uint32_t size, std::uint32_t *count) {
    FakeIo *f = Self(o);
    ++f->reads;
    if (f->failReads > 0) {
      --f->failReads;
      *count = f->garbageCount;
      f->pos += f->moveOnFailedRead;
      return -1;
    }
    std::uint32_t n = 0;
    if (f->pos < f->data.size()) {
      n = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(f->data.size()) - f->pos);
      n = std::min(n, f->maxChunk);
      std::memcpy(buffer, f->data.data() + f->pos, n);
    }
    f->pos += n;
    *count = n;
    return 0;
  }

  static std::int32_t SeekFn(IoObject *o, std::int32_t mode, std::int32_t position) {
    FakeIo *f = Self(o);
    ++f->seeks;
    f->seekTargets.push_back(position);
    if (f->failSeeks || mode != 0) return -1;
    f->pos = static_cast<std::uint32_t>(position);
    return 0;
  }

  static std::int32_t TellFn(IoObject *o, std::int32_t *position) {
    FakeIo *f = Self(o);
    ++f->tells;
    *position = static_cast<std::int32_t>(f->pos);
    return 0;
  }
};

// The byte at `position` of a pattern file: 1..251 by the position modulo 251
// (a prime, so that a byte taken from the wrong place of a stretch shows);
// never 0 (the zero-filled buffer), never 0xFF (the end of the input).
inline int PatternByte(std::uint32_t position) { return static_cast<int>(position % 251) + 1; }

inline std::string PatternBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>(PatternByte(static_cast<std::uint32_t>(i)));
  }
  return s;
}

// A ProcBlock with an InputBlock over a fake I/O object, attached as the host
// does (VwAllocProc, VwLocalUp) and with the input stored in the block as
// opening a stream does, but without reading anything.
struct AttachedBlock {
  FakeIo fake;
  VwProcBlock *handle = nullptr;
  VwInputBlock *inputHandle = nullptr;

  explicit AttachedBlock(std::string bytes) : fake(std::move(bytes)) {
    handle = VwAllocProc();
    VwLocalUp(fake.object(), &inputHandle, handle);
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
