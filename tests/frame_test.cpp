// The filter's set-up entry points: the routine table and its version
// thresholds, the information items, the per-stream block's lifetime and its
// out-of-memory paths, output slots, user values and the save-area copies.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "block/block.h"
#include "tests/support/fault_io.h"
#include "tests/support/memory_hooks.h"
#include "vcfilter.h"

namespace {

using vcftest::FaultIo;

// A byte that no call touched still reads 0xA5, so filling a buffer with it first shows both which
// bytes a call wrote and where it stopped.
constexpr unsigned char kSentinel = 0xA5;

// The address that stands for "no routine": the tests expect it in every slot after VwLocalUp, in
// place of a null given to VwSetSoRtn, and in table entries 15 and 18.
VwRoutine NoOp() { return VwStreamClose; }

// Two distinct routines a host might register.
void VW_CALL HostRoutineA(void) {}
// Neither routine is ever called in these tests; only their addresses are compared.
void VW_CALL HostRoutineB(void) {}

// Compares the stored bytes and not the value, because a pointer still full of sentinel bytes is
// no valid pointer to read or compare as one.
template <typename T>
bool BytesAre(const T &value, unsigned char byte) {
  const auto *p = reinterpret_cast<const unsigned char *>(&value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    if (p[i] != byte) return false;
  }
  return true;
}

// Memory-exhaustion hooks are disarmed whatever a test leaves behind.
class HooksOff : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT has left a test early, so a hook that is still armed cannot
  // make an allocation of the next test fail.
  void TearDown() override {
    vwtest::FailAllocAt(0);
    vwtest::FailLockAt(0);
  }
};

// ---- Routine table -------------------------------------------------------------

struct RtnsCase {
  // Handed to VwGetRtns as it stands; the wide values below carry upper bits that must have no
  // effect.
  std::int32_t version;
  bool writesDoSpecial;  // entry 19
  bool writesTail;       // entries 20..22
};
// GoogleTest finds this by the argument's type and prints it for a failing case instead of a dump
// of the struct's bytes.
void PrintTo(const RtnsCase &c, std::ostream *os) { *os << "version " << c.version; }

class RoutineTableTest : public ::testing::TestWithParam<RtnsCase> {};

TEST_P(RoutineTableTest, WritesEntriesUpToTheVersionAndLeavesTheRestAsTheHostHadThem) {
  const RtnsCase c = GetParam();
  // The guard bytes stand directly behind the table, so a write past its last entry lands in them,
  // where the final loop finds it, and not in unrelated memory.
  struct {
    VwRoutineTable table;
    unsigned char after[64];
  } mem;
  // Must come before the call: an entry that is left alone is recognised by the sentinel bytes it
  // still holds.
  std::memset(&mem, kSentinel, sizeof mem);

  EXPECT_EQ(VwGetRtns(&mem.table, c.version), &mem.table);

  const VwRoutineTable &t = mem.table;
  // The first 18 entries are expected for every version, 0 included; the thresholds begin at entry
  // 19. Null in 16 and 17 is a written value, since an untouched entry would hold the sentinel.
  EXPECT_EQ(t.StreamOpen, &VwStreamOpen);
  EXPECT_EQ(t.StreamSection, &VwStreamSection);
  EXPECT_EQ(t.StreamRead, &VwStreamRead);
  EXPECT_EQ(t.StreamTell, &VwStreamTell);
  EXPECT_EQ(t.StreamSeek, &VwStreamSeek);
  EXPECT_EQ(t.GetInfo, &VwGetInfo);
  EXPECT_EQ(t.GetData, &VwGetData);
  EXPECT_EQ(t.SetData, &VwSetData);
  EXPECT_EQ(t.LocalUp, &VwLocalUp);
  EXPECT_EQ(t.LocalDown, &VwLocalDown);
  EXPECT_EQ(t.AllocProc, &VwAllocProc);
  EXPECT_EQ(t.FreeProc, &VwFreeProc);
  EXPECT_EQ(t.SetUser, &VwSetUser);
  EXPECT_EQ(t.SetSoRtn, &VwSetSoRtn);
  EXPECT_EQ(t.Entry15, NoOp());
  EXPECT_EQ(t.Entry16, nullptr);
  EXPECT_EQ(t.Entry17, nullptr);
  EXPECT_EQ(t.Entry18, NoOp());

  if (c.writesDoSpecial) {
    EXPECT_EQ(t.DoSpecial, &VwDoSpecial);
  } else {
    EXPECT_TRUE(BytesAre(t.DoSpecial, kSentinel)) << "entry 19 written";
  }
  // These three entries come and go together: versions 20 and 21 leave all of them alone, and 22
  // writes all of them. The message gets an entry's number from its distance to Entry20, so
  // Entry22 gives 2 + 20 = 22.
  for (const VwRoutine *e : {&t.Entry20, &t.Entry21, &t.Entry22}) {
    if (c.writesTail) {
      EXPECT_EQ(*e, nullptr);
    } else {
      EXPECT_TRUE(BytesAre(*e, kSentinel)) << "entry " << (e - &t.Entry20) + 20 << " written";
    }
  }
  for (unsigned char byte : mem.after) ASSERT_EQ(byte, kSentinel) << "written past entry 22";
}

