// Hostile files and a hostile host: each input is generated here, none is a
// committed file.  Large inputs go through a host that only counts its
// calls, and files "over 2 GiB" are virtual (the bytes sit at a high
// position of an I/O object that costs no memory).  Work is counted (calls,
// bytes read through the I/O object), never timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "host/orvut/orvut_test.h"
#include "host/trace.h"
#include "test_support.h"
#include "tests/support/attached_block.h"
#include "tests/support/memory_hooks.h"

namespace {

using vcffuzz::Host;
using vcftest::FaultIo;
using vcftest::ReadFault;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::string kBegin = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
const std::string kEnd = "END:VCARD\r\n";
constexpr std::size_t kVersionChars = 3;  // the "2.1" of kBegin, rendered as a property

// What a counted drive saw.
struct Counted {
  int opened = 0;
  bool documentEnded = false;
  int reads = 0;
  std::size_t calls = 0;
  std::size_t chars = 0;
  std::size_t paragraphs = 0;   // OutBreak kind 1
  std::size_t cards = 0;        // OutBreak kind 3
  std::uint64_t delivered = 0;  // bytes read through the I/O object
  std::size_t objects = 0;
  std::uint64_t objectBytes = 0;
  int mostLiveBlocks = 0;
  std::vector<std::int32_t> out;  // when kept
};

using ObjectCheck =
    std::function<void(std::uint64_t offset, const std::uint8_t *bytes, std::uint32_t n)>;

// Drives a document through the statically linked filter in the host's
// calling order, with a host that answers no stop.
Counted DriveCounted(IoObject *io, bool keep, bool readObjects = false,
                     const ObjectCheck &check = nullptr) {
  Counted c;
  Host host;
  host.keep = keep;
  VwProcBlock *block = VwAllocProc();
  EXPECT_NE(block, nullptr);
  if (block == nullptr) return c;
  VwInputBlock *input = nullptr;
  VwLocalUp(io, &input, block);
  EXPECT_NE(input, nullptr);
  host.Register(block);
  c.opened = VwStreamOpen(input, VW_FILE_TYPE_VCARD, 0, nullptr, block);
  std::vector<std::uint8_t> saved(VW_SAVE_AREA_SIZE);
  std::vector<std::uint8_t> buffer(65536);
  bool done = c.opened != 0;
  while (!done) {
    VwStreamSection(nullptr, block);
    VwStreamTell(nullptr, block);
    for (;;) {
      host.BeginRead();
      VwStreamRead(nullptr, block);
      ++c.reads;
      EXPECT_TRUE(host.finished) << "a read returned without a stop and without ending its card";
      if (!host.finished) return c;
      if (readObjects && !host.context.announced.empty()) {
        VwStreamTell(nullptr, block);
        VwGetData(saved.data(), block);
        for (const vcffuzz::Announced &a : host.context.announced) {
          IoObject *s = nullptr;
          EXPECT_EQ(VwDoSpecial(0, a.start, &s, a.end, 0, 0, block), 0);
          if (s == nullptr) continue;
          ++c.objects;
          std::uint64_t at = 0;
          for (;;) {
            std::uint32_t n = 0;
            const std::int32_t r = s->Read(s, buffer.data(), 65536, &n);
            c.mostLiveBlocks = std::max(c.mostLiveBlocks, vwtest::LiveBlocks());
            if (r != 0 || n == 0) break;
            if (check) check(at, buffer.data(), n);
            at += n;
          }
          c.objectBytes += at;
          s->Close(s);
        }
        VwSetData(saved.data(), block);
        VwStreamSeek(nullptr, block);
      }
      if (host.lastBreakKind == VW_BREAK_DOCUMENT) done = true;
      break;
    }
  }
  VwLocalDown(input, nullptr);
  VwFreeProc(block);
  c.calls = host.calls;
  c.chars = host.slotCalls[VW_SO_CHAR];
  c.paragraphs = host.breaks[VW_BREAK_PARAGRAPH];
  c.cards = host.breaks[VW_BREAK_CARD];
  c.documentEnded = host.breaks[VW_BREAK_DOCUMENT] > 0;
  c.out = std::move(host.out);
  return c;
}

Counted DriveText(std::string text, bool keep = false, bool readObjects = false) {
  FaultIo io(std::move(text));
  Counted c = DriveCounted(io.object(), keep, readObjects);
  c.delivered = io.delivered;
  return c;
}

void ExpectNothingLeft() {
  EXPECT_EQ(vwtest::LiveBlocks(), 0);
  EXPECT_EQ(vwtest::LiveLocks(), 0);
  EXPECT_EQ(orvuttest::LiveStores(), 0);
}

// The characters of a kept output, in order.
std::string CharsOf(const std::vector<std::int32_t> &out) {
  std::string chars;
  for (std::size_t i = 0; i + 1 < out.size();) {
    const std::int32_t slot = out[i];
    if (slot == VW_SO_CHAR) chars += static_cast<char>(out[i + 2]);
    i += 2 + static_cast<std::size_t>(out[i + 1]);
    // Records follow their call's arguments.
    if (slot == VW_SO_TABSTOP) i += sizeof(VwTabStop) / 4;
    if (slot == VW_SO_EMBEDDEDOBJECT) i += sizeof(VwEmbeddedObject) / 4;
    if (slot == VW_SO_STYLEBEGIN) i += sizeof(VwStyleRecord) / 4;
  }
  return chars;
}

std::string Repeat(const std::string &s, std::size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

// ---- Large and deep inputs (counted) ----------------------------------------------

TEST(HostileInput, HundredThousandNestedAgentsAreSkippedWithoutRecursion) {
  constexpr std::size_t kDepth = 100000;
  const std::string text = kBegin + "FN:outer\r\n" +
                           Repeat("AGENT:\r\nBEGIN:VCARD\r\nN:in\r\n", kDepth) +
                           Repeat(kEnd, kDepth) + "TEL:2\r\n" + kEnd;
  const Counted c = DriveText(text);
  EXPECT_EQ(c.opened, 0);
  EXPECT_TRUE(c.documentEnded);
  // The nested cards produce nothing: the output is that of a small card.
  EXPECT_LT(c.calls, 400u);
  ExpectNothingLeft();
}

TEST(HostileInput, FiftyMegabytePropertyLine) {
  const std::size_t n = kSanitized ? 20u << 20 : 50u << 20;  // smaller under the sanitizers
  std::string text = kBegin + "NOTE:";
  text.append(n, 'a');
  text += "\r\n" + kEnd;
  const Counted c = DriveText(std::move(text));
  EXPECT_TRUE(c.documentEnded);
  // Every byte of the value reaches the host once (NOTE is not in the summary).
  EXPECT_EQ(c.chars, n + kVersionChars);
  EXPECT_LE(c.delivered, 4 * static_cast<std::uint64_t>(n) + 65536);
  ExpectNothingLeft();
}

TEST(HostileInput, MillionTelephoneLines) {
  constexpr std::size_t kLines = 1000000;
  const std::string text = kBegin + Repeat("TEL:1\r\n", kLines) + kEnd;
  const Counted c = DriveText(text);
  EXPECT_TRUE(c.documentEnded);
  // One paragraph per line, the summary's few, and the ten numbers it shows.
  EXPECT_GE(c.paragraphs, kLines);
  EXPECT_LE(c.paragraphs, kLines + 8);
  EXPECT_EQ(c.chars, kLines + 10 + kVersionChars);
  EXPECT_LE(c.calls, 32 * text.size());
  ExpectNothingLeft();
}

// ---- Small hostile inputs (traced) -----------------------------------------------

struct TracedCase {
  const char *name;
  std::string text;
  int openResult;
  std::function<void(const vcfhost::DriveResult &, const std::string &trace)> check;
};

int Count(const std::string &trace, const std::string &line) {
  int n = 0;
  for (std::size_t at = trace.find(line + "\n"); at != std::string::npos;
       at = trace.find(line + "\n", at + 1)) {
    if (at == 0 || trace[at - 1] == '\n') ++n;
  }
  return n;
}

std::string Chars(const std::string &s) {
  std::string lines;
  for (unsigned char ch : s) lines += "OutChar " + std::to_string(ch) + "\n";
  return lines;
}

// A literal with its embedded NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::vector<TracedCase> TracedCases() {
  const std::string name300(298, 'A');
  const std::string param300(300, 'P');
  return {
      {"LongNameAndParameterKeep255Characters",
       kBegin + "X-" + name300 + ";" + param300 + ":v\r\n" + kEnd, 0,
       [](const vcfhost::DriveResult &, const std::string &t) {
         // The name is a token: its first 255 characters; the parameters are
         // emitted raw, all 300.
         EXPECT_EQ(Count(t, "OutChar 65"), 253);
         EXPECT_EQ(Count(t, "OutChar 80"), 300);
       }},
      {"SoftLineBreakAsLastByte", kBegin + "NOTE;ENCODING=QUOTED-PRINTABLE:abc=", 0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_NE(t.find(Chars("abc")), std::string::npos);
         EXPECT_EQ(Count(t, "OutBreak 2 0"), 1);
       }},
      {"RawNewlineInsideValueStartsAnotherLine", kBegin + "NOTE:one\ntwo:three\r\n" + kEnd, 0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_NE(t.find(Chars("one")), std::string::npos);
         // "two" is read as the name of an unrecognised property.
         EXPECT_NE(t.find(Chars("two")), std::string::npos);
         EXPECT_NE(t.find(Chars("three")), std::string::npos);
       }},
      {"FoldedBeginLineOpens", "BEG\r\n IN:VC\r\n\tARD\r\nFN:x\r\n" + kEnd, 0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_NE(t.find(Chars("x")), std::string::npos);
       }},
      {"NulBytesInNameParameterAndValue", kBegin + Bytes("X-A\0B;P\0Q=1:v\0w\r\n") + kEnd, 0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_GE(Count(t, "OutChar 0"), 1);
       }},
      {"FfByteInValueIsACharacter",
       kBegin +
           "NOTE:a\xff"
           "b\r\n" +
           kEnd,
       0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_NE(t.find(Chars("a\xff"
                                "b")),
                   std::string::npos);
       }},
      {"FfByteInNameEndsTheInput", kBegin + "FN:x\r\nNO\xffTE:y\r\nTEL:9\r\n" + kEnd, 0,
       [](const vcfhost::DriveResult &r, const std::string &t) {
         EXPECT_TRUE(r.ok) << r.error;
         EXPECT_EQ(Count(t, "OutChar 57"), 0);  // nothing after it is read
         EXPECT_EQ(Count(t, "OutBreak 2 0"), 1);
       }},
      {"FfByteInParameter", kBegin + "TEL;TYPE=\xff:1\r\n" + kEnd, 0,
       [](const vcfhost::DriveResult &r, const std::string &) { EXPECT_TRUE(r.ok) << r.error; }},
      {"JpegIsNotACard", Bytes("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00"), VW_NOT_A_VCARD,
       nullptr},
      {"EmptyFileIsNotACard", "", VW_NOT_A_VCARD, nullptr},
      {"OneByteFileIsNotACard", "B", VW_NOT_A_VCARD, nullptr},
  };
}

