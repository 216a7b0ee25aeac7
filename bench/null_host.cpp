/*
 * Drives the filter over a document without a real host. A MemoryIo serves the bytes, a NullHost
 * supplies the output routines, and a NullHostSession joins the two for one stream. The filter
 * reports progress only through the host's break routine, so the card loop reads the break kind
 * through a pointer that the host shares with it.
 */
#include "bench/null_host.h"

#include <cstring>

#include "bench/empty_host.h"

namespace vcfbench {
namespace {

extern "C" {

std::int32_t VW_CALL MemClose(IoObject *) { return 0; }
std::int32_t VW_CALL MemRead(IoObject *self, void *buffer, std::uint32_t size,
                             std::uint32_t *count) {
  auto *m = reinterpret_cast<MemoryIo *>(self);
  // A seek may leave pos past the end, where the subtraction would wrap; such a read gets 0 bytes.
  // With size 100 and pos 90, a request for 64 gets 10.
  const std::uint32_t left = m->pos < m->size ? m->size - m->pos : 0;
  const std::uint32_t n = size < left ? size : left;
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  *count = n;
  return 0;
}
std::int32_t VW_CALL MemWrite(IoObject *, const void *, std::uint32_t, std::uint32_t *count) {
  *count = 0;
  return -1;
}
std::int32_t VW_CALL MemSeek(IoObject *self, std::int32_t mode, std::int32_t position) {
  auto *m = reinterpret_cast<MemoryIo *>(self);
  // Unsigned arithmetic lets a negative offset move back: from pos 50, mode 1 with -10 gives 40.
  const auto p = static_cast<std::uint32_t>(position);
  if (mode == 0) {
    m->pos = p;
  } else if (mode == 1) {
    m->pos += p;
  } else {
    // Here the offset counts back from the end: size 100 and position 10 give 90.
    m->pos = m->size - p;
  }
  return 0;
}
std::int32_t VW_CALL MemTell(IoObject *self, std::int32_t *position) {
  *position = static_cast<std::int32_t>(reinterpret_cast<MemoryIo *>(self)->pos);
  return 0;
}
std::int32_t VW_CALL MemGetInfo(IoObject *, std::int32_t, void *) { return -1; }

}  // extern "C"

}  // namespace

void InitMemoryIo(MemoryIo *m, const std::string &bytes) {
  m->io = IoObject{MemClose, MemRead, MemWrite, MemSeek, MemTell, MemGetInfo, nullptr};
  // The bytes are borrowed, not copied, so the string must outlive the MemoryIo and stay
  // unchanged.
  m->data = reinterpret_cast<const std::uint8_t *>(bytes.data());
  m->size = static_cast<std::uint32_t>(bytes.size());
  m->pos = 0;
}

NullHost EmptyHost(std::int32_t *lastBreak) {
  // A lambda without captures converts to the plain function pointer NullHost holds, so the
  // pointer has to travel through state.
  return {[](VwProcBlock *block, void *state) {
            RegisterEmptySlots(block, static_cast<std::int32_t *>(state));
          },
          lastBreak, lastBreak};
}

NullHost CountingHost(Counts *counts) {
  return {[](VwProcBlock *block, void *state) {
            RegisterCountingSlots(block, static_cast<Counts *>(state));
          },
          counts, &counts->lastBreak};
}

NullHostSession::NullHostSession(IoObject *io, const NullHost &host) : host_(host) {
  VwGetRtns(&table_, VW_ROUTINE_COUNT);
  block_ = table_.AllocProc();
  if (block_ == nullptr) return;
  table_.LocalUp(io, &input_, block_);
  // Registered before StreamOpen, so that any output call made while opening already reaches the
  // host.
  host_.registerSlots(block_, host_.state);
  opened_ =
      input_ != nullptr && table_.StreamOpen(input_, VW_FILE_TYPE_VCARD, 0, nullptr, block_) == 0;
}

// Copes with a constructor that stopped early. The input goes down before the block is freed, and
// the I/O object stays the caller's to close.
NullHostSession::~NullHostSession() {
  if (input_ != nullptr) {
    IoObject *back = nullptr;
    table_.LocalDown(input_, &back);
  }
  if (block_ != nullptr) table_.FreeProc(block_);
}

long NullHostSession::ReadDocument() {
  if (!opened_) return -1;
  // Counting starts at 1 because the return comes before the increment: breaks of card, then
  // document, return 2.
  for (long cards = 1;; ++cards) {
    table_.StreamSection(nullptr, block_);
    table_.StreamTell(nullptr, block_);
    table_.StreamRead(nullptr, block_);
    // No stop is ever asked for, so one read finishes the card, and its
    // last break says whether another card follows.
    if (*host_.lastBreak == VW_BREAK_DOCUMENT) return cards;
    if (*host_.lastBreak != VW_BREAK_CARD) return -1;
  }
}

long DriveNullHost(const std::string &bytes, const NullHost &host) {
  // Declared before the session, so it is destroyed after the session has let go of it.
  MemoryIo io;
  InitMemoryIo(&io, bytes);
  NullHostSession session(&io.io, host);
  return session.ReadDocument();
}

}  // namespace vcfbench
