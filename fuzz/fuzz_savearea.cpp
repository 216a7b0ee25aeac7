// A save area restored from a corrupted copy: the host may keep the copy
// anywhere, even on disk, so every code, count and position in it is
// untrusted.  The stream is opened and read for a while as the control
// bytes say; then the saved copy is taken and patched (fields set to
// boundary values, or the whole area overwritten with arbitrary bytes), put
// back with VwSetData, and the host goes on with VwStreamSeek and
// VwStreamRead, and may open the objects announced afterwards.
//
// Checks: no read outside a buffer or a table (the sanitizers), every read
// returns, ends its card or stops where asked, makes a bounded number of
// output calls, and nothing is left allocated at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

using namespace vcffuzz;

namespace {

std::int32_t Interesting(Control *c, std::uint32_t fileSize) {
  switch (c->Byte() % 16) {
    case 0:
      return 0;
    case 1:
      return -1;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    case 6:
      return INT32_MAX;
    case 7:
      return INT32_MIN;
    case 8:
      return 0x7FFF;
    case 9:
      return -0x8000;
    case 10:
      return static_cast<std::int32_t>(fileSize);
    case 11:
      return static_cast<std::int32_t>(fileSize) + 1;
    case 12:
      return static_cast<std::int32_t>(c->U16() % (fileSize + 1));
    case 13:
      return 0x10000;
    case 14:
      return -2;
    default:
      return static_cast<std::int32_t>(c->U32());
  }
}

// Reads the current card as the host does; false when the document ended.
bool ReadCard(VwProcBlock *block, Host *host, std::size_t bound, int maxReads) {
  for (int i = 0; i < maxReads; ++i) {
    host->BeginRead();
    const std::size_t before = host->calls;
    VCF_FUZZ_CHECK(VwStreamRead(nullptr, block) == 0);
    VCF_FUZZ_CHECK(host->calls - before <= bound);
    if (host->finished) {
      VCF_FUZZ_CHECK(host->lastWasFinish);
      return host->lastBreakKind != VW_BREAK_DOCUMENT;
    }
    VCF_FUZZ_CHECK(host->StoppedWhereAsked());
  }
  return true;
}

void OpenObjects(VwProcBlock *block, Host *host, Control *c) {
  const std::vector<Announced> objects = host->context.announced;
  for (const Announced &a : objects) {
    if (!c->Bit()) continue;
    IoObject *s = nullptr;
    if (VwDoSpecial(0, a.start, &s, a.end, 0, 0, block) != 0) continue;
    std::vector<std::uint8_t> buf(4096);
    for (int i = 0; i < 64; ++i) {
      std::uint32_t count = 0;
      if (s->Read(s, buf.data(), static_cast<std::uint32_t>(buf.size()), &count) != 0) break;
      VCF_FUZZ_CHECK(count <= buf.size());
    }
    s->Close(s);
  }
}

}  // namespace

int vcffuzz::FuzzSaveArea(const std::uint8_t *data, std::size_t size) {
  Split in = SplitInput(data, size);
  Control &c = in.control;
  ResetFaults();
  const std::uint32_t fileSize = static_cast<std::uint32_t>(in.file.size());
  const std::size_t bound = OutputBound(fileSize);
  FaultIo io(in.file);
  Host host;
  host.answers = &c;
  VwProcBlock *block = VwAllocProc();
  VCF_FUZZ_CHECK(block != nullptr);
  VwInputBlock *input = nullptr;
  VwLocalUp(io.object(), &input, block);
  VCF_FUZZ_CHECK(input != nullptr);
  host.Register(block);
  if (VwStreamOpen(input, VW_FILE_TYPE_VCARD, 0, nullptr, block) != 0 && (c.Byte() & 1)) {
    // Not a card: the host may still restore a copy it kept from elsewhere.
  }
  // Read a little first, as the host does before it keeps a copy.
  VwStreamSection(nullptr, block);
  VwStreamTell(nullptr, block);
  for (int i = 0, n = c.Byte() % 4; i < n; ++i) {
    if (!ReadCard(block, &host, bound, 1)) break;
  }
  std::vector<std::uint8_t> area(VW_SAVE_AREA_SIZE);
  VwStreamTell(nullptr, block);
  VwGetData(area.data(), block);

  const std::uint8_t how = c.Byte();
  if (how % 4 == 0) {
    // Arbitrary bytes over the whole area, from the file itself.
    for (std::size_t i = 0; i < area.size(); ++i) {
      area[i] = fileSize == 0 ? c.Byte() : static_cast<std::uint8_t>(in.file[i % fileSize]);
    }
  }
  // Field patches: a 32-bit value at a 4-byte-aligned offset (the fields of
  // the area), mostly among the first fields where the codes live.
  for (int i = 0, n = 1 + c.Byte() % 8; i < n; ++i) {
    const std::uint16_t at = c.U16();
    const std::size_t offset = (at & 0x8000) ? (at % (VW_SAVE_AREA_SIZE / 4)) * 4 : (at % 64) * 4;
    const std::int32_t value = Interesting(&c, fileSize);
    std::memcpy(area.data() + offset, &value, 4);
  }
  if (how & 0x10) {
    const std::int16_t passCount = static_cast<std::int16_t>(c.U16());
    std::memcpy(area.data() + offsetof(SaveArea, passCount), &passCount, 2);
  }
  if (how & 0x20) area[offsetof(SaveArea, pushbackChar)] = c.Byte();

  VwSetData(area.data(), block);
  const std::int16_t sought = VwStreamSeek(nullptr, block);
  VCF_FUZZ_CHECK(sought == 0 || sought == VW_FAILURE);
  host.context.announced.clear();
  const int cards = 1 + c.Byte() % 4;
  for (int card = 0; card < cards; ++card) {
    const bool more = ReadCard(block, &host, bound, 8);
    OpenObjects(block, &host, &c);
    if (!more) break;
    VwStreamSection(nullptr, block);
    VwStreamTell(nullptr, block);
  }
  IoObject *back = nullptr;
  VwLocalDown(input, &back);
  VCF_FUZZ_CHECK(back == io.object());
  VwFreeProc(block);
  CheckNothingLeft();
  return 0;
}
