// The driver against a scripted stand-in filter: the calling order, the
// registered slots and user values, stop and restore, and the faults it must
// refuse instead of looping (a read that ends nothing, a filter that never
// ends, an open that fails).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/vcfhost.h"
#include "tests/support/fault_io.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fills the driver's routine table with plain functions that log their names and act on one shared
// record, reached through a global pointer set before each test and cleared after it. The driver
// allocates, registers its output routines and user values in that record, then opens and reads.
// Each read runs the script a test put in onRead, which calls back through the registered slots as
// a filter would. Tests then compare the log, the read count and the result. The log and counters
// live as long as the fixture, so a test that drives twice must reset what it compares.
struct FakeFilter {
  std::vector<std::string> calls;  // entry points in call order
  // Ordered by slot number, so walking it gives ascending slots whatever order the host registered
  // them in.
  std::map<int, VwRoutine> slots;
  VwUser user1 = 0, user2 = 0;
  std::int16_t openResult = 0;
  int reads = 0;
  // What the nth VwStreamRead (from 1) does through the host's routines.
  std::function<void(FakeFilter &, int)> onRead;
  alignas(16) unsigned char block[64] = {};
  unsigned char input[16] = {};
  IoObject *io = nullptr;
  int breakAnswer = 0;  // the host's answer to the last OutBreak

  // Looks the slot up with at(), so a break routine the host did not register throws instead of
  // being called through a null pointer.
  void Break(int kind) {
    breakAnswer = reinterpret_cast<VwOutBreakFn>(slots.at(VW_SO_BREAK))(kind, 0, user1, user2);
  }
  // The second user value comes from the caller, not from user2, so a script can pass a wrong one
  // on purpose.
  void Char(int ch, VwUser u2) {
    reinterpret_cast<VwOutCharFn>(slots.at(VW_SO_CHAR))(ch, user1, u2);
  }
};

// The entry points get no argument that leads to the test's own record, so they find it here. It
// must be set before the driver runs.
FakeFilter *gFake = nullptr;

VwProcBlock *VW_CALL FakeAlloc() {
  gFake->calls.push_back("AllocProc");
  return reinterpret_cast<VwProcBlock *>(gFake->block);
}
void VW_CALL FakeFree(VwProcBlock *) { gFake->calls.push_back("FreeProc"); }
void VW_CALL FakeLocalUp(IoObject *io, VwInputBlock **in, VwProcBlock *) {
  gFake->calls.push_back("LocalUp");
  gFake->io = io;
  gFake->slots.clear();  // as the filter does: slots registered before are lost
  *in = reinterpret_cast<VwInputBlock *>(gFake->input);
}
void VW_CALL FakeLocalDown(VwInputBlock *, IoObject **io) {
  gFake->calls.push_back("LocalDown");
  *io = gFake->io;
}
// Leaves no entry in calls, so the expected sequences show nothing between LocalUp and SetUser.
// Registering a slot twice keeps the later routine.
VwRoutine VW_CALL FakeSetSoRtn(std::int32_t slot, VwRoutine r, VwProcBlock *) {
  gFake->slots[slot] = r;
  return r;
}
void VW_CALL FakeSetUser(VwUser a, VwUser b, VwProcBlock *) {
  gFake->calls.push_back("SetUser");
  gFake->user1 = a;
  gFake->user2 = b;
}
std::int16_t VW_CALL FakeOpen(VwInputBlock *, std::int32_t, std::int32_t, VwFileInfo *,
                              VwProcBlock *) {
  gFake->calls.push_back("StreamOpen");
  return gFake->openResult;
}
std::int16_t VW_CALL FakeSection(void *, VwProcBlock *) {
  gFake->calls.push_back("StreamSection");
  return 0;
}
std::int16_t VW_CALL FakeTell(void *, VwProcBlock *) {
  gFake->calls.push_back("StreamTell");
  return 0;
}
std::int16_t VW_CALL FakeSeek(void *, VwProcBlock *) {
  gFake->calls.push_back("StreamSeek");
  return 0;
}
// Counts before running the script, so the first read passes 1. The return is 0 whatever happened;
// what ended the read shows only in the breaks the script sent.
std::int16_t VW_CALL FakeRead(void *, VwProcBlock *) {
  gFake->calls.push_back("StreamRead");
  ++gFake->reads;
  if (gFake->onRead) gFake->onRead(*gFake, gFake->reads);
  return 0;
}
void VW_CALL FakeGetData(void *, VwProcBlock *) { gFake->calls.push_back("GetData"); }
void VW_CALL FakeSetData(const void *, VwProcBlock *) { gFake->calls.push_back("SetData"); }

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake_;
    VwRoutineTable &t = api_.table;
    t.AllocProc = FakeAlloc;
    t.FreeProc = FakeFree;
    t.LocalUp = FakeLocalUp;
    t.LocalDown = FakeLocalDown;
    t.SetSoRtn = FakeSetSoRtn;
    t.SetUser = FakeSetUser;
    t.StreamOpen = FakeOpen;
    t.StreamSection = FakeSection;
    t.StreamTell = FakeTell;
    t.StreamSeek = FakeSeek;
    t.StreamRead = FakeRead;
    t.GetData = FakeGetData;
    t.SetData = FakeSetData;
  }
  void TearDown() override { gFake = nullptr; }
  // Uses the same fake and input object on every call, so a second run in one test adds to the log
  // of the first.
  vcfhost::DriveResult Run(vcfhost::DriveOptions options = {}) {
    return vcfhost::Drive(api_, io_.object(), options);
  }
  std::vector<std::string> Calls() const { return fake_.calls; }

  FakeFilter fake_;
  vcfhost::FilterApi api_;
  vcftest::FaultIo io_{"BEGIN:VCARD\r\n"};
};

