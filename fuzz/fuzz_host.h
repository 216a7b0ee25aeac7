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
#include "host/routines.h"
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

// The host's own routines take every call (host/routines.h); this sink
// keeps them flattened, counts them, answers the paragraph breaks from the
// control trailer and notes where each read ended.
using Announced = vcfhost::AnnouncedObject;

struct Host : vcfhost::OutputSink {
  std::vector<std::int32_t> out;  // every output call, flattened: slot, arg count, args
  bool keep = true;               // false: count the calls only
  std::size_t calls = 0;
  std::size_t slotCalls[VW_SLOT_COUNT + 1] = {};
  std::size_t breaks[4] = {};  // OutBreak calls by kind 0..3
  Control *answers = nullptr;  // null: never stop
  std::int32_t lastBreakKind = 0;
  // Per VwStreamRead; the context knows whether a stop was answered, the
  // card or document ended, and which objects were announced.
  vcfhost::StreamContext context;
  bool finished = false;  // OutBreak kind 2 or 3 came
  bool lastWasAnsweredStop = false;
  bool lastWasFinish = false;
  // Calls after the last break answered with a stop, and whether they are
  // only the line end that closes the summary block (emitted whole).
  int callsAfterStop = 0;
  bool onlySummaryEnd = true;

  void BeginRead() {
    context.BeginRead();
    finished = lastWasAnsweredStop = lastWasFinish = false;
    callsAfterStop = 0;
    onlySummaryEnd = true;
  }
  void Put(int slot, std::initializer_list<std::int32_t> args) {
    ++calls;
    ++slotCalls[slot];
    if (keep) {
      out.push_back(slot);
      out.push_back(static_cast<std::int32_t>(args.size()));
      out.insert(out.end(), args.begin(), args.end());
    }
    if (context.stopAnswered) {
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
    return context.stopAnswered && (callsAfterStop == 0 || (callsAfterStop == 1 && onlySummaryEnd));
  }
  template <typename T>
  void PutWords(const T &record) {
    static_assert(sizeof(T) % 4 == 0);
    if (!keep) return;
    const std::size_t at = out.size();
    out.resize(at + sizeof(T) / 4);
    std::memcpy(out.data() + at, &record, sizeof(T));
  }

  void Char(std::int32_t c) override { Put(VW_SO_CHAR, {c}); }
  void Special(std::int32_t c) override { Put(VW_SO_SPECIAL, {c}); }
  void CharHeight(std::int32_t h) override { Put(VW_SO_CHARHEIGHT, {h}); }
  void TabStop(const VwTabStop &t) override {
    Put(VW_SO_TABSTOP, {});
    PutWords(t);
  }
  void Break(std::int32_t kind, std::int32_t zero) override {
    Put(VW_SO_BREAK, {kind, zero});
    if (kind >= 0 && kind <= 3) ++breaks[kind];
    lastBreakKind = kind;
    if (kind == VW_BREAK_CARD || kind == VW_BREAK_DOCUMENT) {
      finished = true;
      lastWasFinish = true;
    }
  }
  // Once it has asked for a stop, the host goes on asking until the read
  // returns.
  int AnswerParagraphBreak(int) override {
    if (answers == nullptr) return 0;
    if (!context.stopAnswered && !answers->Bit()) return 0;
    lastWasAnsweredStop = true;
    callsAfterStop = 0;
    onlySummaryEnd = true;
    return 1;
  }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Put(VW_SO_SECTIONSTART, {a, b, c});
  }
  void ReportFailure(std::int32_t zero) override { Put(VW_SO_REPORTFAILURE, {zero}); }
  void EmbeddedObject(const VwEmbeddedObject &o) override {
    Put(VW_SO_EMBEDDEDOBJECT, {});
    PutWords(o);
  }
  void StyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord &s) override {
    Put(VW_SO_STYLEBEGIN, {marker, id});
    PutWords(s);
  }
  void StyleEnd(std::int32_t marker, std::int32_t id) override {
    Put(VW_SO_STYLEEND, {marker, id});
  }
  void GetObjectContext() override { Put(VW_SO_GETOBJECTCONTEXT, {}); }
  void StringById(std::int32_t id) override { Put(VW_SO_STRINGBYID, {id}); }
  void Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) override {
    Put(VW_SO_COMMAND, {code, a, b, c});
  }

  void Register(VwProcBlock *block) {
    context.sink = context.side = this;
    vcfhost::RegisterHostRoutines(&VwSetSoRtn, &VwSetUser, block, &context);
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
