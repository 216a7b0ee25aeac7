// The buffered input over the host's I/O object: host calls per refill and
// per seek, the end of the input, positions past it, a misbehaving host, the
// character readers with their line unfolding, and the host's resumable
// position (VwStreamTell / VwStreamSeek), and the search for the first byte
// of a set that the readers' runs use.
#include "input/input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "block/block.h"
#include "input/byte_scan.h"
#include "tests/support/attached_block.h"
#include "vcfilter.h"

namespace {

using vcftest::AttachedBlock;

// The byte at `position` of a pattern file: 1..251 by the position modulo 251
// (a prime, so that a byte taken from the wrong place of a stretch shows);
// never 0 (the zero-filled buffer), never 0xFF (the end of the input).
int PatternByte(std::uint32_t position) { return static_cast<int>(position % 251) + 1; }

std::string PatternBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>(PatternByte(static_cast<std::uint32_t>(i)));
  }
  return s;
}

// Reads n bytes and checks each against the pattern from `from` on.
void ExpectPatternReads(InputBlock *in, std::uint32_t from, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(ReadChar(in), PatternByte(from + i)) << "position " << from + i;
  }
}

// ---- Refills -------------------------------------------------------------------

struct FirstReadCase {
  std::uint32_t hostPosition;  // where the host's object stands before the first read
  int seeks;
};
void PrintTo(const FirstReadCase &c, std::ostream *os) { *os << "host at " << c.hostPosition; }

class FirstReadTest : public ::testing::TestWithParam<FirstReadCase> {};

TEST_P(FirstReadTest, RefillsWithOneTellOneReadAndASeekOnlyWhenTheHostIsElsewhere) {
  const FirstReadCase c = GetParam();
  AttachedBlock a(PatternBytes(3000));
  a.io.pos = c.hostPosition;
  EXPECT_EQ(TellInput(a.in()), 0u);
  EXPECT_EQ(ReadChar(a.in()), PatternByte(0));
  EXPECT_EQ(a.io.tells, 1);
  EXPECT_EQ(a.io.seeks, c.seeks);
  if (c.seeks == 1) {
    EXPECT_EQ(a.io.seekTargets[0], 0);
  }
  EXPECT_EQ(a.io.reads, 1);
  EXPECT_EQ(TellInput(a.in()), 1u);
  // The rest of the stretch comes from the buffer.
  a.io.ResetCounts();
  ExpectPatternReads(a.in(), 1, 2047);
  EXPECT_EQ(a.io.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(HostPositions, FirstReadTest,
                         ::testing::Values(FirstReadCase{0, 0}, FirstReadCase{100, 1},
                                           FirstReadCase{2048, 1}));

TEST(InputBlockTest, FileOfExactlyOneStretchEndsWithMinusOneOnEveryLaterRead) {
  AttachedBlock a(PatternBytes(2048));
  ExpectPatternReads(a.in(), 0, 2048);
  EXPECT_EQ(a.io.reads, 1);
  EXPECT_EQ(TellInput(a.in()), 2048u);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(ReadChar(a.in()), kEndOfInput) << "read " << 2048 + k;
    EXPECT_EQ(a.io.reads, 1 + k) << "each read past the end asks the host again";
  }
}

TEST(InputBlockTest, SecondStretchFollowsTheFirst) {
  AttachedBlock a(PatternBytes(2049));
  ExpectPatternReads(a.in(), 0, 2049);
  EXPECT_EQ(a.io.reads, 2);
  EXPECT_EQ(TellInput(a.in()), 2049u);
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
}

TEST(InputBlockTest, ShortReadsAreTakenAsTheyComeAndPositionsStayExact) {
  AttachedBlock a(PatternBytes(250));
  a.io.readCap = 100;
  for (std::uint32_t i = 0; i < 250; ++i) {
    ASSERT_EQ(ReadChar(a.in()), PatternByte(i)) << "position " << i;
    ASSERT_EQ(TellInput(a.in()), i + 1);
  }
  EXPECT_EQ(a.io.reads, 3);
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);

  // A short stretch holds only what was delivered: its end is outside.
  ASSERT_EQ(SeekInput(a.in(), 20), 0);
  a.io.ResetCounts();
  EXPECT_EQ(ReadChar(a.in()), PatternByte(20));  // refilled: 20..119
  EXPECT_EQ(a.io.reads, 1);
  a.io.ResetCounts();
  ASSERT_EQ(SeekInput(a.in(), 119), 0);
  EXPECT_EQ(a.io.calls(), 0);
  ASSERT_EQ(SeekInput(a.in(), 120), 0);
  EXPECT_EQ(a.io.seeks, 1);
  EXPECT_EQ(ReadChar(a.in()), PatternByte(120));
}

