// The base64 stream on its own, over any range: start and end anywhere,
// inside or outside the file, reversed, near 2 GiB and 4 GiB (the file then
// lies at a high position of a virtual file that costs no memory).  The file
// is the fuzz input repeated, so that objects large enough to spill into the
// byte store come up.
//
// A first stream over the range is read sequentially; a second one over the
// same range is read with the control's mix of reads and seeks and must
// give the same bytes at the same positions.  A third one runs with an
// allocation, the byte store's creation or one of its writes failing: it
// must fail cleanly and release everything.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

using namespace vcffuzz;

namespace {

constexpr std::uint32_t kBases[] = {0,           4096,        0x7FFFF000u, 0x7FFFFFF0u,
                                    0x80000000u, 0xFFFFE000u, 0xFFFFFFF0u, 0x7FFFFFFFu};
constexpr std::uint32_t kReadSizes[] = {0, 1, 3, 48, 49, 1000, 16384, 65535, 65536, 200000};
constexpr std::size_t kMostDecoded = 1u << 20;

struct Fixture {
  FaultIo io;
  Host host;
  VwProcBlock *block = nullptr;
  VwInputBlock *input = nullptr;

  Fixture(std::string file, std::uint32_t base) : io(std::move(file), base) {
    block = VwAllocProc();
    VCF_FUZZ_CHECK(block != nullptr);
    VwLocalUp(io.object(), &input, block);
    VCF_FUZZ_CHECK(input != nullptr);
    host.Register(block);
    Block(block)->work.input = Input(input);
  }
  ~Fixture() {
    VwLocalDown(input, nullptr);
    VwFreeProc(block);
  }
};

IoObject *Open(Fixture &f, std::int32_t start, std::int32_t end) {
  IoObject *s = nullptr;
  const std::int32_t r = VwDoSpecial(0, start, &s, end, 0, 0, f.block);
  if (r != 0) return nullptr;
  VCF_FUZZ_CHECK(s != nullptr);
  return s;
}

std::string ReadAll(IoObject *s) {
  std::string bytes;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    std::uint32_t count = 0;
    const std::int32_t r = s->Read(s, buf.data(), static_cast<std::uint32_t>(buf.size()), &count);
    if (r == VW_END_OF_DATA) {
      VCF_FUZZ_CHECK(count == 0);
      return bytes;
    }
    VCF_FUZZ_CHECK(r == 0 && count > 0 && count <= buf.size());
    bytes.append(reinterpret_cast<const char *>(buf.data()), count);
    VCF_FUZZ_CHECK(bytes.size() <= kMostDecoded);
  }
}

// Reads and seeks; with `ref` the results are checked against it, else
// only that nothing breaks.
void Mix(IoObject *s, Control *c, const std::string *ref) {
  const std::int64_t len = ref != nullptr ? static_cast<std::int64_t>(ref->size()) : -1;
  std::int64_t pos = 0;
  std::vector<std::uint8_t> buf(200000);
  for (int i = 0, n = c->Byte() % 24; i < n; ++i) {
    const std::uint8_t op = c->Byte();
    if (op % 3 == 0) {
      const std::uint32_t size = kReadSizes[(op / 3) % 10];
      std::uint32_t count = 0;
      const std::int32_t r = s->Read(s, buf.data(), size, &count);
      if (ref == nullptr) {
        if (r == 0) VCF_FUZZ_CHECK(count <= size);
        continue;
      }
      if (size == 0) {
        VCF_FUZZ_CHECK(r == 0 && count == 0);
      } else if (pos >= len) {
        if (std::getenv("VCF_FUZZ_TRACE") != nullptr)
          std::fprintf(stderr, "read %u at %lld of %lld: %d count %u\n", size,
                       static_cast<long long>(pos), static_cast<long long>(len), r, count);
        VCF_FUZZ_CHECK(r == VW_END_OF_DATA && count == 0);
      } else {
        VCF_FUZZ_CHECK(r == 0 && count == std::min<std::int64_t>(size, len - pos));
        VCF_FUZZ_CHECK(std::memcmp(buf.data(), ref->data() + pos, count) == 0);
        pos += count;
      }
    } else {
      const std::int32_t mode = op % 3 == 1 ? (op / 3) % 4 : static_cast<std::int32_t>(c->U32());
      std::int32_t offset = static_cast<std::int16_t>(c->U16());
      if (op & 0x80) offset = static_cast<std::int32_t>(c->U32());
      if (ref != nullptr) {
        CheckedSeek(s, mode, offset, len, &pos);
        continue;
      }
      // With nothing to compare with, the stream must still answer.
      s->Seek(s, mode, offset);
      std::int32_t told = -2;
      VCF_FUZZ_CHECK(s->Tell(s, &told) == 0);
    }
  }
  VCF_FUZZ_CHECK(s->GetInfo(s, 0, nullptr) == VW_NO_INFO);
}

}  // namespace

