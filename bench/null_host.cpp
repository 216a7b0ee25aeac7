#include "bench/null_host.h"

#include <cstring>

namespace vcfbench {
namespace {

Counts *From(VwUser u1) { return reinterpret_cast<Counts *>(u1); }

extern "C" {

std::int32_t VW_CALL MemClose(IoObject *) { return 0; }
std::int32_t VW_CALL MemRead(IoObject *self, void *buffer, std::uint32_t size,
                             std::uint32_t *count) {
  auto *m = reinterpret_cast<MemoryIo *>(self);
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
  const auto p = static_cast<std::uint32_t>(position);
  if (mode == 0) {
    m->pos = p;
  } else if (mode == 1) {
    m->pos += p;
  } else {
    m->pos = m->size - p;
  }
  return 0;
}
std::int32_t VW_CALL MemTell(IoObject *self, std::int32_t *position) {
  *position = static_cast<std::int32_t>(reinterpret_cast<MemoryIo *>(self)->pos);
  return 0;
}
std::int32_t VW_CALL MemGetInfo(IoObject *, std::int32_t, void *) { return -1; }

// One counting routine per shape the filter calls.
std::int32_t VW_CALL CountSpecial(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_SPECIAL];
  return 0;
}
std::int32_t VW_CALL CountCharHeight(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_CHARHEIGHT];
  return 0;
}
std::int32_t VW_CALL CountTabStop(const VwTabStop *, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_TABSTOP];
  return 0;
}
std::int32_t VW_CALL CountBreak(std::int32_t kind, std::int32_t, VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->calls[VW_SO_BREAK];
  if (kind == VW_BREAK_DOCUMENT) c->documentEnded = true;
  if (kind == VW_BREAK_CARD) c->cardEnded = true;
  return 0;
}
std::int32_t VW_CALL CountSectionStart(std::int32_t, std::int32_t, std::int32_t, VwUser u1,
                                       VwUser) {
  ++From(u1)->calls[VW_SO_SECTIONSTART];
  return 0;
}
std::int32_t VW_CALL CountReportFailure(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_REPORTFAILURE];
  return VW_FAILURE;
}
std::int32_t VW_CALL CountEmbeddedObject(const VwEmbeddedObject *, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_EMBEDDEDOBJECT];
  return 0;
}
std::int32_t VW_CALL CountStyleBegin(std::int32_t, std::int32_t, const VwStyleRecord *, VwUser u1,
                                     VwUser) {
  ++From(u1)->calls[VW_SO_STYLEBEGIN];
  return 0;
}
std::int32_t VW_CALL CountStyleEnd(std::int32_t, std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_STYLEEND];
  return 0;
}
std::int32_t VW_CALL CountObjectContext(std::int32_t *context, VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->calls[VW_SO_GETOBJECTCONTEXT];
  *context = ++c->context;
  return 0;
}
std::int32_t VW_CALL CountStringById(std::int32_t, VwUser u1, VwUser) {
  ++From(u1)->calls[VW_SO_STRINGBYID];
  return 0;
}
std::int32_t VW_CALL CountCommand(std::int32_t code, std::int32_t, std::int32_t b, std::int32_t e,
                                  VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->calls[VW_SO_COMMAND];
  if (code == VW_CMD_OBJECT_DATA && c->keepRanges) c->ranges.emplace_back(b, e);
  return 0;
}
// Every other slot: the filter calls none of them; counted all the same.
std::int32_t VW_CALL CountOther(VwUser u1, VwUser) {
  ++From(u1)->calls[0];
  return 0;
}

}  // extern "C"

template <typename Fn>
VwRoutine AsRoutine(Fn f) {
  return reinterpret_cast<VwRoutine>(f);
}

}  // namespace

extern "C" std::int32_t VW_CALL CountChar(std::int32_t ch, VwUser u1, VwUser) {
  Counts *c = From(u1);
  ++c->chars;
  c->checksum += static_cast<std::uint32_t>(ch);
  return 0;
}

void InitMemoryIo(MemoryIo *m, const std::string &bytes) {
  m->io = IoObject{MemClose, MemRead, MemWrite, MemSeek, MemTell, MemGetInfo, nullptr};
  m->data = reinterpret_cast<const std::uint8_t *>(bytes.data());
  m->size = static_cast<std::uint32_t>(bytes.size());
  m->pos = 0;
}

void RegisterCountingSlots(VwProcBlock *block, Counts *counts) {
  for (int slot = 1; slot <= VW_SLOT_COUNT; ++slot) {
    VwRoutine r = AsRoutine(CountOther);
    switch (slot) {
      case VW_SO_CHAR:
        r = AsRoutine(CountChar);
        break;
      case VW_SO_SPECIAL:
        r = AsRoutine(CountSpecial);
        break;
      case VW_SO_CHARHEIGHT:
        r = AsRoutine(CountCharHeight);
        break;
      case VW_SO_TABSTOP:
        r = AsRoutine(CountTabStop);
        break;
      case VW_SO_BREAK:
        r = AsRoutine(CountBreak);
        break;
      case VW_SO_SECTIONSTART:
        r = AsRoutine(CountSectionStart);
        break;
      case VW_SO_REPORTFAILURE:
        r = AsRoutine(CountReportFailure);
        break;
      case VW_SO_EMBEDDEDOBJECT:
        r = AsRoutine(CountEmbeddedObject);
        break;
      case VW_SO_STYLEBEGIN:
        r = AsRoutine(CountStyleBegin);
        break;
      case VW_SO_STYLEEND:
        r = AsRoutine(CountStyleEnd);
        break;
      case VW_SO_GETOBJECTCONTEXT:
        r = AsRoutine(CountObjectContext);
        break;
      case VW_SO_STRINGBYID:
        r = AsRoutine(CountStringById);
        break;
      case VW_SO_COMMAND:
        r = AsRoutine(CountCommand);
        break;
      default:
        break;
    }
    VwSetSoRtn(slot, r, block);
  }
  VwSetUser(reinterpret_cast<VwUser>(counts), 0, block);
}

NullHostSession::NullHostSession(const std::string &bytes, Counts *counts) : counts_(counts) {
  VwGetRtns(&table_, 22);
  InitMemoryIo(&io_, bytes);
  block_ = table_.AllocProc();
  if (block_ == nullptr) return;
  table_.LocalUp(&io_.io, &input_, block_);
  RegisterCountingSlots(block_, counts_);
  opened_ =
      input_ != nullptr && table_.StreamOpen(input_, VW_FILE_TYPE_VCARD, 0, nullptr, block_) == 0;
}

NullHostSession::~NullHostSession() {
  if (input_ != nullptr) {
    IoObject *back = nullptr;
    table_.LocalDown(input_, &back);
  }
  if (block_ != nullptr) table_.FreeProc(block_);
}

bool NullHostSession::ReadDocument() {
  if (!opened_) return false;
  while (!counts_->documentEnded) {
    table_.StreamSection(nullptr, block_);
    table_.StreamTell(nullptr, block_);
    counts_->cardEnded = false;
    table_.StreamRead(nullptr, block_);
    // No stop is ever asked for, so one read finishes the card.
    if (!counts_->cardEnded && !counts_->documentEnded) return false;
  }
  return true;
}

bool DriveNullHost(const std::string &bytes, Counts *counts) {
  NullHostSession session(bytes, counts);
  return session.ReadDocument();
}

}  // namespace vcfbench