// For example, 0x10013 keeps 0x0013 = 19, which writes DoSpecial but not the tail, and 0xFFFF0012
// keeps 18, which writes neither. -1 keeps 0xFFFF = 65535 and so writes everything; read as signed
// it would fall below every threshold.
INSTANTIATE_TEST_SUITE_P(
    Versions, RoutineTableTest,
    ::testing::Values(RtnsCase{0, false, false}, RtnsCase{18, false, false},
                      RtnsCase{19, true, false}, RtnsCase{20, true, false},
                      RtnsCase{21, true, false}, RtnsCase{22, true, true}, RtnsCase{23, true, true},
                      RtnsCase{0xFFFF, true, true},
                      // Only the low 16 bits count, as an unsigned number.
                      RtnsCase{0x10013, true, false}, RtnsCase{0x10012, false, false},
                      RtnsCase{0x20016, true, true}, RtnsCase{0x10000, false, false},
                      RtnsCase{static_cast<std::int32_t>(0xFFFF0012u), false, false},
                      RtnsCase{static_cast<std::int32_t>(0x80000013u), true, false},
                      RtnsCase{-1, true, true}),
    [](const ::testing::TestParamInfo<RtnsCase> &p) {
      // A test name may not hold a minus sign, so the version is printed as unsigned: -1 becomes
      // v4294967295.
      return "v" + std::to_string(static_cast<std::uint32_t>(p.param.version));
    });

// ---- Information items ---------------------------------------------------------

struct InfoCase {
  std::int32_t type;
  int width;  // bytes written: 2 or 4
  // Wide enough for any 16-bit or 32-bit item, signed or not; the test cuts it to the item's width
  // before comparing.
  std::int64_t value;
};
void PrintTo(const InfoCase &c, std::ostream *os) { *os << "type " << c.type; }

class GetInfoNumberTest : public ::testing::TestWithParam<InfoCase> {};

// Reads the number back with memcpy, as the byte array promises no alignment for wider types, then
// requires every byte from the width on to be untouched. A 2-byte item written as 4 bytes would
// fail at byte 2.
TEST_P(GetInfoNumberTest, WritesExactlyOneNumberOfItsWidth) {
  const InfoCase c = GetParam();
  std::array<unsigned char, 32> out;
  out.fill(kSentinel);
  EXPECT_EQ(VwGetInfo(out.data(), c.type), 1);
  if (c.width == 2) {
    std::uint16_t v = 0;
    std::memcpy(&v, out.data(), 2);
    EXPECT_EQ(v, static_cast<std::uint16_t>(c.value));
  } else {
    std::uint32_t v = 0;
    std::memcpy(&v, out.data(), 4);
    EXPECT_EQ(v, static_cast<std::uint32_t>(c.value));
  }
  for (std::size_t i = static_cast<std::size_t>(c.width); i < out.size(); ++i) {
    ASSERT_EQ(out[i], kSentinel) << "byte " << i << " written";
  }
}