TEST(HostileInput, TracedTable) {
  for (const TracedCase &tc : TracedCases()) {
    SCOPED_TRACE(tc.name);
    vcfhost::DriveOptions options;
    options.extractObjects = true;
    const vcfhost::DriveResult r = DriveOf(tc.text, options);
    EXPECT_EQ(r.openResult, tc.openResult);
    if (tc.check) tc.check(r, vcfhost::FormatTrace(r.events, false));
    ExpectNothingLeft();
  }
}

TEST(HostileInput, LineEndsOfEveryKindGiveTheSameOutput) {
  const std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:2.1", "N:Doe;Jo",
                                          "TEL;HOME:1",  "NOTE:a b",    "END:VCARD"};
  auto join = [&](const std::vector<std::string> &breaks) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) s += lines[i] + breaks[i % breaks.size()];
    return s;
  };
  const std::string crlf = TraceOf(join({"\r\n"}));
  ASSERT_NE(crlf.find(Chars("Doe")), std::string::npos);
  for (const std::vector<std::string> &breaks :
       std::vector<std::vector<std::string>>{{"\r"}, {"\n"}, {"\r\n", "\n", "\r"}, {"\n\r"}}) {
    SCOPED_TRACE(breaks.size());
    EXPECT_EQ(TraceOf(join(breaks)), crlf);
  }
}