TEST_F(DriverTest, CallsTheFilterInOrderCardByCard) {
  // Card 1 ends with kind 3 (another follows), card 2 with kind 2.
  fake_.onRead = [](FakeFilter &f, int n) { f.Break(n == 1 ? VW_BREAK_CARD : 2); };
  const vcfhost::DriveResult r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  // Section and Tell come again before the second read because the first ended a card, while the
  // end of the document leads straight to LocalDown.
  EXPECT_THAT(Calls(), ElementsAre("AllocProc", "LocalUp", "SetUser", "StreamOpen", "StreamSection",
                                   "StreamTell", "StreamRead", "StreamSection", "StreamTell",
                                   "StreamRead", "LocalDown", "FreeProc"));
  EXPECT_EQ(r.reads, 2);
}

TEST_F(DriverTest, RegistersEverySlotAfterLocalUpWithItsOwnContext) {
  fake_.onRead = [](FakeFilter &f, int) { f.Break(VW_BREAK_DOCUMENT); };
  ASSERT_TRUE(Run().ok);
  std::vector<int> slots;
  for (const auto &[slot, routine] : fake_.slots) {
    EXPECT_NE(routine, nullptr) << "slot " << slot;
    slots.push_back(slot);
  }
  // An exact list: a slot the host adds or drops must be changed here too. Since LocalUp empties
  // the map, one registered before it would be absent.
  EXPECT_THAT(slots, ElementsAre(1, 2, 3, 4, 5, 18, 20, 45, 49, 50, 96, 97, 99));
  // Both values start at 0 in the fake, so a nonzero one shows that SetUser passed something.
  EXPECT_NE(fake_.user1, 0);
  EXPECT_EQ(fake_.user1, fake_.user2);
}

TEST_F(DriverTest, AReadThatEndsNothingIsAProtocolFault) {
  fake_.onRead = [](FakeFilter &f, int) { f.Char('x', f.user2); };
  const vcfhost::DriveResult r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.error, HasSubstr("protocol fault"));
  EXPECT_EQ(r.reads, 1);  // refused at once, not read again
  // The block and the input are released all the same.
  EXPECT_THAT(Calls(), ::testing::IsSupersetOf({"LocalDown", "FreeProc"}));
  // The superset check ignores order; this one pins the block's release as the last call.
  EXPECT_EQ(Calls().back(), "FreeProc");
}

TEST_F(DriverTest, AStopTheHostDidNotAskForIsAProtocolFault) {
  // A paragraph break answered 0, and the read returns as if stopped.
  fake_.onRead = [](FakeFilter &f, int) { f.Break(VW_BREAK_PARAGRAPH); };
  vcfhost::DriveOptions o;
  // With 2, the first paragraph break is answered 0, which means go on, so a read returning there
  // has no valid reason to end.
  o.stopEvery = 2;
  const vcfhost::DriveResult r = Run(o);
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.error, HasSubstr("protocol fault"));
  EXPECT_EQ(r.reads, 1);
}

