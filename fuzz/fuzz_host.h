// Shared pieces of the fuzz targets: the fuzz input split into a file and a
// stream of host decisions, the I/O object that can misbehave, a recording
// host, and the checks every target makes after an input.
//
// Input layout: the last byte gives the length (0..63) of a control trailer
// that stands before it; everything before the trailer is the card file.  A
// plain card file therefore stays a card file, with its last few bytes
// taken as decisions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "block/block.h"
#include "host/orvut/orvut_test.h"
#include "tests/support/fault_io.h"
#include "tests/support/memory_hooks.h"
#include "vcfilter.h"

namespace vcffuzz {

[[noreturn]] inline void Fail(const char *what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

#define VCF_FUZZ_CHECK(cond)                               \
  do {                                                     \
    if (!(cond)) ::vcffuzz::Fail(#cond " (" __FILE__ ")"); \
  } while (0)

// Host decisions taken from the control trailer; zero once it is used up.
class Control {
 public:
  Control() = default;
  Control(const std::uint8_t *p, std::size_t n) : p_(p), n_(n) {}
  std::uint8_t Byte() { return i_ < n_ ? p_[i_++] : 0; }
  bool Bit() {
    if (bit_ == 0) {
      bits_ = Byte();
      bit_ = 8;
    }
    --bit_;
    return ((bits_ >> bit_) & 1) != 0;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t U32() {
    return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16;
  }
  bool Empty() const { return i_ >= n_; }

 private:
  const std::uint8_t *p_ = nullptr;
  std::size_t n_ = 0;
  std::size_t i_ = 0;
  std::uint8_t bits_ = 0;
  int bit_ = 0;
};

struct Split {
  std::string file;
  Control control;
};

inline Split SplitInput(const std::uint8_t *data, std::size_t size) {
  Split s;
  if (size == 0) return s;
  std::size_t trailer = std::min<std::size_t>(data[size - 1] & 0x3F, size - 1);
  const std::size_t fileSize = size - 1 - trailer;
  s.file.assign(reinterpret_cast<const char *>(data), fileSize);
  s.control = Control(data + fileSize, trailer);
  return s;
}

// ---- I/O object ------------------------------------------------------------

// The tests' fault-injecting file in memory; a file "over 2 GiB" lies at a
// high position of it and costs no memory.
using vcftest::FaultIo;
using vcftest::ReadFault;

// ---- Recording host ------------------------------------------------------------

struct Announced {
  std::int32_t start = -1;
  std::int32_t end = -1;
  bool hasRange = false;
};

struct Host {
  std::vector<std::int32_t> out;  // every output call, flattened: slot, arg count, args
  bool keep = true;               // false: count the calls only
  std::size_t calls = 0;
  std::size_t slotCalls[VW_SLOT_COUNT + 1] = {};
  std::size_t breaks[4] = {};  // OutBreak calls by kind 0..3
  Control *answers = nullptr;  // null: never stop
  std::int32_t lastBreakKind = 0;
  // Per VwStreamRead.
  bool stopAnswered = false;
  bool finished = false;  // OutBreak kind 2 or 3 came
  bool lastWasAnsweredStop = false;
  bool lastWasFinish = false;
  // Calls after the last break answered with a stop, and whether they are
  // only the line end that closes the summary block (emitted whole).
  int callsAfterStop = 0;
  bool onlySummaryEnd = true;
  std::vector<Announced> announced;
  bool rangePending = false;
  Announced range;
  int contexts = 0;

  void BeginRead() {
    stopAnswered = finished = lastWasAnsweredStop = lastWasFinish = false;
    callsAfterStop = 0;
    onlySummaryEnd = true;
    announced.clear();
  }
  void Put(int slot, std::initializer_list<std::int32_t> args) {
    ++calls;
    ++slotCalls[slot];
    if (keep) {
      out.push_back(slot);
      out.push_back(static_cast<std::int32_t>(args.size()));
      out.insert(out.end(), args.begin(), args.end());
    }
    if (stopAnswered) {
      ++callsAfterStop;
      if (!(slot == VW_SO_SPECIAL && *args.begin() == VW_SPECIAL_LINE_END)) onlySummaryEnd = false;
    }
    lastWasAnsweredStop = false;
    lastWasFinish = false;
  }
  // A read that did not end its card returns right at the break answered
  // with a stop, or at the line end closing the summary block when the stop
  // was asked for inside it.
  bool StoppedWhereAsked() const {
    return stopAnswered && (callsAfterStop == 0 || (callsAfterStop == 1 && onlySummaryEnd));
  }
  void PutWords(const void *p, std::size_t bytes) {
    if (!keep) return;
    const std::size_t words = bytes / 4;
    const std::size_t at = out.size();
    out.resize(at + words);
    if (p != nullptr) std::memcpy(out.data() + at, p, words * 4);
  }

  static Host *From(VwUser u) { return reinterpret_cast<Host *>(u); }

  static std::int32_t OutChar(std::int32_t c, VwUser u, VwUser) {
    From(u)->Put(VW_SO_CHAR, {c});
    return 0;
  }
  static std::int32_t OutSpecial(std::int32_t c, VwUser u, VwUser) {
    From(u)->Put(VW_SO_SPECIAL, {c});
    return 0;
  }
  static std::int32_t OutCharHeight(std::int32_t h, VwUser u, VwUser) {
    From(u)->Put(VW_SO_CHARHEIGHT, {h});
    return 0;
  }
  static std::int32_t OutTabStop(const VwTabStop *t, VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_TABSTOP, {});
    h->PutWords(t, sizeof *t);
    return 0;
  }
  static std::int32_t OutBreak(std::int32_t kind, std::int32_t zero, VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_BREAK, {kind, zero});
    if (kind >= 0 && kind <= 3) ++h->breaks[kind];
    h->lastBreakKind = kind;
    if (kind == VW_BREAK_CARD || kind == VW_BREAK_DOCUMENT) {
      h->finished = true;
      h->lastWasFinish = true;
      return 0;
    }
    if (kind != VW_BREAK_PARAGRAPH || h->answers == nullptr) return 0;
    // Once it has asked for a stop, the host goes on asking until the read
    // returns.
    if (h->stopAnswered || h->answers->Bit()) {
      h->stopAnswered = true;
      h->lastWasAnsweredStop = true;
      h->callsAfterStop = 0;
      h->onlySummaryEnd = true;
      return 1;
    }
    return 0;
  }
  static std::int32_t OutSectionStart(std::int32_t a, std::int32_t b, std::int32_t c, VwUser u,
                                      VwUser) {
    From(u)->Put(VW_SO_SECTIONSTART, {a, b, c});
    return 0;
  }
  static std::int32_t ReportFailure(std::int32_t zero, VwUser u, VwUser) {
    From(u)->Put(VW_SO_REPORTFAILURE, {zero});
    return VW_FAILURE;
  }
  static std::int32_t OutEmbeddedObject(const VwEmbeddedObject *o, VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_EMBEDDEDOBJECT, {});
    h->PutWords(o, sizeof *o);
    Announced a = h->range;
    a.hasRange = h->rangePending;
    h->rangePending = false;
    h->announced.push_back(a);
    return 0;
  }
  static std::int32_t OutStyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord *s,
                                    VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_STYLEBEGIN, {marker, id});
    h->PutWords(s, sizeof *s);
    return 0;
  }
  static std::int32_t OutStyleEnd(std::int32_t marker, std::int32_t id, VwUser u, VwUser) {
    From(u)->Put(VW_SO_STYLEEND, {marker, id});
    return 0;
  }
  static std::int32_t GetObjectContext(std::int32_t *context, VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_GETOBJECTCONTEXT, {});
    if (context != nullptr) *context = ++h->contexts;
    return 0;
  }
  static std::int32_t OutStringById(std::int32_t id, VwUser u, VwUser) {
    From(u)->Put(VW_SO_STRINGBYID, {id});
    return 0;
  }
  static std::int32_t OutCommand(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c,
                                 VwUser u, VwUser) {
    Host *h = From(u);
    h->Put(VW_SO_COMMAND, {code, a, b, c});
    if (code == VW_CMD_OBJECT_DATA) {
      h->rangePending = true;
      h->range.start = b;
      h->range.end = c;
    }
    return 0;
  }

  template <typename Fn>
  static VwRoutine R(Fn f) {
    return reinterpret_cast<VwRoutine>(f);
  }

  void Register(VwProcBlock *block) {
    VwSetSoRtn(VW_SO_CHAR, R(&OutChar), block);
    VwSetSoRtn(VW_SO_SPECIAL, R(&OutSpecial), block);
    VwSetSoRtn(VW_SO_CHARHEIGHT, R(&OutCharHeight), block);
    VwSetSoRtn(VW_SO_TABSTOP, R(&OutTabStop), block);
    VwSetSoRtn(VW_SO_BREAK, R(&OutBreak), block);
    VwSetSoRtn(VW_SO_SECTIONSTART, R(&OutSectionStart), block);
    VwSetSoRtn(VW_SO_REPORTFAILURE, R(&ReportFailure), block);
    VwSetSoRtn(VW_SO_EMBEDDEDOBJECT, R(&OutEmbeddedObject), block);
    VwSetSoRtn(VW_SO_STYLEBEGIN, R(&OutStyleBegin), block);
    VwSetSoRtn(VW_SO_STYLEEND, R(&OutStyleEnd), block);
    VwSetSoRtn(VW_SO_GETOBJECTCONTEXT, R(&GetObjectContext), block);
    VwSetSoRtn(VW_SO_STRINGBYID, R(&OutStringById), block);
    VwSetSoRtn(VW_SO_COMMAND, R(&OutCommand), block);
    const VwUser self = reinterpret_cast<VwUser>(this);
    VwSetUser(self, self, block);
  }
};