// ---- A base64 object far beyond the window -----------------------------------------

// 76 base64 characters: the 57 bytes 0..56.
std::string Base64Line() {
  static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (int i = 0; i < 57; i += 3) {
    const unsigned v = static_cast<unsigned>(i) << 16 | static_cast<unsigned>(i + 1) << 8 |
                       static_cast<unsigned>(i + 2);
    for (int k = 3; k >= 0; --k) s += alphabet[(v >> (6 * k)) & 63];
  }
  return s;
}

TEST(HostileInput, TwoHundredMegabytePhotoDecodesThroughTheSpillStore) {
  // 200 MB of base64 text; 24 MB under the sanitizers, where the full size
  // takes too long (the path is the same: every spill after the first alike).
  const std::uint64_t textBytes = kSanitized ? 24ull << 20 : 200ull << 20;
  const std::string line = " " + Base64Line() + "\r\n";
  const std::uint64_t lines = textBytes / line.size();
  FaultIo g(kBegin + "FN:p\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n");
  g.Append(line, lines);
  g.Append("\r\n" + kEnd);
  std::uint64_t mismatches = 0;
  const Counted c = DriveCounted(g.object(), false, true,
                                 [&](std::uint64_t at, const std::uint8_t *b, std::uint32_t n) {
                                   for (std::uint32_t i = 0; i < n; ++i)
                                     if (b[i] != (at + i) % 57) ++mismatches;
                                 });
  EXPECT_TRUE(c.documentEnded);
  EXPECT_EQ(c.objects, 1u);
  EXPECT_EQ(c.objectBytes, lines * 57);
  EXPECT_EQ(mismatches, 0u);
  // The filter's own memory stays a few blocks (block, input, stream,
  // window, range) however large the object: the rest is in the host's store.
  EXPECT_LE(c.mostLiveBlocks, 5);
  // Read three times (index pass, output pass, decoding) and no more.
  EXPECT_LE(g.delivered, 4 * g.Size());
  ExpectNothingLeft();
}