// ---- Seeks ---------------------------------------------------------------------

struct SeekCase {
  std::uint32_t readBefore;  // bytes read before the seek
  std::uint32_t target;
  bool hostSeek;  // the position lies outside the buffered stretch
};
void PrintTo(const SeekCase &c, std::ostream *os) {
  *os << c.readBefore << " read, seek to " << c.target;
}

class SeekInputTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekInputTest, InsideTheStretchNoHostCallOutsideOneSeekAtOnce) {
  const SeekCase c = GetParam();
  AttachedBlock a(PatternBytes(5000));
  ExpectPatternReads(a.in(), 0, c.readBefore);
  a.io.ResetCounts();

  EXPECT_EQ(SeekInput(a.in(), c.target), 0);
  if (c.hostSeek) {
    EXPECT_EQ(a.io.seeks, 1);
    ASSERT_EQ(a.io.seekTargets.size(), 1u);
    EXPECT_EQ(a.io.seekTargets[0], static_cast<std::int32_t>(c.target));
    EXPECT_EQ(a.io.reads, 0) << "the refill waits for the next read";
  } else {
    EXPECT_EQ(a.io.calls(), 0);
  }
  EXPECT_EQ(TellInput(a.in()), c.target);

  a.io.ResetCounts();
  EXPECT_EQ(ReadChar(a.in()), PatternByte(c.target));
  EXPECT_EQ(TellInput(a.in()), c.target + 1);
  if (c.hostSeek) {
    EXPECT_EQ(a.io.reads, 1);
    EXPECT_EQ(a.io.seeks, 0) << "the host already stands at the position";
  } else {
    EXPECT_EQ(a.io.calls(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, SeekInputTest,
                         ::testing::Values(SeekCase{10, 3, false}, SeekCase{10, 0, false},
                                           SeekCase{10, 9, false}, SeekCase{10, 2047, false},
                                           SeekCase{1, 2048, true},   // bufferStart + fillCount
                                           SeekCase{10, 4000, true},  //
                                           SeekCase{2049, 2047,
                                                    true},  // just before the second stretch
                                           SeekCase{2049, 100, true},    // far before it
                                           SeekCase{2049, 2048, false},  // its first byte
                                           SeekCase{2049, 4095, false}, SeekCase{2049, 4096, true}),
                         [](const ::testing::TestParamInfo<SeekCase> &p) {
                           return "read" + std::to_string(p.param.readBefore) + "_to" +
                                  std::to_string(p.param.target);
                         });

// A reader that will come back to the bytes from a floor on (the card's
// start) has the stretch read from there when its position is not buffered;
// the seeks back within the 2048 bytes from the floor then ask the host for
// nothing.  A floor after the position, or too far before it, is a plain
// seek.
TEST(InputBlockTest, SeekFromAFloorReadsTheStretchFromIt) {
  const struct {
    std::uint32_t target;
    std::uint32_t floor;
    int reads;  // host reads until the target's byte is read
    bool floorBuffered;
  } kCases[] = {
      {1000, 900, 1, true},    // read from the floor
      {3000, 100, 0, false},   // buffered: nothing read
      {1000, 1000, 1, true},   // the floor is the position
      {1000, 1001, 1, true},   // a floor after the position: read from the position
      {4500, 2452, 1, false},  // 2048 bytes before it: read from the position
      {4500, 2453, 1, true},   // 2047 bytes before it: read from the floor
  };
  for (const auto &c : kCases) {
    AttachedBlock a(PatternBytes(5000));
    ExpectPatternReads(a.in(), 0, 3000);  // the stretch from 2048
    a.io.ResetCounts();
    SeekInputFrom(a.in(), c.target, c.floor);
    EXPECT_EQ(TellInput(a.in()), c.target) << c.target << " from " << c.floor;
    EXPECT_EQ(ReadChar(a.in()), PatternByte(c.target)) << c.target << " from " << c.floor;
    EXPECT_EQ(a.io.reads, c.reads) << c.target << " from " << c.floor;
    a.io.ResetCounts();
    SeekInput(a.in(), c.floor);
    EXPECT_EQ(ReadChar(a.in()), PatternByte(c.floor)) << c.target << " from " << c.floor;
    EXPECT_EQ(a.io.reads == 0, c.floorBuffered) << c.target << " from " << c.floor;
  }
}

// Reading the stretch again from a floor keeps the reading position, and
// the bytes from the floor on are buffered after it.
TEST(InputBlockTest, ReadFromAFloorKeepsThePosition) {
  for (const std::uint32_t floor : {2900u, 2048u, 3000u}) {
    AttachedBlock a(PatternBytes(5000));
    ExpectPatternReads(a.in(), 0, 3000);
    a.io.ResetCounts();
    ReadInputFrom(a.in(), floor);
    EXPECT_EQ(a.io.reads, floor == 2048u ? 0 : 1) << floor;  // 2048: the stretch begins there
    EXPECT_EQ(TellInput(a.in()), 3000u) << floor;
    ExpectPatternReads(a.in(), 3000, 10);
    a.io.ResetCounts();
    SeekInput(a.in(), floor);
    ExpectPatternReads(a.in(), floor, 5000 - floor < 2048 ? 5000 - floor : 2048);
    EXPECT_EQ(a.io.reads, 0) << floor;
  }
}

TEST(InputBlockTest, SeekBeyondTheEndReadsTheEnd) {
  AttachedBlock a(PatternBytes(100));
  EXPECT_EQ(SeekInput(a.in(), 6000), 0);
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
  EXPECT_EQ(SeekInput(a.in(), 99), 0);
  EXPECT_EQ(ReadChar(a.in()), PatternByte(99));
}

TEST(InputBlockTest, FailedSeekReportsMinusOneAndTheNextReadSeeksAgain) {
  AttachedBlock a(PatternBytes(5000));
  ExpectPatternReads(a.in(), 0, 10);
  a.io.failSeeks = true;
  a.io.ResetCounts();
  EXPECT_EQ(SeekInput(a.in(), 3000), VW_FAILURE);
  EXPECT_EQ(a.io.seeks, 1);
  EXPECT_EQ(TellInput(a.in()), 3000u) << "the block stands, empty, at the requested position";
  // While the host cannot go there, the bytes where it stands are not taken
  // for those at 3000.
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);

  a.io.failSeeks = false;
  a.io.ResetCounts();
  EXPECT_EQ(ReadChar(a.in()), PatternByte(3000));
  EXPECT_EQ(a.io.tells, 1);
  EXPECT_EQ(a.io.seeks, 1);
  ASSERT_EQ(a.io.seekTargets.size(), 1u);
  EXPECT_EQ(a.io.seekTargets[0], 3000);
  // Nothing of the old stretch is left: back at 5 the host is asked again.
  a.io.ResetCounts();
  EXPECT_EQ(SeekInput(a.in(), 5), 0);
  EXPECT_EQ(a.io.seeks, 1);
  EXPECT_EQ(ReadChar(a.in()), PatternByte(5));
}

// ---- The end of the input ------------------------------------------------------

TEST(InputBlockTest, TellPastTheEndCountsTheReadsPastIt) {
  AttachedBlock a("abc");
  for (char ch : std::string("abc")) ASSERT_EQ(ReadChar(a.in()), ch);
  EXPECT_EQ(TellInput(a.in()), 3u);
  for (std::uint32_t k = 1; k <= 6; ++k) {
    ASSERT_EQ(ReadChar(a.in()), kEndOfInput);
    EXPECT_EQ(TellInput(a.in()), 3u + k);
  }
  // A position past the end seeks back to the end.
  const std::uint32_t past = TellInput(a.in());
  ASSERT_EQ(SeekInput(a.in(), past), 0);
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
  ASSERT_EQ(SeekInput(a.in(), 1), 0);
  EXPECT_EQ(ReadChar(a.in()), 'b');
}

TEST(InputBlockTest, CountOfReadsPastTheEndStopsAtItsFloorAndNeverWraps) {
  AttachedBlock a("abc");
  for (int i = 0; i < 3; ++i) ReadChar(a.in());
  std::uint32_t last = TellInput(a.in());
  for (int k = 1; k <= 40000; ++k) {
    ASSERT_EQ(ReadChar(a.in()), kEndOfInput) << "read " << k << " past the end";
    const std::uint32_t now = TellInput(a.in());
    ASSERT_GE(now, last) << "position went back after read " << k;
    last = now;
  }
  EXPECT_EQ(last, 3u + 32768u) << "one per read down to the floor -32768, then no more";
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
  ASSERT_EQ(SeekInput(a.in(), 0), 0);
  EXPECT_EQ(ReadChar(a.in()), 'a');
  EXPECT_EQ(ReadChar(a.in()), 'b');
}

struct FailedReadCase {
  std::uint32_t readBefore;
  std::uint32_t hostMoves;  // how far the failing Read moves the host's position
};
void PrintTo(const FailedReadCase &c, std::ostream *os) {
  *os << c.readBefore << " read, host moves " << c.hostMoves;
}

class FailedReadTest : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedReadTest, CountsAsTheEndOnceAndReadingGoesOnWhenTheHostRecovers) {
  const FailedReadCase c = GetParam();
  AttachedBlock a(PatternBytes(3000));
  ExpectPatternReads(a.in(), 0, c.readBefore);
  a.io.readPlan = {vcftest::ReadFault::kFailAndMove};
  a.io.failedCount = 500;  // a failing Read's count is not to be trusted
  a.io.moveOnFailure = c.hostMoves;
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
  a.io.ResetCounts();
  EXPECT_EQ(ReadChar(a.in()), PatternByte(c.readBefore));
  EXPECT_EQ(a.io.tells, 1);
  EXPECT_EQ(a.io.reads, 1);
  EXPECT_EQ(a.io.seeks, c.hostMoves != 0 ? 1 : 0);
  ExpectPatternReads(a.in(), c.readBefore + 1, 3000 - c.readBefore - 1);
  EXPECT_EQ(ReadChar(a.in()), kEndOfInput);
}

INSTANTIATE_TEST_SUITE_P(Points, FailedReadTest,
                         ::testing::Values(FailedReadCase{0, 0}, FailedReadCase{0, 37},
                                           FailedReadCase{2048, 0}, FailedReadCase{2048, 5}));

// ---- Character readers ---------------------------------------------------------

struct NextCharCase {
  const char *name;
  std::string input;
  std::string chars;  // what NextChar stores, call by call
  std::string flags;  // its result, '0' or '1', call by call
};
void PrintTo(const NextCharCase &c, std::ostream *os) { *os << c.name; }

class NextCharTest : public ::testing::TestWithParam<NextCharCase> {};

TEST_P(NextCharTest, UnfoldsLinesAndReportsRealLineEnds) {
  const NextCharCase &c = GetParam();
  ASSERT_EQ(c.chars.size(), c.flags.size());
  AttachedBlock a(c.input);
  std::string chars;
  std::string flags;
  for (std::size_t i = 0; i < c.chars.size(); ++i) {
    std::uint8_t out = 0x55;
    const std::int16_t flag = NextChar(&out, a.b());
    chars += static_cast<char>(out);
    flags += flag == 1 ? '1' : flag == 0 ? '0' : '?';
  }
  EXPECT_EQ(chars, c.chars);
  EXPECT_EQ(flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextCharTest,
    ::testing::Values(
        NextCharCase{"FoldCrLfTwoSpaces", "abc\r\n  def", "abc def\xFF", "00000001"},
        NextCharCase{"FoldTab", "ab\r\n\tc", "ab c\xFF", "00001"},
        NextCharCase{"FoldLfOnly", "ab\n c", "ab c\xFF", "00001"},
        NextCharCase{"FoldCrOnly", "ab\r c", "ab c\xFF", "00001"},
        NextCharCase{"FoldSpacesAndTabs", "ab\r\n \t \tc", "ab c\xFF", "00001"},
        NextCharCase{"EmptyLineVanishes", "abc\r\n\r\nDEF", "abc\rDEF\xFF", "00010001"},
        NextCharCase{"LfOnly", "abc\nDEF", "abc\nDEF\xFF", "00010001"},
        NextCharCase{"CrOnly", "abc\rDEF", "abc\rDEF\xFF", "00010001"},
        NextCharCase{"MixedRunOfBreaks", "a\n\r\n\r\rb", "a\nb\xFF", "0101"},
        NextCharCase{"BlankLineAfterFold", "abc\r\n  \r\nDEF", "abc \r\nDEF\xFF", "0000010001"},
        NextCharCase{"FfInsideIsACharacter", std::string("a\xFF") + "b",
                     "a\xFF"
                     "b\xFF\xFF",
                     "00011"},
        NextCharCase{"NoFinalLineBreak", "abc", "abc\xFF\xFF\xFF", "000111"},
        NextCharCase{"FinalLineBreakHoldsTheEnd", "ab\r\n", "ab\r\xFF\xFF", "00101"},
        NextCharCase{"FoldAtTheEnd", "ab\r\n ", "ab \xFF\xFF", "00001"},
        NextCharCase{"FfStartsTheNextLine",
                     "ab\r\n\xFF"
                     "c",
                     "ab\r\xFF"
                     "c\xFF",
                     "001001"},
        NextCharCase{"EmptyInput", "", "\xFF\xFF", "11"}),
    [](const ::testing::TestParamInfo<NextCharCase> &p) { return p.param.name; });

TEST(NextCharReaderTest, HeldCharacterIsReturnedUnchangedWithoutReading) {
  for (std::uint8_t held : {std::uint8_t{'\r'}, std::uint8_t{'\n'}, std::uint8_t{' '},
                            std::uint8_t{0xFF}, std::uint8_t{'x'}}) {
    AttachedBlock a("\r\nq");
    a.b()->save.pushbackPending = 1;
    a.b()->save.pushbackChar = held;
    std::uint8_t out = 0;
    EXPECT_EQ(NextChar(&out, a.b()), 0) << int{held};
    EXPECT_EQ(out, held);
    EXPECT_EQ(a.b()->save.pushbackPending, 0);
    EXPECT_EQ(a.io.calls(), 0);
    EXPECT_EQ(NextChar(&out, a.b()), 1) << "then the file itself";
    EXPECT_EQ(out, '\r');
  }
}

TEST(NextCharReaderTest, EveryReadAfterTheEndReportsAnEndOfLine) {
  AttachedBlock a("x");
  std::uint8_t out = 0;
  EXPECT_EQ(NextChar(&out, a.b()), 0);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(NextChar(&out, a.b()), 1);
    ASSERT_EQ(out, 0xFF);
  }
}

struct SkipBlanksCase {
  const char *name;
  int held;  // -1: nothing held
  std::string input;
  std::uint8_t result;
  int next;  // what the following NextChar stores
};
void PrintTo(const SkipBlanksCase &c, std::ostream *os) { *os << c.name; }

class SkipBlanksTest : public ::testing::TestWithParam<SkipBlanksCase> {};

TEST_P(SkipBlanksTest, ReturnsTheFirstCharacterThatIsNoBlankOrBreak) {
  const SkipBlanksCase &c = GetParam();
  AttachedBlock a(c.input);
  if (c.held >= 0) {
    a.b()->save.pushbackPending = 1;
    a.b()->save.pushbackChar = static_cast<std::uint8_t>(c.held);
  }
  EXPECT_EQ(SkipBlanks(a.b()), c.result);
  EXPECT_EQ(a.b()->save.pushbackPending, 0);
  std::uint8_t out = 0;
  NextChar(&out, a.b());
  EXPECT_EQ(out, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipBlanksTest,
    ::testing::Values(SkipBlanksCase{"BlanksBreakAndTab", -1, "  \r\n\tx!", 'x', '!'},
                      SkipBlanksCase{"HeldSpaceSkipped", ' ', " \tx!", 'x', '!'},
                      SkipBlanksCase{"HeldBreakSkipped", '\n', "\r\nx!", 'x', '!'},
                      SkipBlanksCase{"HeldCharacterReturned", 'q', "x!", 'q', 'x'},
                      SkipBlanksCase{"HeldEndReturned", 0xFF, "x!", 0xFF, 'x'},
                      SkipBlanksCase{"NothingToSkip", -1, "x!", 'x', '!'},
                      SkipBlanksCase{"OnlyBlanksToTheEnd", -1, " \r\n\t ", 0xFF, 0xFF},
                      SkipBlanksCase{"NoFolding", -1, "\r\n  \r\n x!", 'x', '!'}),
    [](const ::testing::TestParamInfo<SkipBlanksCase> &p) { return p.param.name; });

// ---- The host's resumable position ----------------------------------------------

// A card long enough to need a second stretch; every line different.
std::string LongCard() {
  std::string s = "BEGIN:VCARD\r\nFN:First Last\r\n";
  for (int i = 0; i < 120; ++i) {
    s += "NOTE:line " + std::to_string(i) + " of the notes, folded\r\n  here " +
         std::to_string(i * 7) + "\r\n";
  }
  return s + "END:VCARD\r\n";
}

// What NextChar yields from here on, n calls.
std::string NextChars(ProcBlock *b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::uint8_t out = 0;
    const std::int16_t flag = NextChar(&out, b);
    s += static_cast<char>(out);
    s += flag == 1 ? '|' : '.';
  }
  return s;
}

class TellSeekTest : public ::testing::TestWithParam<int> {};

TEST_P(TellSeekTest, RestoredSaveAreaAndSeekPutTheReaderBackExactly) {
  const int consumed = GetParam();  // NextChar calls after opening
  const std::string card = LongCard();

  // The reference: the same reads without any Tell or Seek.
  std::string expected;
  {
    AttachedBlock a(card);
    ASSERT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a.handle), 0);
    NextChars(a.b(), consumed);
    expected = NextChars(a.b(), 40);
  }

  AttachedBlock a(card);
  ASSERT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a.handle), 0);
  NextChars(a.b(), consumed);
  const bool held = a.b()->save.pushbackPending == 1;
  if (consumed == 0) {
    EXPECT_TRUE(held) << "the open leaves the next line's first byte held";
  }

  // Tell and Seek at once change nothing.
  ASSERT_EQ(VwStreamTell(nullptr, a.handle), 0);
  EXPECT_EQ(a.b()->save.savedPos, static_cast<Position>(TellInput(a.in())));
  ASSERT_EQ(VwStreamSeek(nullptr, a.handle), 0);
  std::vector<unsigned char> copy(kSaveAreaSize);
  VwGetData(copy.data(), a.handle);
  EXPECT_EQ(NextChars(a.b(), 40), expected) << (held ? "with" : "without") << " a held char";

  // Wander off, far enough to need other stretches, then come back.
  NextChars(a.b(), 3000);
  ASSERT_EQ(SeekInput(a.in(), 7), 0);
  NextChars(a.b(), 5);
  VwSetData(copy.data(), a.handle);
  ASSERT_EQ(VwStreamSeek(nullptr, a.handle), 0);
  EXPECT_EQ(NextChars(a.b(), 40), expected) << (held ? "with" : "without") << " a held char";
}