// Items 8 and 9 are absent because they give text and have a test of their own. 0x7FFF0007 keeps 7
// and so gives the same 1141 as item 7.
INSTANTIATE_TEST_SUITE_P(
    Items, GetInfoNumberTest,
    ::testing::Values(InfoCase{1, 2, 5120}, InfoCase{2, 2, 9624}, InfoCase{3, 2, 1596},
                      InfoCase{4, 2, 400}, InfoCase{5, 2, 440}, InfoCase{6, 2, 1},
                      InfoCase{7, 2, 1141}, InfoCase{10, 2, 0}, InfoCase{11, 2, 0},
                      InfoCase{12, 4, VW_INFO_MARKER}, InfoCase{13, 4, 0},
                      // Only the low 16 bits of the type count.
                      InfoCase{0x10001, 2, 5120}, InfoCase{0x7FFF0007, 2, 1141},
                      InfoCase{static_cast<std::int32_t>(0xFFFF0002u), 2, 9624},
                      InfoCase{0x1000D, 4, 0}),
    [](const ::testing::TestParamInfo<InfoCase> &p) {
      return "type" + std::to_string(static_cast<std::uint32_t>(p.param.type));
    });

// The wide values are out of range only after the cut to 16 bits: 0x10000 and 0x80000000 become 0,
// 0x1000E becomes 14, and -1 becomes 0xFFFF.
TEST(GetInfoTest, TypesOutsideOneToThirteenReturnZeroAndWriteNothing) {
  for (std::int32_t type :
       {0, 14, 15, 255, 0x10000, 0x1000E, 0xFFFF, -1, static_cast<std::int32_t>(0x80000000u)}) {
    std::array<unsigned char, 32> out;
    out.fill(kSentinel);
    EXPECT_EQ(VwGetInfo(out.data(), type), 0) << type;
    for (unsigned char byte : out) ASSERT_EQ(byte, kSentinel) << "type " << type;
  }
}

TEST(GetInfoTest, BuildDateAndTimeHaveTheHostsFormats) {
  std::array<char, 32> date;
  date.fill(static_cast<char>(kSentinel));
  ASSERT_EQ(VwGetInfo(date.data(), 8), 1);
  // Eleven characters such as "Jan  5 2020" and the terminating zero make 12 bytes, so the byte at
  // index 12 must still be the sentinel.
  EXPECT_EQ(date[11], '\0');
  EXPECT_EQ(static_cast<unsigned char>(date[12]), kSentinel) << "date is 12 bytes";
  // A day below 10 is padded with a blank and not a zero: " 5" matches and "05" does not.
  EXPECT_TRUE(std::regex_match(std::string(date.data()),
                               std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "( [1-9]|[12][0-9]|3[01]) [0-9]{4}")))
      << date.data();

  std::array<char, 32> time;
  time.fill(static_cast<char>(kSentinel));
  // The type's low 16 bits are 9, so this also shows that the text items ignore the upper bits.
  ASSERT_EQ(VwGetInfo(time.data(), 0x10009), 1);
  EXPECT_EQ(time[8], '\0');
  EXPECT_EQ(static_cast<unsigned char>(time[9]), kSentinel) << "time is 9 bytes";
  EXPECT_TRUE(std::regex_match(std::string(time.data()),
                               std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
      << time.data();
}

// ---- Block lifetime and memory exhaustion --------------------------------------

using BlockLifetimeTest = HooksOff;

TEST_F(BlockLifetimeTest, AllocatedBlockIsZeroFilledAndFreedWhole) {
  // Counts are compared with their values at the start, so blocks that are alive for other reasons
  // do not disturb the result.
  const int blocks = vwtest::LiveBlocks();
  const int locks = vwtest::LiveLocks();
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks + 1);
  EXPECT_EQ(vwtest::LiveLocks(), locks + 1) << "the block stays locked for its life";
  const auto *bytes = reinterpret_cast<const unsigned char *>(block);
  // The handle checked below is not null although all these bytes are 0, so it must reach beyond
  // the cleared part. The slots are null here and get the empty routine only from VwLocalUp.
  for (std::size_t i = 0; i < kClearedSize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  for (VwRoutine slot : Block(block)->host.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_NE(Block(block)->host.ownHandle, nullptr);
  VwFreeProc(block);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks);
  EXPECT_EQ(vwtest::LiveLocks(), locks);
}

TEST_F(BlockLifetimeTest, FreeWithoutOwnHandleDoesNothing) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  const int blocks = vwtest::LiveBlocks();
  const int locks = vwtest::LiveLocks();
  // Kept aside because VwFreeProc finds the memory to release through this field; without putting
  // it back the block would stay allocated and locked.
  HGLOBAL handle = Block(block)->host.ownHandle;
  Block(block)->host.ownHandle = nullptr;
  VwFreeProc(block);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks);
  EXPECT_EQ(vwtest::LiveLocks(), locks);
  Block(block)->host.ownHandle = handle;  // still usable: free it for real
  VwFreeProc(block);
  // The count was taken while the block was alive, so the real release leaves one less.
  EXPECT_EQ(vwtest::LiveBlocks(), blocks - 1);
}