// ---- Positions near and over 2 GiB and 4 GiB --------------------------------------

struct FarRead {
  std::vector<std::int32_t> out;
  bool ended = false;
  std::vector<std::string> objects;
};

// Opens the file, then restores a save area whose position lies at `at`
// with the card's first character held, as after opening a card there, and
// reads the card and its objects.
FarRead ReadFrom(IoObject *io, std::uint32_t at, char held) {
  FarRead fr;
  Host host;
  VwProcBlock *block = VwAllocProc();
  VwInputBlock *input = nullptr;
  VwLocalUp(io, &input, block);
  host.Register(block);
  EXPECT_EQ(VwStreamOpen(input, VW_FILE_TYPE_VCARD, 0, nullptr, block), 0);
  VwStreamSection(nullptr, block);
  VwStreamTell(nullptr, block);
  std::vector<std::uint8_t> area(VW_SAVE_AREA_SIZE);
  VwGetData(area.data(), block);
  const std::int32_t saved = static_cast<std::int32_t>(at + 1);
  const std::int32_t one = 1;
  std::memcpy(area.data() + offsetof(SaveArea, savedPos), &saved, 4);
  std::memcpy(area.data() + offsetof(SaveArea, pushbackPending), &one, 4);
  area[offsetof(SaveArea, pushbackChar)] = static_cast<std::uint8_t>(held);
  VwSetData(area.data(), block);
  EXPECT_EQ(VwStreamSeek(nullptr, block), 0);
  host.out.clear();
  host.BeginRead();
  VwStreamRead(nullptr, block);
  fr.ended = host.finished;
  fr.out = host.out;
  VwGetData(area.data(), block);
  for (const vcffuzz::Announced &a : host.context.announced) {
    IoObject *s = nullptr;
    std::string bytes;
    if (VwDoSpecial(0, a.start, &s, a.end, 0, 0, block) == 0) {
      char buf[100];
      std::uint32_t n = 0;
      while (s->Read(s, buf, sizeof buf, &n) == 0 && n > 0) bytes.append(buf, n);
      s->Close(s);
    }
    fr.objects.push_back(bytes);
  }
  VwLocalDown(input, nullptr);
  VwFreeProc(block);
  return fr;
}