// Seeks a base64 stream of `len` decoded bytes, read up to *pos, and checks
// the result against the stream's rules: the low 16 bits of the mode count
// (0 from the start, 1 from here, 2 back from the end); a target before the
// start fails and one past the end is the end of the data, neither moving
// the position; Tell gives the position after.
inline void CheckedSeek(IoObject *s, std::int32_t mode, std::int32_t offset, std::int64_t len,
                        std::int64_t *pos) {
  const int from = mode & 0xFFFF;
  std::int64_t target = offset;
  if (from == 1) target = *pos + offset;
  if (from == 2) target = len - offset;
  const std::int32_t r = s->Seek(s, mode, offset);
  if (target < 0) {
    VCF_FUZZ_CHECK(r == VW_FAILURE);
  } else if (target > len) {
    VCF_FUZZ_CHECK(r == VW_END_OF_DATA);
  } else {
    VCF_FUZZ_CHECK(r == 0);
    *pos = target;
  }
  std::int32_t told = -1;
  VCF_FUZZ_CHECK(s->Tell(s, &told) == 0 && told == *pos);
}

// The output a file of `n` bytes may cause: a small constant per byte.
inline std::size_t OutputBound(std::size_t n) { return 64 * n + 4096; }

// Nothing the filter allocated, and no byte store, outlives the stream.
inline void CheckNothingLeft() {
  VCF_FUZZ_CHECK(vwtest::LiveBlocks() == 0);
  VCF_FUZZ_CHECK(vwtest::LiveLocks() == 0);
  VCF_FUZZ_CHECK(orvuttest::LiveStores() == 0);
}

inline void ResetFaults() {
  vwtest::FailAllocAt(0);
  vwtest::FailLockAt(0);
  orvuttest::FailCreateAt(0);
  orvuttest::FailWriteAt(0);
  orvuttest::ShortWriteAt(0);
}

}  // namespace vcffuzz