// The two rounds fail at different depths. When the lock fails the memory has already been
// allocated, so VwAllocProc must give it back before returning null, which the unchanged block
// count shows.
TEST_F(BlockLifetimeTest, AllocProcOutOfMemoryReturnsNullWithNothingAllocated) {
  for (bool failLock : {false, true}) {
    SCOPED_TRACE(failLock ? "lock fails" : "alloc fails");
    const int blocks = vwtest::LiveBlocks();
    const int locks = vwtest::LiveLocks();
    if (failLock) {
      vwtest::FailLockAt(1);
    } else {
      vwtest::FailAllocAt(1);
    }
    EXPECT_EQ(VwAllocProc(), nullptr);
    EXPECT_EQ(vwtest::LiveBlocks(), blocks);
    EXPECT_EQ(vwtest::LiveLocks(), locks);
  }
}

TEST_F(BlockLifetimeTest, LocalUpOutOfMemoryGivesNullInputAndStillResetsSlots) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  FaultIo io("BEGIN:VCARD\r\n");
  for (bool failLock : {false, true}) {
    SCOPED_TRACE(failLock ? "lock fails" : "alloc fails");
    // Set anew in each round, because the VwLocalUp of the round before has already reset the
    // slots.
    VwSetSoRtn(VW_SO_BREAK, HostRoutineA, block);
    Block(block)->host.slots[0] = HostRoutineB;  // also a slot that was never reset
    const int blocks = vwtest::LiveBlocks();
    const int locks = vwtest::LiveLocks();
    if (failLock) {
      vwtest::FailLockAt(1);
    } else {
      vwtest::FailAllocAt(1);
    }
    // Starting from a pointer that is not null proves that VwLocalUp stores the null itself on
    // failure and does not merely leave the variable alone.
    VwInputBlock *input = reinterpret_cast<VwInputBlock *>(&io);  // anything but null
    VwLocalUp(io.object(), &input, block);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(vwtest::LiveBlocks(), blocks);
    EXPECT_EQ(vwtest::LiveLocks(), locks);
    for (VwRoutine slot : Block(block)->host.slots) ASSERT_EQ(slot, NoOp());
  }
  EXPECT_EQ(io.calls(), 0);
  VwFreeProc(block);
}

TEST_F(BlockLifetimeTest, LocalUpResetsEverySlotAndLocalDownHandsBackTheObject) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  // Every slot gets a routine other than the empty one first, so a slot that VwLocalUp skipped
  // would keep it and be reported by number.
  for (std::int32_t slot = 1; slot <= VW_SLOT_COUNT; ++slot) {
    VwSetSoRtn(slot, slot % 2 ? HostRoutineA : HostRoutineB, block);
  }
  FaultIo io("BEGIN:VCARD\r\n");
  const int blocks = vwtest::LiveBlocks();
  VwInputBlock *input = nullptr;
  VwLocalUp(io.object(), &input, block);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(vwtest::LiveBlocks(), blocks + 1);
  for (std::size_t i = 0; i < VW_SLOT_COUNT; ++i) {
    EXPECT_EQ(Block(block)->host.slots[i], NoOp()) << "slot " << i + 1;
  }
  EXPECT_EQ(io.calls(), 0) << "attaching reads nothing";

  IoObject *back = nullptr;
  // Releases the input block only; the I/O object stays the caller's and comes back through the
  // second argument, which other tests pass as null when they do not need it.
  VwLocalDown(input, &back);
  EXPECT_EQ(back, io.object());
  EXPECT_EQ(vwtest::LiveBlocks(), blocks);
  VwFreeProc(block);
}