TEST(HostileInput, CardsNearAndBeyondTwoAndFourGibibytes) {
  const std::string body =
      "FN:far\r\nTEL;WORK:12\r\nPHOTO;BASE64:\r\n QUJD\r\n REVG\r\n\r\nNOTE:n\r\n" + kEnd;
  // A virtual file: the card's first line at position 0 and the rest of the
  // card at a high position, nothing in between.  The same card read at
  // position 13 of an ordinary file first.
  const std::string first = "BEGIN:VCARD\r\n";
  FaultIo near(first + body);
  const FarRead expected = ReadFrom(near.object(), 13, 'F');
  ASSERT_TRUE(expected.ended);
  ASSERT_EQ(expected.objects, std::vector<std::string>{"ABCDEF"});
  // Positions in the output (the object's range) differ by the offset.
  for (std::uint32_t at : {0x7FFFFFF0u, 0x80000000u, 0x80000100u, 0xFFFFFE00u}) {
    SCOPED_TRACE(at);
    FaultIo io(first);
    io.Place(at, body);
    const FarRead fr = ReadFrom(io.object(), at, 'F');
    EXPECT_TRUE(fr.ended);
    EXPECT_EQ(fr.objects, expected.objects);
    ASSERT_EQ(fr.out.size(), expected.out.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < fr.out.size(); ++i) {
      if (fr.out[i] != expected.out[i]) {
        ++differing;
        EXPECT_EQ(
            static_cast<std::uint32_t>(fr.out[i]) - static_cast<std::uint32_t>(expected.out[i]),
            at - 13);
      }
    }
    EXPECT_EQ(differing, 2u);  // the start and end of the object's range
    ExpectNothingLeft();
  }
  // A card cut off by the end of the 32-bit positions: it ends at 4 GiB.
  FaultIo cut(first);
  cut.Place(0xFFFFFFF8u, body);
  const FarRead fr = ReadFrom(cut.object(), 0xFFFFFFF8u, 'F');
  EXPECT_TRUE(fr.ended);
  ExpectNothingLeft();
}

// ---- Host faults ---------------------------------------------------------------------

std::vector<std::string> SampleCards() {
  return {SourceFile("examples/contacts.vcf"), SourceFile("examples/photo.vcf"),
          SourceFile("examples/agent.vcf"), SourceFile("examples/quoted-printable.vcf"),
          kBegin + "N:A;B\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=\r\n y=3D\r\nPHOTO;BASE64:\r\n" +
              Repeat(" " + Base64Line() + "\r\n", 40) + "\r\nX-Z;Q=1:r\r\n" + kEnd + "junk" +
              kBegin + "FN:two\r\n" + kEnd};
}

TEST(HostFaults, OneByteReadsGiveTheSameOutputAsFullReads) {
  for (const std::string &card : SampleCards()) {
    ASSERT_FALSE(card.empty());
    vcfhost::DriveOptions options;
    options.extractObjects = true;
    options.stopEvery = 2;
    options.restore = true;
    const vcfhost::FilterApi api = StaticFilterApi();
    FaultIo whole(card);
    FaultIo bytewise(card);
    bytewise.readCap = 1;
    const vcfhost::DriveResult a = vcfhost::Drive(api, whole.object(), options);
    const vcfhost::DriveResult b = vcfhost::Drive(api, bytewise.object(), options);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(b.ok) << b.error;
    EXPECT_EQ(vcfhost::FormatTrace(b.events, true), vcfhost::FormatTrace(a.events, true));
    EXPECT_GT(bytewise.reads, static_cast<int>(card.size()));
    ExpectNothingLeft();
  }
}

