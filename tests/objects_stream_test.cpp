// The base64 stream handed out by VwDoSpecial: decoding (groups carried over
// chunk and line ends, padding, bytes outside the alphabet), laziness, reads
// at and past the end, the seek modes, objects larger than the window with
// the spill store, failures of the store, of every allocation, and ranges
// that do not hold base64 text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "block/block.h"
#include "host/orvut/orvut_test.h"
#include "objects/objects.h"
#include "tests/support/attached_block.h"
#include "tests/support/memory_hooks.h"
#include "vcfilter.h"

namespace {

using b64ref::Encode;
using b64ref::Payload;

using vcftest::AttachedBlock;

// ---- Reference data -------------------------------------------------------------

// `text` cut into lines of `width` characters, each ended by `eol`.
std::string Fold(const std::string &text, std::size_t width, const std::string &eol) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + eol;
  return out;
}

// ---- A stream over base64 text in a card file ---------------------------------------

constexpr std::int32_t kReportFailureResult = -55;

std::int32_t VW_CALL CountReportFailure(std::int32_t zero, VwUser u1, VwUser) {
  auto *calls = reinterpret_cast<std::vector<std::int32_t> *>(u1);
  calls->push_back(zero);
  return kReportFailureResult;
}

const std::string kBefore = "PHOTO;ENCODING=BASE64:";
const std::string kAfter = "END:VCARD\r\n";

// A block over kBefore + body + kAfter, with the stream's range from the
// first byte of the body to its last, as the renderer announces it.
struct StreamFixture {
  AttachedBlock a;
  std::vector<std::int32_t> failures;  // arguments of ReportFailure
  IoObject *stream = nullptr;
  std::int32_t opened = 0;

  explicit StreamFixture(const std::string &body)
      : StreamFixture(body, static_cast<std::int32_t>(kBefore.size()),
                      static_cast<std::int32_t>(kBefore.size() + body.size()) - 1) {}
  StreamFixture(const std::string &body, std::int32_t start, std::int32_t end)
      : a(kBefore + body + kAfter) {
    VwSetSoRtn(VW_SO_REPORTFAILURE, reinterpret_cast<VwRoutine>(&CountReportFailure), a.handle);
    VwSetUser(reinterpret_cast<VwUser>(&failures), 0, a.handle);
    opened = VwDoSpecial(0, start, &stream, end, 0, 0, a.handle);
  }
  ~StreamFixture() {
    if (opened == VW_OK && stream != nullptr) stream->Close(stream);
  }

  Base64Stream *s() { return reinterpret_cast<Base64Stream *>(stream); }

  std::int32_t Read(std::uint32_t size, std::string *out) {
    std::string buffer(size, '\0');
    std::uint32_t count = 0xDEAD;
    const std::int32_t rc = stream->Read(stream, buffer.data(), size, &count);
    if (rc == VW_OK || rc == VW_END_OF_DATA) out->assign(buffer.data(), count);
    return rc;
  }
  std::int32_t Tell() {
    std::int32_t pos = -77;
    EXPECT_EQ(stream->Tell(stream, &pos), VW_OK);
    return pos;
  }
  // Everything from the current position on, in reads of `piece` bytes.
  std::string ReadAll(std::uint32_t piece) {
    std::string all;
    for (int guard = 0; guard < 1000000; ++guard) {
      std::string got;
      const std::int32_t rc = Read(piece, &got);
      all += got;
      if (rc != VW_OK) {
        EXPECT_EQ(rc, VW_END_OF_DATA);
        EXPECT_TRUE(got.empty());
        break;
      }
    }
    return all;
  }
};

// ---- Decoding ---------------------------------------------------------------------

struct DecodeCase {
  const char *name;
  std::string body;  // the base64 text with its line ends
  std::string bytes;
};