// ---- Output slots --------------------------------------------------------------

struct SlotCase {
  std::int32_t slot;
  int stored;  // slot number that receives the routine, 0 for none
};
void PrintTo(const SlotCase &c, std::ostream *os) { *os << "slot " << c.slot; }

class SetSoRtnTest : public ::testing::TestWithParam<SlotCase> {};

// VwLocalUp first gives every slot the same known content, so one pass over all slots shows both
// that the right one changed and that no other did.
TEST_P(SetSoRtnTest, StoresOnlyInSlotsOneTo114ByTheLow16BitsAsSigned) {
  const SlotCase c = GetParam();
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  FaultIo io;
  VwInputBlock *input = nullptr;
  VwLocalUp(io.object(), &input, block);
  // This is a copy, while `after` below is a reference into the block and so also shows what the
  // later calls with null store.
  const HostArea before = Block(block)->host;

  // The routine is returned even when the slot number is out of range and nothing is stored, so
  // the return value does not tell a host whether the call took effect.
  EXPECT_EQ(VwSetSoRtn(c.slot, HostRoutineA, block), &HostRoutineA);
  const HostArea &after = Block(block)->host;
  for (int n = 1; n <= VW_SLOT_COUNT; ++n) {
    EXPECT_EQ(after.slots[n - 1], n == c.stored ? &HostRoutineA : NoOp()) << "slot " << n;
  }
  EXPECT_EQ(after.user1, before.user1);
  EXPECT_EQ(after.user2, before.user2);
  EXPECT_EQ(after.ownHandle, before.ownHandle);

  // Null stands for the empty routine, stored and returned as such.
  if (c.stored != 0) {
    EXPECT_EQ(VwSetSoRtn(c.slot, nullptr, block), NoOp());
    EXPECT_EQ(after.slots[c.stored - 1], NoOp());
  } else {
    EXPECT_EQ(VwSetSoRtn(c.slot, nullptr, block), NoOp());
  }
  VwLocalDown(input, nullptr);
  VwFreeProc(block);
}

// 0x7FFF0072 keeps 0x72 = 114, the last slot, while 0x10073 keeps 115, one too many. 0x8001 is
// -32767 as a signed 16-bit number, and 0x1FFFF is -1, so neither stores anything.
INSTANTIATE_TEST_SUITE_P(Slots, SetSoRtnTest,
                         ::testing::Values(SlotCase{1, 1}, SlotCase{5, 5}, SlotCase{114, 114},
                                           SlotCase{0, 0}, SlotCase{115, 0}, SlotCase{-1, 0},
                                           SlotCase{-5, 0}, SlotCase{0x10005, 5},
                                           SlotCase{0x7FFF0072, 114},
                                           SlotCase{static_cast<std::int32_t>(0xFFFF0001u), 1},
                                           SlotCase{0x10000, 0}, SlotCase{0x8001, 0},
                                           SlotCase{0x1FFFF, 0}, SlotCase{0x10073, 0}),
                         [](const ::testing::TestParamInfo<SlotCase> &p) {
                           return "slot" + std::to_string(static_cast<std::uint32_t>(p.param.slot));
                         });

// ---- User values ---------------------------------------------------------------

struct SectionStartCall {
  int calls = 0;
  // The test expects zeros, so the fields start at -9 to keep a call that never came from looking
  // like a correct one.
  std::int32_t a = -9, b = -9, c = -9;
  VwUser u1 = 0, u2 = 0;
};
// A global, because the user values that would normally carry such a pointer are themselves what
// the test examines.
SectionStartCall gSectionStart;

std::int32_t VW_CALL RecordSectionStart(std::int32_t a, std::int32_t b, std::int32_t c, VwUser u1,
                                        VwUser u2) {
  ++gSectionStart.calls;
  gSectionStart.a = a;
  gSectionStart.b = b;
  gSectionStart.c = c;
  gSectionStart.u1 = u1;
  gSectionStart.u2 = u2;
  return 0;
}