// A document as the host renders it: its trace with the host calls, the
// drive's error, and the objects read.  Made as the events come, without
// keeping them.
struct Rendering {
  std::string trace;
  std::vector<std::string> objects;
};

// Keeps the bytes of every object read.
class KeepObjects : public vcfhost::OutputSink {
 public:
  explicit KeepObjects(std::vector<std::string> *into) : into_(*into) {}
  void ObjectBegin(const vcfhost::AnnouncedObject &) override { into_.emplace_back(); }
  bool ObjectBytes(const unsigned char *data, std::size_t n, std::string *) override {
    into_.back().append(reinterpret_cast<const char *>(data), n);
    return true;
  }

 private:
  std::vector<std::string> &into_;
};

Rendering Render(IoObject *io, vcfhost::DriveOptions options) {
  Rendering r;
  std::string error;
  {
    vcfhost::Output out(&r.trace);
    vcfhost::TraceSink trace(&out, true);
    KeepObjects objects(&r.objects);
    options.sink = &trace;
    options.sideSink = &objects;
    error = vcfhost::Drive(StaticFilterApi(), io, options).error;
  }
  r.trace += error;
  return r;
}

// Where two renderings part: the first differing trace line, else the first
// differing object; empty when they are the same.  Short however long the
// traces are.
std::string FirstDifference(const Rendering &got, const Rendering &want) {
  const std::string &g = got.trace;
  const std::string &w = want.trace;
  if (g != w) {
    const auto at = std::mismatch(g.begin(), g.end(), w.begin(), w.end()).first;
    const std::size_t newline = g.rfind('\n', static_cast<std::size_t>(at - g.begin()));
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    const auto lineOf = [start](const std::string &t) {
      return t.substr(start, t.find('\n', start) - start);
    };
    const auto line = std::count(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(start), '\n');
    return "trace line " + std::to_string(line + 1) + " \"" + lineOf(g) + "\", wanted \"" +
           lineOf(w) + "\"";
  }
  if (got.objects.size() != want.objects.size()) return "the number of objects";
  for (std::size_t i = 0; i < got.objects.size(); ++i) {
    if (got.objects[i] != want.objects[i]) return "object " + std::to_string(i + 1);
  }
  return {};
}

// Each file, handed over by the host in pieces of every small size and of
// sizes on either side of the filter's buffer boundaries, renders as with
// whole reads, objects included, with stops and restores between the reads.
TEST(HostFaults, ReadsCutToAnySizeRenderAsWholeReads) {
  std::vector<std::uint32_t> caps;
  for (std::uint32_t n = 1; n <= 40; ++n) caps.push_back(n);
  caps.insert(caps.end(), {63, 65, 127, 129, 2047, 2049});
  std::vector<std::string> files = SourceVcfFiles("tests/fixtures");
  const std::vector<std::string> examples = SourceVcfFiles("examples");
  files.insert(files.end(), examples.begin(), examples.end());
  ASSERT_GT(files.size(), examples.size());
  vcfhost::DriveOptions options;
  options.extractObjects = true;
  options.stopEvery = 2;
  options.restore = true;
  for (const std::string &file : files) {
    const std::string vcf = SourceFile(file);
    ASSERT_FALSE(vcf.empty()) << file;
    FaultIo whole(vcf);
    const Rendering want = Render(whole.object(), options);
    // One line per file: the caps that change its rendering, and how the
    // first of them does.
    std::string failing;
    std::string first;
    for (const std::uint32_t cap : caps) {
      FaultIo cut(vcf);
      cut.readCap = cap;
      const std::string difference = FirstDifference(Render(cut.object(), options), want);
      if (difference.empty()) continue;
      failing += " " + std::to_string(cap);
      if (first.empty()) first = difference;
    }
    EXPECT_TRUE(failing.empty()) << file << " renders otherwise with reads cut to" << failing
                                 << "; at the first: " << first;
  }
  ExpectNothingLeft();
}