INSTANTIATE_TEST_SUITE_P(Points, TellSeekTest, ::testing::Values(0, 1, 2, 14, 2030, 2100));

TEST(StreamSeekTest, SeekFailureIsReportedAndTheNextReadSeeksAgain) {
  const std::string card = LongCard();
  AttachedBlock a(card);
  ASSERT_EQ(VwStreamOpen(a.inputHandle, VW_FILE_TYPE_VCARD, 0, nullptr, a.handle), 0);
  a.b()->save.savedPos = 3000;
  a.b()->save.pushbackPending = 0;
  a.io.failSeeks = true;
  EXPECT_EQ(VwStreamSeek(nullptr, a.handle), VW_FAILURE);
  a.io.failSeeks = false;
  a.io.ResetCounts();
  EXPECT_EQ(ReadChar(a.in()), static_cast<unsigned char>(card[3000]));
  EXPECT_EQ(a.io.seeks, 1);
  // Inside the buffered stretch a seek succeeds without the host.
  a.b()->save.savedPos = 3001;
  a.io.failSeeks = true;
  a.io.ResetCounts();
  EXPECT_EQ(VwStreamSeek(nullptr, a.handle), 0);
  EXPECT_EQ(a.io.calls(), 0);
  EXPECT_EQ(ReadChar(a.in()), static_cast<unsigned char>(card[3001]));
}

}  // namespace