TEST(UserValuesTest, OutputRoutinesReceiveBothUserValuesLast) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  FaultIo io("BEGIN:VCARD\r\nEND:VCARD\r\n");
  VwInputBlock *input = nullptr;
  VwLocalUp(io.object(), &input, block);
  ASSERT_NE(input, nullptr);
  // Must follow VwLocalUp, which would put the empty routine back into this slot.
  VwSetSoRtn(VW_SO_SECTIONSTART, reinterpret_cast<VwRoutine>(&RecordSectionStart), block);
  int context = 0;
  // A real address uses the full width of VwUser, and the negative second value shows a lost sign,
  // so a value that was cut short on its way would not compare equal.
  const VwUser first = reinterpret_cast<VwUser>(&context);  // a host context pointer
  const VwUser second = -7;
  VwSetUser(first, second, block);
  ASSERT_EQ(VwStreamOpen(input, VW_FILE_TYPE_VCARD, 0, nullptr, block), 0);
  EXPECT_EQ(Block(block)->host.user1, first) << "opening keeps the user values";

  // Cleared after opening, so that the count of 1 belongs to VwStreamSection alone.
  gSectionStart = {};
  VwStreamSection(nullptr, block);
  EXPECT_EQ(gSectionStart.calls, 1);
  EXPECT_EQ(gSectionStart.a, 0);
  EXPECT_EQ(gSectionStart.b, 0);
  EXPECT_EQ(gSectionStart.c, 0);
  EXPECT_EQ(gSectionStart.u1, first);
  EXPECT_EQ(gSectionStart.u2, second);
  VwLocalDown(input, nullptr);
  VwFreeProc(block);
}

// ---- Save area copies ----------------------------------------------------------

TEST(SaveAreaTest, GetDataCopiesExactlyTheFirst5120Bytes) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  auto *bytes = reinterpret_cast<unsigned char *>(block);
  // The pattern repeats only every 256 bytes, so a copy from a slightly wrong offset differs. It
  // stops at kClearedSize because the handle that VwFreeProc needs lies beyond.
  for (std::size_t i = 0; i < kClearedSize; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);

  // The 64 extra bytes take an overlong copy inside the vector, where the loop below reports it.
  std::vector<unsigned char> dest(kSaveAreaSize + 64, kSentinel);
  VwGetData(dest.data(), block);
  EXPECT_EQ(std::memcmp(dest.data(), bytes, kSaveAreaSize), 0);
  for (std::size_t i = kSaveAreaSize; i < dest.size(); ++i) {
    ASSERT_EQ(dest[i], kSentinel) << "byte " << i << " copied";
  }
  VwFreeProc(block);
}

TEST(SaveAreaTest, SetDataOverwritesOnlyTheSaveArea) {
  VwProcBlock *block = VwAllocProc();
  ASSERT_NE(block, nullptr);
  auto *bytes = reinterpret_cast<unsigned char *>(block);
  for (std::size_t i = 0; i < kClearedSize; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  // Snapshot of the whole block, including what lies behind the filled part, to compare with after
  // the save area is overwritten.
  std::vector<unsigned char> before(bytes, bytes + sizeof(ProcBlock));

  std::vector<unsigned char> src(kSaveAreaSize + 64);
  // A different pattern, so the save area visibly changes: byte 0 goes from 1 to 5. The source is
  // longer than the save area, so an overlong copy reads valid memory and shows as changed bytes
  // behind it.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 13 + 5);
  VwSetData(src.data(), block);
  EXPECT_EQ(std::memcmp(bytes, src.data(), kSaveAreaSize), 0);
  EXPECT_EQ(std::memcmp(bytes + kSaveAreaSize, before.data() + kSaveAreaSize,
                        sizeof(ProcBlock) - kSaveAreaSize),
            0)
      << "bytes from 5120 on changed";

  // A copy taken and given back leaves the whole block as it was.
  std::vector<unsigned char> copy(kSaveAreaSize);
  VwGetData(copy.data(), block);
  // Taken after VwGetData and before VwSetData, so the comparison covers the giving back alone.
  std::vector<unsigned char> now(bytes, bytes + sizeof(ProcBlock));
  VwSetData(copy.data(), block);
  EXPECT_EQ(std::memcmp(bytes, now.data(), sizeof(ProcBlock)), 0);
  VwFreeProc(block);
}

}  // namespace