TEST(HostFaults, ReadFailingOnceIsNotRemembered) {
  const std::string card =
      kBegin + "FN:first\r\n" + Repeat("NOTE:filler line\r\n", 20) + "TEL:LAST\r\n" + kEnd;
  for (std::size_t failAt = 1; failAt < 12; ++failAt) {
    SCOPED_TRACE(failAt);
    FaultIo io(card);
    io.readCap = 64;
    io.readPlan.assign(failAt, ReadFault::kNone);
    io.readPlan.back() = ReadFault::kFail;
    const Counted c = DriveCounted(io.object(), true);
    EXPECT_EQ(io.failedReads, 1);
    if (c.opened != 0) continue;  // the failure came while the first line was checked
    EXPECT_TRUE(c.documentEnded);
    // Reading went on after the failure: the output pass reached the last
    // property.
    const std::string chars = CharsOf(c.out);
    EXPECT_NE(chars.find("LAST"), std::string::npos);
    ExpectNothingLeft();
  }
}

TEST(HostFaults, FailingSeekIsReportedAndNothingBreaks) {
  const std::string card = kBegin + "FN:x\r\n" + Repeat("NOTE:filler line\r\n", 300) + kEnd;
  FaultIo io(card);
  io.readCap = 32;
  io.failSeeks = true;
  const Counted c = DriveCounted(io.object(), false);
  EXPECT_EQ(c.opened, 0);
  EXPECT_TRUE(c.documentEnded);
  EXPECT_LE(c.calls, 64 * card.size());
  // The position entry point hands the failure on.
  vcftest::AttachedBlock ab(card);
  ab.io.failSeeks = true;
  std::vector<std::uint8_t> area(VW_SAVE_AREA_SIZE);
  VwGetData(area.data(), ab.handle);
  const std::int32_t far = 5000;
  std::memcpy(area.data() + offsetof(SaveArea, savedPos), &far, 4);
  VwSetData(area.data(), ab.handle);
  EXPECT_EQ(VwStreamSeek(nullptr, ab.handle), VW_FAILURE);
}

TEST(HostFaults, EveryAllocationFailingInTurnLeaksNothing) {
  // A card whose object needs the spill store (more than 64 KB decoded).
  const std::string card = kBegin + "FN:x\r\nPHOTO;BASE64:\r\n" +
                           Repeat(" " + Base64Line() + "\r\n", 1600) + "\r\n" + kEnd;
  vcfhost::DriveOptions options;
  options.extractObjects = true;
  struct Hook {
    const char *name;
    void (*arm)(int);
  };
  const Hook hooks[] = {{"GlobalAlloc", &vwtest::FailAllocAt},
                        {"GlobalLock", &vwtest::FailLockAt},
                        {"IOCreate", &orvuttest::FailCreateAt},
                        {"store Write", &orvuttest::FailWriteAt},
                        {"short store Write", &orvuttest::ShortWriteAt}};
  const vcfhost::DriveResult clean = DriveOf(card, options);
  ASSERT_TRUE(clean.ok) << clean.error;
  ASSERT_EQ(clean.objects.size(), 1u);
  ASSERT_GT(clean.objects[0].bytes.size(), 65536u);
  for (const Hook &h : hooks) {
    int failedRuns = 0;
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(std::string(h.name) + " #" + std::to_string(n));
      h.arm(n);
      const vcfhost::DriveResult r = DriveOf(card, options);
      h.arm(0);
      if (!r.ok) {
        ++failedRuns;
        // A failure ends the document's reading without anything half done:
        // an allocation of the stream is reported through ReportFailure.
        EXPECT_FALSE(r.error.empty());
      } else {
        EXPECT_EQ(vcfhost::FormatTrace(r.events, true), vcfhost::FormatTrace(clean.events, true));
        EXPECT_EQ(r.objects[0].bytes, clean.objects[0].bytes);
      }
      ExpectNothingLeft();
    }
    EXPECT_GE(failedRuns, 1) << h.name;
  }
}

