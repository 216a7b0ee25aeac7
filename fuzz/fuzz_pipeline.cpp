// The whole pipeline as a host drives it: open, then for every card the
// section, tell and read loop.  The control bytes choose the host's answer
// to every paragraph break and whether, after a stop, it restores its saved
// copy (first moving the input elsewhere, so that the restore has work to
// do).  Every announced object is opened with VwDoSpecial, read with a mix
// of read sizes and seeks chosen by the control bytes, checked against the
// bytes a plain sequential read gives, and closed.
//
// Checks: the output calls with stops equal those without; every read ends
// its card or stops where the host asked; the output is bounded by the input
// size; the bytes read through the I/O object are bounded by the input size;
// nothing allocated outlives the stream.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

using namespace vcffuzz;

namespace {

constexpr std::uint32_t kReadSizes[] = {1, 2, 3, 47, 48, 49, 64, 1000, 4096, 65536};

// The decoded bytes of one object, read sequentially in large pieces.
std::string ReadWhole(VwProcBlock *block, const Announced &a) {
  IoObject *s = nullptr;
  VCF_FUZZ_CHECK(VwDoSpecial(0, a.start, &s, a.end, 0, 0, block) == 0 && s != nullptr);
  std::string bytes;
  std::vector<std::uint8_t> buf(65536);
  const long long span = static_cast<long long>(a.end) - a.start + 1;
  for (;;) {
    std::uint32_t count = 0;
    const std::int32_t r = s->Read(s, buf.data(), static_cast<std::uint32_t>(buf.size()), &count);
    if (r == VW_END_OF_DATA) {
      VCF_FUZZ_CHECK(count == 0);
      break;
    }
    VCF_FUZZ_CHECK(r == 0);
    VCF_FUZZ_CHECK(count <= buf.size());
    if (count == 0) break;
    bytes.append(reinterpret_cast<const char *>(buf.data()), count);
    // Base64 gives at most 3 bytes for 4 characters, plus one group flushed.
    VCF_FUZZ_CHECK(static_cast<long long>(bytes.size()) <= (span > 0 ? span : 0) + 3);
  }
  VCF_FUZZ_CHECK(s->Close(s) == 0);
  return bytes;
}

// Reads an object with the control's mix of reads and seeks, each result
// checked against the sequential read `ref`.
void ReadMixed(VwProcBlock *block, const Announced &a, const std::string &ref, Control *c) {
  IoObject *s = nullptr;
  VCF_FUZZ_CHECK(VwDoSpecial(0, a.start, &s, a.end, 0, 0, block) == 0 && s != nullptr);
  const std::int64_t len = static_cast<std::int64_t>(ref.size());
  std::int64_t pos = 0;
  std::vector<std::uint8_t> buf(65536);
  auto read = [&](std::uint32_t size) {
    std::uint32_t count = 12345;
    const std::int32_t r = s->Read(s, buf.data(), size, &count);
    if (size == 0) {
      VCF_FUZZ_CHECK(r == 0 && count == 0);
      return;
    }
    if (pos >= len) {
      VCF_FUZZ_CHECK(r == VW_END_OF_DATA && count == 0);
      return;
    }
    const std::int64_t want = std::min<std::int64_t>(size, len - pos);
    VCF_FUZZ_CHECK(r == 0 && count == want);
    VCF_FUZZ_CHECK(std::memcmp(buf.data(), ref.data() + pos, count) == 0);
    pos += count;
  };
  auto seek = [&](std::int32_t mode, std::int32_t offset) {
    CheckedSeek(s, mode, offset, len, &pos);
  };
  const int ops = c->Byte() % 16;
  for (int i = 0; i < ops; ++i) {
    const std::uint8_t op = c->Byte();
    const std::int32_t small = static_cast<std::int8_t>(c->Byte());
    switch (op % 5) {
      case 0:
      case 1:
        read(kReadSizes[(op / 5) % 10]);
        break;
      case 2:
        seek(0, static_cast<std::int32_t>(len * (op / 5) / 51) + small % 3);
        break;
      case 3:
        seek(1, small);
        break;
      default:
        seek(2, static_cast<std::int32_t>(len * (op / 5) / 51) + small % 3);
        break;
    }
  }
  VCF_FUZZ_CHECK(s->GetInfo(s, 1, nullptr) == VW_NO_INFO);
  // Then to the end.
  while (pos < len) read(kReadSizes[c->Byte() % 10]);
  read(1);
  VCF_FUZZ_CHECK(s->Close(s) == 0);
}

struct Run {
  std::vector<std::int32_t> out;
  std::size_t calls = 0;
  std::vector<std::string> objects;  // decoded bytes, in announcement order
  std::uint64_t delivered = 0;
};

// Drives `file` through the filter.  `answers` null: never stop, objects read
// sequentially (the reference).  Otherwise the control decides stops,
// restores and the object reads, checked against `ref`.
Run Drive(const std::string &file, Control *answers, bool readObjects, const Run *ref) {
  Run run;
  FaultIo io(file);
  Host host;
  host.answers = answers;
  VwProcBlock *block = VwAllocProc();
  VCF_FUZZ_CHECK(block != nullptr);
  VwInputBlock *input = nullptr;
  VwLocalUp(io.object(), &input, block);
  VCF_FUZZ_CHECK(input != nullptr);
  host.Register(block);
  VwFileInfo info{};
  const int opened = VwStreamOpen(input, VW_FILE_TYPE_VCARD, 0, &info, block);
  VCF_FUZZ_CHECK(opened == 0 || opened == VW_NOT_A_VCARD);
  std::vector<std::uint8_t> saved(VW_SAVE_AREA_SIZE);
  std::size_t objectIndex = 0;
  // Each read either ends a card or renders at least one property, and each
  // needs bytes of the file.
  const std::size_t maxReads = 4 * file.size() + 16;
  std::size_t reads = 0;
  bool documentDone = opened != 0;
  while (!documentDone) {
    VCF_FUZZ_CHECK(VwStreamSection(nullptr, block) == 0);
    VCF_FUZZ_CHECK(VwStreamTell(nullptr, block) == 0);
    bool cardDone = false;
    while (!cardDone) {
      VCF_FUZZ_CHECK(++reads <= maxReads);
      host.BeginRead();
      VCF_FUZZ_CHECK(VwStreamRead(nullptr, block) == 0);
      // A read ends its card (and that break is its last call) or stops
      // right at a break the host answered with a stop.
      if (host.finished) {
        VCF_FUZZ_CHECK(host.lastWasFinish);
      } else {
        VCF_FUZZ_CHECK(host.StoppedWhereAsked());
      }
      const bool haveObjects = readObjects && !host.context.announced.empty();
      const bool stopped = !host.finished;
      const bool restore = answers != nullptr && stopped && answers->Bit();
      if (haveObjects || restore) {
        VCF_FUZZ_CHECK(VwStreamTell(nullptr, block) == 0);
        VwGetData(saved.data(), block);
      }
      if (haveObjects) {
        for (const Announced &a : host.context.announced) {
          VCF_FUZZ_CHECK(a.hasRange);
          if (ref == nullptr) {
            run.objects.push_back(ReadWhole(block, a));
          } else {
            VCF_FUZZ_CHECK(objectIndex < ref->objects.size());
            ReadMixed(block, a, ref->objects[objectIndex], answers);
          }
          ++objectIndex;
        }
      }
      if (restore) {
        // Move the input elsewhere first, as another use of the block would.
        std::vector<std::uint8_t> elsewhere(saved);
        const std::int32_t away = static_cast<std::int32_t>(answers->U16() % (file.size() + 1));
        std::memcpy(elsewhere.data() + 4, &away, 4);
        VwSetData(elsewhere.data(), block);
        VwStreamSeek(nullptr, block);
      }
      if (haveObjects || restore) {
        VwSetData(saved.data(), block);
        VCF_FUZZ_CHECK(VwStreamSeek(nullptr, block) == 0);
      }
      if (host.finished) cardDone = true;
      // The document ends with kind 2; kind 3 starts another card.
      if (host.finished && host.lastBreakKind == VW_BREAK_DOCUMENT) documentDone = true;
    }
  }
  IoObject *back = nullptr;
  VwLocalDown(input, &back);
  VCF_FUZZ_CHECK(back == io.object());
  VwFreeProc(block);
  CheckNothingLeft();
  run.out = std::move(host.out);
  run.calls = host.calls;
  run.delivered = io.delivered;
  return run;
}

}  // namespace

int vcffuzz::FuzzPipeline(const std::uint8_t *data, std::size_t size) {
  Split in = SplitInput(data, size);
  ResetFaults();
  const Run reference = Drive(in.file, nullptr, true, nullptr);
  VCF_FUZZ_CHECK(reference.calls <= OutputBound(in.file.size()));
  const Run stopped = Drive(in.file, &in.control, true, &reference);
  VCF_FUZZ_CHECK(stopped.out == reference.out);
  VCF_FUZZ_CHECK(stopped.delivered <= 64 * in.file.size() + 65536);
  if (!reference.objects.empty()) {
    // Reading the objects must not change the document either.
    const Run plain = Drive(in.file, nullptr, false, nullptr);
    VCF_FUZZ_CHECK(plain.out == reference.out);
  }
  return 0;
}