int vcffuzz::FuzzBase64(const std::uint8_t *data, std::size_t size) {
  Split in = SplitInput(data, size);
  Control &c = in.control;
  ResetFaults();
  const std::uint8_t shape = c.Byte();
  std::string file;
  const int copies = 1 + (shape & 0x80 ? c.Byte() % 64 : 0);
  for (int i = 0; i < copies && file.size() < 400000; ++i) file += in.file;
  const std::uint32_t base = kBases[shape % 8];
  // The range: near the file's place, or anywhere at all.
  std::int32_t start = static_cast<std::int32_t>(base + static_cast<std::int16_t>(c.U16()));
  std::int32_t end = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                               static_cast<std::uint32_t>(file.size()) +
                                               static_cast<std::int16_t>(c.U16()));
  if (shape & 0x08) start = static_cast<std::int32_t>(c.U32());
  if (shape & 0x10) end = static_cast<std::int32_t>(c.U32());
  if (shape & 0x20) std::swap(start, end);

  if (std::getenv("VCF_FUZZ_TRACE") != nullptr)
    std::fprintf(stderr, "file %zu at %u, range %d..%d (%#x..%#x)\n", file.size(), base, start, end,
                 static_cast<unsigned>(start), static_cast<unsigned>(end));
  std::string ref;
  {
    Fixture f(file, base);
    f.io.readCap = shape & 0x40 ? 1 + c.Byte() : FaultIo::kWhole;
    IoObject *s = Open(f, start, end);
    VCF_FUZZ_CHECK(s != nullptr);
    ref = ReadAll(s);
    VCF_FUZZ_CHECK(ref.size() <= file.size());
    VCF_FUZZ_CHECK(s->Close(s) == 0);
    // The same range again, read with seeks between the reads.
    s = Open(f, start, end);
    VCF_FUZZ_CHECK(s != nullptr);
    Mix(s, &c, &ref);
    VCF_FUZZ_CHECK(s->Close(s) == 0);
  }
  CheckNothingLeft();
  {
    Fixture f(file, base);
    const std::uint8_t fault = c.Byte();
    const int at = 1 + c.Byte() % 8;
    switch (fault % 5) {
      case 0:
        vwtest::FailAllocAt(at % 4);
        break;
      case 1:
        vwtest::FailLockAt(at % 4);
        break;
      case 2:
        orvuttest::FailCreateAt(at);
        break;
      case 3:
        orvuttest::FailWriteAt(at);
        break;
      default:
        orvuttest::ShortWriteAt(at);
        break;
    }
    IoObject *s = Open(f, start, end);
    if (s == nullptr) {
      VCF_FUZZ_CHECK(f.host.calls == 1);  // ReportFailure
    } else {
      Mix(s, &c, nullptr);
      VCF_FUZZ_CHECK(s->Close(s) == 0);
    }
    ResetFaults();
  }
  CheckNothingLeft();
  return 0;
}