TEST(HostFaults, StreamAllocationFailureIsReportedToTheHost) {
  const std::string card = kBegin + "PHOTO;BASE64:QUJD\r\n" + kEnd;
  // Allocations of VwDoSpecial: the stream (1), its window (2), the range (3).
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    vcftest::AttachedBlock ab(card);
    Host host;
    host.Register(ab.handle);
    vwtest::FailAllocAt(n);
    IoObject *s = nullptr;
    EXPECT_EQ(VwDoSpecial(0, 13, &s, 40, 0, 0, ab.handle), VW_FAILURE);
    vwtest::FailAllocAt(0);
    EXPECT_EQ(host.slotCalls[VW_SO_REPORTFAILURE], 1u);
    EXPECT_EQ(vwtest::LiveBlocks(), 2);  // the block and its input only
  }
  ExpectNothingLeft();
  vwtest::FailAllocAt(1);
  EXPECT_EQ(VwAllocProc(), nullptr);
  vwtest::FailAllocAt(0);
  VwProcBlock *block = VwAllocProc();
  FaultIo io("x");
  VwInputBlock *input = reinterpret_cast<VwInputBlock *>(1);
  vwtest::FailAllocAt(1);
  VwLocalUp(io.object(), &input, block);
  vwtest::FailAllocAt(0);
  EXPECT_EQ(input, nullptr);
  VwFreeProc(block);
  ExpectNothingLeft();
}

// ---- Linear work ------------------------------------------------------------------------

struct LinearCase {
  const char *name;
  std::function<std::string(std::size_t)> make;  // a card with one line of about n bytes
};

TEST(LinearWork, BytesReadPerInputByteStayBounded) {
  const LinearCase cases[] = {
      {"folded",
       [](std::size_t n) {
         return kBegin + "NOTE:" + Repeat(std::string(70, 'x') + "\r\n ", n / 73) + "\r\n" + kEnd;
       }},
      {"quoted-printable",
       [](std::size_t n) {
         return kBegin + "NOTE;ENCODING=QUOTED-PRINTABLE:" + Repeat("ab=3Dc=\r\n", n / 9) + "\r\n" +
                kEnd;
       }},
      {"quoted-printable summary",
       [](std::size_t n) {
         return kBegin + "FN;ENCODING=QUOTED-PRINTABLE:" + Repeat("ab=3Dc=\r\n", n / 9) + "\r\n" +
                "N;QUOTED-PRINTABLE:" + Repeat("a=3B;", n / 5) + "\r\n" + kEnd;
       }},
      {"base64",
       [](std::size_t n) {
         return kBegin + "PHOTO;BASE64:\r\n" + Repeat(" " + Base64Line() + "\r\n", n / 79) +
                "\r\n" + kEnd;
       }},
      {"unfolded long",
       [](std::size_t n) { return kBegin + "TEL:" + std::string(n, '5') + "\r\n" + kEnd; }},
  };
  for (const LinearCase &lc : cases) {
    SCOPED_TRACE(lc.name);
    std::uint64_t previous = 0;
    for (std::size_t n : {1u << 16, 1u << 18, 1u << 20}) {
      const std::string text = lc.make(n);
      const Counted c = DriveText(text, false, true);
      EXPECT_TRUE(c.documentEnded);
      // Index pass, summary, output pass, object: a few reads of each byte
      // and a stretch per seek.
      EXPECT_LE(c.delivered, 4 * text.size() + 16 * 2048) << n;
      EXPECT_LE(c.calls, 8 * text.size() + 4096) << n;
      // Four times the input, about four times the work.
      if (previous != 0) {
        EXPECT_LE(c.delivered, 4 * previous + 4 * 2048 * 16) << n;
      }
      previous = c.delivered;
    }
  }
  ExpectNothingLeft();
}

}  // namespace