const std::string kNulInALine("QU\0xx\r\nJD\r\n", 11);

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, YieldsTheBytesOfTheText) {
  StreamFixture f(GetParam().body);
  ASSERT_EQ(f.opened, VW_OK);
  EXPECT_EQ(f.ReadAll(7), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTest,
    ::testing::Values(DecodeCase{"FullGroup", "QUJD\r\n", "ABC"},
                      DecodeCase{"OnePad", "QUI=\r\n", "AB"},
                      DecodeCase{"TwoPads", "QQ==\r\n", "A"},
                      DecodeCase{"SpaceInsideTheLine", "QU JD\r\n", "ABC"},
                      DecodeCase{"BytesOutsideTheAlphabetPassedOver",
                                 "Q\x80U*J\xFF"
                                 "D\r\n",
                                 "ABC"},
                      DecodeCase{"ShortGroupsAtTheEndOfTheData", "QUJDQUI\r\n", "ABCAB"},
                      DecodeCase{"LoneValueAtTheEndGivesNothing", "QUJDQ\r\n", "ABC"},
                      DecodeCase{"IndentedContinuationLines", "\r\n  QUJD\r\n  QUJD\r\n\r\n",
                                 "ABCABC"},
                      // A group goes on across line ends: RFC 2045 lets lines end anywhere.
                      DecodeCase{"GroupCarriedOverAFold", "QU\r\n JD\r\n", "ABC"},
                      DecodeCase{"ThreeValuesCarried", "QUJ\r\n D\r\n", "ABC"},
                      DecodeCase{"CarriedGroupFlushedAtTheEnd", "QUJDQ\r\n U\r\n", "ABCA"},
                      DecodeCase{"LineFeedsOnlyLastLineOneCharacter", "QUJ\nD\n", "ABC"},
                      // "=" completes the group and ends its chunk; the next line starts
                      // a fresh group.
                      DecodeCase{"PadEndsTheChunk", "QQ==QUJD\r\n", "A"},
                      DecodeCase{"FreshGroupAfterPad", "QUI=\r\nQUJD\r\n", "ABABC"},
                      DecodeCase{"PadCompletesACarriedGroup", "QU\r\nI=\r\nQUJD\r\n", "ABABC"},
                      // A NUL byte ends its chunk too, the group left open and the rest
                      // of the line passed over.
                      DecodeCase{"NulEndsTheChunkWithTheGroupOpen", kNulInALine, "ABC"},
                      DecodeCase{"EmptyText", "\r\n", ""}),
    [](const auto &p) { return std::string(p.param.name); });

// Folded payloads of every common width, with both line ends, compared with
// the bytes they were made from.
struct WidthCase {
  std::size_t width;
  const char *eol;
  std::size_t bytes;
};

class LineWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(LineWidthTest, DecodesToTheEncodedBytes) {
  const WidthCase c = GetParam();
  const std::string payload = Payload(c.bytes);
  StreamFixture f(Fold(Encode(payload), c.width, c.eol));
  ASSERT_EQ(f.opened, VW_OK);
  const std::string got = f.ReadAll(1000);
  ASSERT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload);
}

INSTANTIATE_TEST_SUITE_P(Widths, LineWidthTest,
                         ::testing::Values(WidthCase{76, "\r\n", 5000}, WidthCase{75, "\r\n", 5000},
                                           WidthCase{72, "\r\n", 5000}, WidthCase{64, "\r\n", 5000},
                                           WidthCase{76, "\n", 4999}, WidthCase{75, "\n", 4998},
                                           WidthCase{65, "\n", 3001}, WidthCase{63, "\r\n", 3002},
                                           WidthCase{1, "\r\n", 100}, WidthCase{1, "\n", 101},
                                           WidthCase{200, "\r\n", 6000}),
                         [](const auto &p) {
                           return "W" + std::to_string(p.param.width) +
                                  (p.param.eol[0] == '\r' ? "Crlf" : "Lf") +
                                  std::to_string(p.param.bytes);
                         });

TEST(Base64ChunkTest, Line76IsAChunkOf64AndOneOf12) {
  const std::string payload = Payload(57);
  StreamFixture f(Encode(payload) + "\r\n");
  ASSERT_EQ(f.opened, VW_OK);
  // 64 characters decode to 48 bytes, the other 12 to 9.
  std::uint8_t out[kChunkRoom];
  std::uint32_t n = 0;
  ASSERT_EQ(DecodeNextLine(out, &n, f.s()), VW_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), payload.substr(0, 48));
  ASSERT_EQ(DecodeNextLine(out, &n, f.s()), VW_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), payload.substr(48));
  EXPECT_EQ(DecodeNextLine(out, &n, f.s()), VW_END_OF_DATA);
  EXPECT_EQ(n, 0u);
}