TEST_F(DriverTest, AFilterThatNeverFinishesACardIsStoppedByTheReadLimit) {
  fake_.onRead = [](FakeFilter &f, int) { f.Break(VW_BREAK_PARAGRAPH); };
  vcfhost::DriveOptions o;
  // Every paragraph break is now answered with a stop, so each read ends legitimately and only
  // maxReads can end the run.
  o.stopEvery = 1;
  o.maxReads = 40;
  const vcfhost::DriveResult r = Run(o);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reads, 40);
  EXPECT_EQ(Calls().back(), "FreeProc");
}

TEST_F(DriverTest, TheReadLimitCountsPerCardNotPerDocument) {
  fake_.onRead = [](FakeFilter &f, int read) {
    // Reads 1 to 19 each end a card and read 20 ends the document: 20 reads in all, yet one per
    // card, well under the limit of 5.
    f.Break(read < 20 ? VW_BREAK_CARD : VW_BREAK_DOCUMENT);
  };
  vcfhost::DriveOptions o;
  o.maxReads = 5;
  const vcfhost::DriveResult r = Run(o);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.reads, 20);
}

TEST_F(DriverTest, OutputRoutinesCalledWithOtherUserValuesAreAFault) {
  fake_.onRead = [](FakeFilter &f, int) {
    f.Char('x', f.user2 + 1);
    // Ends the read properly, so the wrong user value is the only thing left to object to.
    f.Break(VW_BREAK_DOCUMENT);
  };
  const vcfhost::DriveResult r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.error, HasSubstr("user values"));
}

// Stops answered on every second paragraph break: after each stopped read
// the point is kept (Tell, GetData) and, with restore, put back (SetData,
// Seek) before the next read.
TEST_F(DriverTest, KeepsAndRestoresThePointAfterEachStop) {
  fake_.onRead = [](FakeFilter &f, int n) {
    f.Break(VW_BREAK_PARAGRAPH);
    // Read 1 sends breaks 1 and 2 and is stopped at the second; read 2 does the same with 3 and 4.
    if (f.breakAnswer != 1) f.Break(VW_BREAK_PARAGRAPH);
    // Read 3 has already been told to stop at break 6 when it reports the document's end. The end
    // must win: no Tell or GetData may follow.
    if (n == 3) f.Break(VW_BREAK_DOCUMENT);
  };
  struct Case {
    bool restore;
    std::vector<std::string> afterStop;
  } cases[] = {{false, {"StreamTell", "GetData"}},
               {true, {"StreamTell", "GetData", "SetData", "StreamSeek"}}};
  for (const Case &c : cases) {
    fake_.calls.clear();
    // The script acts on read number 3, so the second case needs the count to start over.
    fake_.reads = 0;
    vcfhost::DriveOptions o;
    o.stopEvery = 2;
    o.restore = c.restore;
    const vcfhost::DriveResult r = Run(o);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> want = {"AllocProc",  "LocalUp",       "SetUser",
                                     "StreamOpen", "StreamSection", "StreamTell"};
    for (int read = 1; read <= 3; ++read) {
      want.push_back("StreamRead");
      // Reads 1 and 2 end on a stop (breaks 2 and 4); read 3 ends the document.
      if (read < 3) want.insert(want.end(), c.afterStop.begin(), c.afterStop.end());
    }
    want.push_back("LocalDown");
    want.push_back("FreeProc");
    EXPECT_EQ(Calls(), want) << "restore " << c.restore;
  }
}

TEST_F(DriverTest, RefusedOpensEndTheDocumentWithAClearError) {
  struct Case {
    std::int16_t open;
    const char *message;
  } cases[] = {{VW_NOT_A_VCARD, "not a vCard"}, {VW_FAILURE, "refused"}};
  for (const Case &c : cases) {
    fake_.calls.clear();
    fake_.openResult = c.open;
    const vcfhost::DriveResult r = Run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.openResult, c.open);
    EXPECT_THAT(r.error, HasSubstr(c.message));
    // Nothing is read after a refused open, not even a section started, but the input and the
    // block are still released in order.
    EXPECT_THAT(Calls(), ElementsAre("AllocProc", "LocalUp", "SetUser", "StreamOpen", "LocalDown",
                                     "FreeProc"));
  }
}

}  // namespace
