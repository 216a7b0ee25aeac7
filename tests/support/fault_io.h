// The I/O object of the tests and fuzz targets: a file in memory that counts
// the host calls the filter makes (Tell, Seek, Read, the bytes delivered)
// and misbehaves on demand: reads cut to a size, a plan of failing or
// one-byte reads, failing seeks, a position moved behind the filter's back.
//
// The file is made of pieces, each placed at a position and possibly
// repeated; the gaps between them read as the end of the file.  A file
// "over 2 GiB" (a piece at a high position) or of hundreds of megabytes (a
// line repeated) therefore costs no memory.  Like a host file object, it
// addresses positions up to 4 GiB - 1 and delivers nothing beyond.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vcfilter.h"

namespace vcftest {

// What one Read does.  The values are the ones a fuzz input's control bytes
// choose (byte % 5), so they stay as they are.
enum class ReadFault : std::uint8_t {
  kNone = 0,
  kFail = 1,           // fails, storing failedCount as its count
  kFailAndMove = 2,    // fails as kFail and moves the position by moveOnFailure
  kFailHugeCount = 3,  // fails, storing a count far beyond any buffer
  kOneByte = 4,        // delivers at most one byte
};

class FaultIo {
 public:
  static constexpr std::uint32_t kWhole = 0xFFFFFFFFu;  // readCap: reads are not cut
  static constexpr std::uint32_t kHugeCount = 0xFFFFFFF0u;

  // The file `bytes` placed at position `at`; before it lies a gap.
  explicit FaultIo(std::string bytes = {}, std::uint32_t at = 0) : pos(at) {
    record_.io = IoObject{&CloseFn, &ReadFn, &WriteFn, &SeekFn, &TellFn, &GetInfoFn, nullptr};
    if (!bytes.empty()) Place(at, std::move(bytes));
  }
  FaultIo(const FaultIo &) = delete;
  FaultIo &operator=(const FaultIo &) = delete;

  // `bytes`, `times` over, from position `at` on; pieces are placed in
  // ascending order and do not overlap.
  void Place(std::uint64_t at, std::string bytes, std::uint64_t times = 1) {
    if (!bytes.empty() && times > 0) pieces_.push_back({at, std::move(bytes), times});
  }
  // `bytes`, `times` over, right after the last piece.
  void Append(std::string bytes, std::uint64_t times = 1) {
    Place(Size(), std::move(bytes), times);
  }
  // The end of the last piece.
  std::uint64_t Size() const { return pieces_.empty() ? 0 : pieces_.back().End(); }

  IoObject *object() { return &record_.io; }
  int calls() const { return tells + seeks + reads; }
  void ResetCounts() {
    tells = seeks = reads = failedReads = failedSeeks = 0;
    delivered = 0;
    seekTargets.clear();
  }

  // Where the next Read starts; a test may move it behind the filter's back.
  std::uint64_t pos = 0;

  // Misbehaviour.
  std::uint32_t readCap = kWhole;   // at most this many bytes per Read
  std::deque<ReadFault> readPlan;   // the coming Reads, one entry each; then kNone
  std::uint32_t failedCount = 5;    // the count a failing Read stores (not to be trusted)
  std::uint32_t moveOnFailure = 7;  // how far kFailAndMove moves the position
  bool failSeeks = false;           // every Seek fails, the position unchanged

  // Counters.
  int tells = 0;
  int seeks = 0;  // failed ones included
  int reads = 0;  // failed ones included
  int failedReads = 0;
  int failedSeeks = 0;                    // by failSeeks or a mode other than 0
  std::uint64_t delivered = 0;            // bytes handed out by Read
  std::vector<std::int32_t> seekTargets;  // the position of every Seek

 private:
  static constexpr std::uint64_t kEnd = 1ull << 32;

  struct Piece {
    std::uint64_t at;
    std::string bytes;
    std::uint64_t times;
    std::uint64_t End() const { return at + bytes.size() * times; }
  };

  // The routines reach the object through the record the filter holds; the
  // record is standard layout, the object itself need not be.
  struct Record {
    IoObject io;
    FaultIo *owner;
  };
  static_assert(offsetof(Record, io) == 0, "the I/O record comes first");

  static FaultIo *Self(IoObject *o) { return reinterpret_cast<Record *>(o)->owner; }

  // Copies up to `size` bytes from the position on, across pieces that
  // touch, stopping at a gap or at 4 GiB.
  std::uint32_t Copy(char *out, std::uint32_t size) const {
    std::uint32_t n = 0;
    for (const Piece &p : pieces_) {
      if (n == size) break;
      const std::uint64_t at = pos + n;
      if (p.End() <= at) continue;
      if (p.at > at) break;
      const std::uint64_t end = std::min(p.End(), kEnd);
      while (n < size && pos + n < end) {
        const std::uint64_t offset = (pos + n - p.at) % p.bytes.size();
        const std::uint64_t run =
            std::min<std::uint64_t>({p.bytes.size() - offset, size - n, end - (pos + n)});
        std::memcpy(out + n, p.bytes.data() + offset, static_cast<std::size_t>(run));
        n += static_cast<std::uint32_t>(run);
      }
    }
    return n;
  }

  static std::int32_t VW_CALL ReadFn(IoObject *o, void *buffer, std::uint32_t size,
                                     std::uint32_t *count) {
    FaultIo *f = Self(o);
    ++f->reads;
    ReadFault fault = ReadFault::kNone;
    if (!f->readPlan.empty()) {
      fault = f->readPlan.front();
      f->readPlan.pop_front();
    }
    if (fault == ReadFault::kFail || fault == ReadFault::kFailAndMove ||
        fault == ReadFault::kFailHugeCount) {
      ++f->failedReads;
      *count = fault == ReadFault::kFailHugeCount ? kHugeCount : f->failedCount;
      if (fault == ReadFault::kFailAndMove) f->pos += f->moveOnFailure;
      return -1;
    }
    std::uint32_t want = std::min(size, f->readCap);
    if (fault == ReadFault::kOneByte) want = std::min<std::uint32_t>(want, 1);
    const std::uint32_t n = f->Copy(static_cast<char *>(buffer), want);
    f->pos += n;
    f->delivered += n;
    *count = n;
    return 0;
  }

  // The filter seeks from the start only: any other mode fails, and shows
  // in failedSeeks.
  static std::int32_t VW_CALL SeekFn(IoObject *o, std::int32_t mode, std::int32_t position) {
    FaultIo *f = Self(o);
    ++f->seeks;
    f->seekTargets.push_back(position);
    if (f->failSeeks || mode != 0) {
      ++f->failedSeeks;
      return -1;
    }
    f->pos = static_cast<std::uint32_t>(position);  // an unsigned offset from the start
    return 0;
  }

  static std::int32_t VW_CALL TellFn(IoObject *o, std::int32_t *position) {
    FaultIo *f = Self(o);
    ++f->tells;
    *position = static_cast<std::int32_t>(static_cast<std::uint32_t>(f->pos));
    return 0;
  }

  static std::int32_t VW_CALL CloseFn(IoObject *) { return 0; }
  static std::int32_t VW_CALL WriteFn(IoObject *, const void *, std::uint32_t, std::uint32_t *) {
    return -1;
  }
  static std::int32_t VW_CALL GetInfoFn(IoObject *, std::int32_t, void *) { return -1; }

  Record record_{{}, this};
  std::vector<Piece> pieces_;
};

}  // namespace vcftest