TEST(Base64ChunkTest, ReadOf4096Over64CharacterLinesDecodesOnly86Chunks) {
  const std::string payload = Payload(48 * 200);
  StreamFixture f(Fold(Encode(payload), 64, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  std::string got;
  EXPECT_EQ(f.Read(4096, &got), VW_OK);
  EXPECT_TRUE(got == payload.substr(0, 4096));
  EXPECT_EQ(f.Tell(), 4096);
  EXPECT_EQ(f.s()->windowFill, 86u * 48u) << "decoding is lazy";
}

// ---- The end of the data ----------------------------------------------------------------

TEST(Base64EndTest, ReadReachingTheEndDeliversTheRestThenMinus9) {
  const std::string payload = Payload(100);
  StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  ASSERT_EQ(f.stream->Seek(f.stream, 0, 90), VW_OK);
  std::string got;
  EXPECT_EQ(f.Read(20, &got), VW_OK);
  EXPECT_TRUE(got == payload.substr(90));
  for (int k = 0; k < 3; ++k) {
    std::uint32_t count = 0xDEAD;
    char b[8];
    EXPECT_EQ(f.stream->Read(f.stream, b, 8, &count), VW_END_OF_DATA);
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(f.Tell(), 100);
}

TEST(Base64EndTest, HugeReadSizeDoesNotWrap) {
  const std::string payload = Payload(30);
  StreamFixture f(Encode(payload) + "\r\n");
  ASSERT_EQ(f.opened, VW_OK);
  ASSERT_EQ(f.stream->Seek(f.stream, 0, 10), VW_OK);
  std::string buffer(64, '\0');
  std::uint32_t count = 0;
  // readPos + size overflows 32 bits; the read must still be cut to the end.
  EXPECT_EQ(f.stream->Read(f.stream, buffer.data(), 0xFFFFFFFFu, &count), VW_OK);
  EXPECT_EQ(count, 20u);
  EXPECT_TRUE(buffer.substr(0, 20) == payload.substr(10));
}

// ---- Seeking ----------------------------------------------------------------------------

struct SeekCase {
  const char *name;
  std::int32_t mode;
  std::int32_t offset;
  std::int32_t result;
  std::int32_t readPos;  // after the seek; the stream stands at 3 before it
};

class SeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, SetsReadPosOrLeavesIt) {
  const SeekCase c = GetParam();
  const std::string payload = Payload(100);
  StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  std::string got;
  ASSERT_EQ(f.Read(3, &got), VW_OK);
  EXPECT_EQ(f.stream->Seek(f.stream, c.mode, c.offset), c.result);
  EXPECT_EQ(f.Tell(), c.readPos);
  // The next byte is the one at the position told.
  const std::int32_t rc = f.Read(1, &got);
  if (c.readPos < 100) {
    EXPECT_EQ(rc, VW_OK);
    EXPECT_EQ(got, payload.substr(static_cast<std::size_t>(c.readPos), 1));
  } else {
    EXPECT_EQ(rc, VW_END_OF_DATA);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SeekTest,
    ::testing::Values(SeekCase{"FromStart", 0, 42, VW_OK, 42},
                      SeekCase{"FromStartToTheEnd", 0, 100, VW_OK, 100},
                      SeekCase{"FromStartPastTheEnd", 0, 101, VW_END_OF_DATA, 3},
                      SeekCase{"FromStartBelowZero", 0, -1, VW_FAILURE, 3},
                      SeekCase{"FromStartFarPastTheEnd", 0, INT32_MAX, VW_END_OF_DATA, 3},
                      SeekCase{"FromReadPos", 1, 7, VW_OK, 10},
                      SeekCase{"FromReadPosBelowZero", 1, -5, VW_FAILURE, 3},
                      SeekCase{"FromReadPosWrapping", 1, INT32_MAX, VW_END_OF_DATA, 3},
                      SeekCase{"FromEnd", 2, 0, VW_OK, 100},
                      SeekCase{"FromEndBack10", 2, 10, VW_OK, 90},
                      SeekCase{"FromEndToZero", 2, 100, VW_OK, 0},
                      SeekCase{"FromEndBelowZero", 2, 101, VW_FAILURE, 3},
                      SeekCase{"FromEndPastTheEnd", 2, -1, VW_END_OF_DATA, 3},
                      SeekCase{"OnlyLow16BitsCountMode1", 0x10001, 7, VW_OK, 10},
                      SeekCase{"OnlyLow16BitsCountMode2", 0x70002, 10, VW_OK, 90},
                      SeekCase{"OtherModeFromStart", 5, 7, VW_OK, 7}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(Base64InfoTest, GetInfoHasNothingToTell) {
  StreamFixture f("QUJD\r\n");
  ASSERT_EQ(f.opened, VW_OK);
  std::int32_t out = 1234;
  for (std::int32_t type : {0, 1, 7, -1}) {
    EXPECT_EQ(f.stream->GetInfo(f.stream, type, &out), VW_NO_INFO);
  }
  EXPECT_EQ(out, 1234);
}

// ---- Objects larger than the window ----------------------------------------------------

constexpr std::size_t kLargeBytes = 200000;

TEST(Base64SpillTest, LargeObjectReadFromStartThenAgainAtZeroAndAcrossWindowStart) {
  const int storesBefore = orvuttest::LiveStores();
  const std::string payload = Payload(kLargeBytes);
  {
    StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
    ASSERT_EQ(f.opened, VW_OK);
    const std::string all = f.ReadAll(4096);
    ASSERT_EQ(all.size(), payload.size());
    EXPECT_TRUE(all == payload);
    ASSERT_NE(f.s()->spill, nullptr);
    EXPECT_EQ(orvuttest::LiveStores(), storesBefore + 1);
    const std::uint32_t windowStart = f.s()->windowStart;
    ASSERT_GT(windowStart, 4096u);
    EXPECT_EQ(f.s()->windowFill, kLargeBytes - windowStart);

    std::string got;
    ASSERT_EQ(f.stream->Seek(f.stream, 0, 0), VW_OK);
    EXPECT_EQ(f.Read(4096, &got), VW_OK);
    EXPECT_TRUE(got == payload.substr(0, 4096)) << "from the spill store";

    ASSERT_EQ(f.stream->Seek(f.stream, 0, static_cast<std::int32_t>(windowStart - 100)), VW_OK);
    EXPECT_EQ(f.Read(300, &got), VW_OK);
    EXPECT_TRUE(got == payload.substr(windowStart - 100, 300)) << "store, then window";
    EXPECT_EQ(f.Tell(), static_cast<std::int32_t>(windowStart + 200));
  }
  EXPECT_EQ(orvuttest::LiveStores(), storesBefore) << "Close closes the store";
}

TEST(Base64SpillTest, FirstSpillComesOnlyWhenTheWindowLacksRoomForAChunk) {
  // 64-character lines yield 48 bytes each: 1364 of them fill the window to
  // 65472, leaving room for one more chunk without a spill.
  const std::string payload = Payload(48 * 1366);
  StreamFixture f(Fold(Encode(payload), 64, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  std::string got;
  ASSERT_EQ(f.Read(48 * 1365, &got), VW_OK);
  EXPECT_EQ(f.s()->spill, nullptr);
  EXPECT_EQ(f.s()->windowFill, 48u * 1365u);
  ASSERT_EQ(f.Read(48, &got), VW_OK);
  ASSERT_NE(f.s()->spill, nullptr);
  EXPECT_EQ(f.s()->windowStart, 48u * 1365u - 32768u);
  EXPECT_TRUE(got == payload.substr(48 * 1365));
}

TEST(Base64SpillTest, ObjectThatFitsTheWindowNeverCreatesAStore) {
  const int storesBefore = orvuttest::LiveStores();
  const std::string payload = Payload(60000);
  StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  ASSERT_EQ(f.stream->Seek(f.stream, 2, 0), VW_OK);
  EXPECT_EQ(f.Tell(), 60000);
  EXPECT_EQ(f.s()->spill, nullptr);
  EXPECT_EQ(orvuttest::LiveStores(), storesBefore);
}

TEST(Base64SpillTest, CarriedGroupWith63CharactersAndPadFitsTheWindow) {
  // One byte on a line of its own, then lines that bring the window to
  // exactly 65488 bytes with three values carried; the next line, 63
  // characters and "=", yields 49 bytes: one more than 48, so the window
  // must be spilled before it (or the chunk writes past its end).
  const std::string first = Payload(1, 7);
  const std::string rest = Payload(65536, 99);
  const std::string text = Encode(rest);
  std::string body = Encode(first) + "\r\n";
  std::size_t at = 0;
  for (int line = 0; line < 1364; ++line, at += 64) body += text.substr(at, 64) + "\r\n";
  body += text.substr(at, 23) + "\r\n";
  at += 23;
  ASSERT_EQ(text.size() - at, 65u);  // 63 characters and "==": chunks of 64 and 1
  body += text.substr(at) + "\r\n";
  StreamFixture f(body);
  ASSERT_EQ(f.opened, VW_OK);
  std::string got;
  ASSERT_EQ(f.Read(65488, &got), VW_OK);
  EXPECT_EQ(f.s()->windowFill, 65488u);
  EXPECT_EQ(f.s()->carryCount, 3u);
  const std::string all = got + f.ReadAll(4096);
  ASSERT_EQ(all.size(), 65537u);
  EXPECT_TRUE(all == first + rest);
}

// ---- Failures of the spill store ----------------------------------------------------------

struct StoreFailureCase {
  const char *name;
  void (*arm)(int);
  std::int32_t result;  // of the read that needed the store
};

class StoreFailureTest : public ::testing::TestWithParam<StoreFailureCase> {};

TEST_P(StoreFailureTest, ReadFailsThenSucceedsWhenRetriedWithCorrectBytes) {
  const StoreFailureCase c = GetParam();
  const int storesBefore = orvuttest::LiveStores();
  const std::string payload = Payload(kLargeBytes);
  {
    StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
    ASSERT_EQ(f.opened, VW_OK);
    c.arm(1);
    std::string got;
    EXPECT_EQ(f.Read(70000, &got), c.result);
    EXPECT_EQ(f.Tell(), 0) << "a failed read moves nothing";
    EXPECT_LE(f.s()->windowFill, kWindowSize);
    // The next fill tries again; every byte, also those of the failed
    // attempt, reads back right from the store and from the window.
    ASSERT_EQ(f.Read(70000, &got), VW_OK);
    std::string all = got + f.ReadAll(5000);
    EXPECT_TRUE(all == payload);
    ASSERT_EQ(f.stream->Seek(f.stream, 0, 0), VW_OK);
    all = f.ReadAll(3000);
    EXPECT_TRUE(all == payload);
  }
  EXPECT_EQ(orvuttest::LiveStores(), storesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StoreFailureTest,
    ::testing::Values(StoreFailureCase{"IOCreateFails", &orvuttest::FailCreateAt, VW_FAILURE},
                      StoreFailureCase{"WriteFails", &orvuttest::FailWriteAt, VW_FAILURE},
                      StoreFailureCase{"WriteTakesFewerBytes", &orvuttest::ShortWriteAt,
                                       VW_FAILURE}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(Base64SpillFailureTest, FailedIOCreateLeavesNoStoreAndFailsTheSeekFromTheEnd) {
  const std::string payload = Payload(kLargeBytes);
  StreamFixture f(Fold(Encode(payload), 76, "\r\n"));
  ASSERT_EQ(f.opened, VW_OK);
  ASSERT_EQ(f.stream->Seek(f.stream, 0, 5), VW_OK);
  orvuttest::FailCreateAt(1);
  EXPECT_EQ(f.stream->Seek(f.stream, 2, 0), VW_FAILURE);
  EXPECT_EQ(f.s()->spill, nullptr);
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_EQ(f.stream->Seek(f.stream, 2, 0), VW_OK);
  EXPECT_EQ(f.Tell(), static_cast<std::int32_t>(kLargeBytes));
}

// ---- Allocation failures -----------------------------------------------------------------

struct AllocCase {
  const char *name;
  void (*arm)(int);
  int n;  // 1: the stream, 2: the window, 3: the range record
};

class DoSpecialAllocTest : public ::testing::TestWithParam<AllocCase> {};

TEST_P(DoSpecialAllocTest, EndsInReportFailureWithNothingLeftAllocated) {
  const AllocCase c = GetParam();
  AttachedBlock a(kBefore + "QUJD\r\n" + kAfter);
  std::vector<std::int32_t> failures;
  VwSetSoRtn(VW_SO_REPORTFAILURE, reinterpret_cast<VwRoutine>(&CountReportFailure), a.handle);
  VwSetUser(reinterpret_cast<VwUser>(&failures), 0, a.handle);
  const int blocks = vwtest::LiveBlocks();
  const int locks = vwtest::LiveLocks();
  c.arm(c.n);
  IoObject *stream = nullptr;
  EXPECT_EQ(VwDoSpecial(0, 22, &stream, 27, 0, 0, a.handle), kReportFailureResult);
  c.arm(0);
  EXPECT_EQ(failures, std::vector<std::int32_t>{0});
  EXPECT_EQ(vwtest::LiveBlocks(), blocks);
  EXPECT_EQ(vwtest::LiveLocks(), locks);
}

INSTANTIATE_TEST_SUITE_P(Steps, DoSpecialAllocTest,
                         ::testing::Values(AllocCase{"StreamAlloc", &vwtest::FailAllocAt, 1},
                                           AllocCase{"StreamLock", &vwtest::FailLockAt, 1},
                                           AllocCase{"WindowAlloc", &vwtest::FailAllocAt, 2},
                                           AllocCase{"WindowLock", &vwtest::FailLockAt, 2},
                                           AllocCase{"RangeAlloc", &vwtest::FailAllocAt, 3},
                                           AllocCase{"RangeLock", &vwtest::FailLockAt, 3}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(DoSpecialTest, StreamHoldsThreeLockedBlocksUntilClosed) {
  AttachedBlock a(kBefore + "QUJD\r\n" + kAfter);
  const int blocks = vwtest::LiveBlocks();
  const int locks = vwtest::LiveLocks();
  IoObject *stream = nullptr;
  ASSERT_EQ(VwDoSpecial(0, 22, &stream, 27, 0, 0, a.handle), VW_OK);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks + 3);
  EXPECT_EQ(vwtest::LiveLocks(), locks + 3);
  EXPECT_EQ(stream->Write, nullptr);
  EXPECT_EQ(stream->Reserved, nullptr);
  EXPECT_EQ(stream->Close(stream), VW_OK);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks);
  EXPECT_EQ(vwtest::LiveLocks(), locks);
}

TEST(DoSpecialTest, RangeRecordTakesStartLengthAndEnd) {
  StreamFixture f("QUJD\r\n");
  ASSERT_EQ(f.opened, VW_OK);
  EXPECT_EQ(f.s()->range->rangeStart, 22);
  EXPECT_EQ(f.s()->range->rangeLength, 6);
  EXPECT_EQ(f.s()->range->rangeEnd, 27);
}

// ---- Ranges that do not hold base64 text ------------------------------------------------

struct RangeCase {
  const char *name;
  std::int32_t start;
  std::int32_t end;
  std::string bytes;  // decoded from kBefore + "QUJD\r\n" + kAfter
};

// "ABC", then the values E N D V C A R D (the ":" is not in the alphabet).
const std::string kPastTheValue = std::string("ABC") + "\x10\xd0\xd5\x08\x04\x43";

class OddRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OddRangeTest, DecodesWhatTheRangeHoldsAndEnds) {
  const RangeCase c = GetParam();
  StreamFixture f("QUJD\r\n", c.start, c.end);
  ASSERT_EQ(f.opened, VW_OK);
  EXPECT_EQ(f.ReadAll(16), c.bytes);
  EXPECT_EQ(f.stream->Seek(f.stream, 2, 0), VW_OK);
  EXPECT_EQ(f.Tell(), static_cast<std::int32_t>(c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, OddRangeTest,
    ::testing::Values(RangeCase{"Reversed", 27, 22, ""}, RangeCase{"BeyondTheFile", 1000, 2000, ""},
                      RangeCase{"NegativeStart", -5, 27, ""},
                      // The range runs to the end of the file and beyond:
                      // decoding stops there, "END:VCARD" read as base64.
                      RangeCase{"EndFarPastTheFile", 22, INT32_MAX, kPastTheValue},
                      RangeCase{"EndAtMinusOne", 22, -1, kPastTheValue},
                      RangeCase{"EmptyRange", 22, 21, ""},
                      // The end is looked at where each chunk begins: a chunk that
                      // begins on the range's last byte is decoded whole.
                      RangeCase{"EndOnTheFirstCharacter", 22, 22, "ABC"},
                      RangeCase{"EndOnTheNextLinesFirstCharacter", 22, 28, kPastTheValue}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