// ---- The search for the first byte of a set -----------------------------------

// Each set the readers stop at, searched both ways (sixteen bytes at a time
// where the processor can, and a word at a time) against a byte-by-byte
// search: every length up to past two vectors, every start (alignment), the
// stop at every place, every byte of the set and its neighbours as the stop,
// bytes with the high bit set, which a careless word test mistakes, and the
// same with the bytes after the end readable (and holding a stop).
template <ByteClass kClasses>
void ExpectFirstOfFindsWhatAByteScanFinds() {
  std::vector<int> stops;
  for (int c = 0; c < 256; ++c) {
    if (HasClass(c, kClasses)) {
      stops.push_back(c);
      stops.push_back((c + 1) & 0xFF);
      stops.push_back((c + 255) & 0xFF);
    }
  }
  std::vector<std::uint8_t> bytes(80);
  for (int fill : {int{'a'}, 0x80, 0xFE, 0x01}) {
    for (std::size_t start = 0; start < 8; ++start) {
      for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          for (int stop : stops) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
              bytes[i] = static_cast<std::uint8_t>(HasClass(fill, kClasses) ? 'a' : fill);
            }
            if (at < length) bytes[start + at] = static_cast<std::uint8_t>(stop);
            if (start + length < bytes.size())
              bytes[start + length] = static_cast<std::uint8_t>(stop);
            const std::uint8_t *p = bytes.data() + start;
            const std::uint8_t *end = p + length;
            const std::uint8_t *expected = p;
            while (expected < end && !HasClass(*expected, kClasses)) ++expected;
            ASSERT_EQ(FindFirstOf<kClasses>(p, end), expected)
                << "length " << length << " stop " << stop << " at " << at;
            ASSERT_EQ(FindFirstOfByWords<kClasses>(p, end), expected)
                << "length " << length << " stop " << stop << " at " << at;
            ASSERT_EQ(FindFirstOf<kClasses>(p, end, bytes.data() + bytes.size()), expected)
                << "length " << length << " stop " << stop << " at " << at << ", bytes after";
          }
        }
      }
    }
  }
}

TEST(FindFirstOfTest, FindsTheFirstByteOfEachSetTheReadersStopAt) {
  ExpectFirstOfFindsWhatAByteScanFinds<kByteLineBreak>();
  ExpectFirstOfFindsWhatAByteScanFinds<kByteLineBreak | kByteTab>();
  ExpectFirstOfFindsWhatAByteScanFinds<kByteLineBreak | kByteSemicolon>();
  ExpectFirstOfFindsWhatAByteScanFinds<kByteLineBreak | kByteEquals | kByteEnd | kByteTab>();
  ExpectFirstOfFindsWhatAByteScanFinds<kByteBlank | kByteLineBreak | kByteEnd | kByteColon>();
  ExpectFirstOfFindsWhatAByteScanFinds<kByteNul | kByteLf | kByteTab>();
}

TEST(FindFirstOfTest, TwoStopsInOneWordOrVectorYieldTheEarlierOne) {
  std::vector<std::uint8_t> bytes(40, 'x');
  for (std::size_t first = 0; first < bytes.size(); ++first) {
    for (std::size_t second = first + 1; second < bytes.size(); ++second) {
      std::fill(bytes.begin(), bytes.end(), 'x');
      bytes[first] = '\n';
      bytes[second] = '\r';
      const std::uint8_t *end = bytes.data() + bytes.size();
      ASSERT_EQ(FindFirstOf<kByteLineBreak>(bytes.data(), end), bytes.data() + first);
      ASSERT_EQ(FindFirstOfByWords<kByteLineBreak>(bytes.data(), end), bytes.data() + first);
    }
  }
}
