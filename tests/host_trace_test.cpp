// The trace: names, signed arguments, records in brackets at their argument
// position, GetObjectContext without argument, host calls as "> " lines; and
// what the recorder captures from the real filter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/vcfhost.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;
using vcfhost::Event;

// Builds the event of one filter call. `args` holds the plain words only. `recordArg` is the
// record's position in the argument list, counted from 0, and -1 goes with calls that have no
// record. With args {VW_STYLE_MARKER, 8} and recordArg 2, the record prints third, after both
// words.
Event Out(int slot, std::vector<std::int32_t> args, std::vector<std::int32_t> record = {},
          int recordArg = -1) {
  Event e;
  e.out.slot = slot;
  e.out.args = std::move(args);
  e.out.record = std::move(record);
  e.out.recordArg = recordArg;
  return e;
}

// Only `hasResult` decides whether a number follows the name, so a result of 0 still prints, while
// a call without a result shows its name alone.
Event Host(const char *name, bool hasResult, int result = 0) {
  Event e;
  e.isHostCall = true;
  e.host.name = name;
  e.host.hasResult = hasResult;
  e.host.result = result;
  return e;
}

// The last case holds both ends of the 32-bit range. The lowest value is written as -2147483647 -
// 1 because the literal 2147483648 does not fit an int.
TEST(TraceFormat, EachCallIsOneLineOfNameAndSignedWords) {
  struct Case {
    Event event;
    const char *line;
  } cases[] = {
      {Out(VW_SO_CHAR, {233}), "OutChar 233"},
      {Out(VW_SO_SPECIAL, {VW_SPECIAL_SEPARATOR}), "OutSpecial 6"},
      {Out(VW_SO_CHARHEIGHT, {44}), "OutCharHeight 44"},
      {Out(VW_SO_TABSTOP, {}, {1, 0, 0, 360}, 0), "OutTabStop [1,0,0,360]"},
      {Out(VW_SO_BREAK, {1, 0}), "OutBreak 1 0"},
      {Out(VW_SO_SECTIONSTART, {0, 0, 0}), "OutSectionStart 0 0 0"},
      {Out(VW_SO_REPORTFAILURE, {0}), "ReportFailure 0"},
      {Out(VW_SO_STYLEBEGIN, {VW_STYLE_MARKER, 8}, {28, 8, 1, 0, -1, -1, 0}, 2),
       "OutStyleBegin -1610088420 8 [28,8,1,0,-1,-1,0]"},
      {Out(VW_SO_STYLEEND, {VW_STYLE_MARKER, 8}), "OutStyleEnd -1610088420 8"},
      {Out(VW_SO_GETOBJECTCONTEXT, {}), "GetObjectContext"},
      {Out(VW_SO_STRINGBYID, {79406}), "OutStringById 79406"},
      {Out(VW_SO_COMMAND, {193, 256, 120, -1}), "OutCommand 193 256 120 -1"},
      {Out(VW_SO_COMMAND, {8, -2147483647 - 1, 2147483647, 0}),
       "OutCommand 8 -2147483648 2147483647 0"},
  };
  // Each event is formatted as a trace of its own, so the expected text also covers the newline
  // that ends a line.
  for (const Case &c : cases)
    EXPECT_EQ(vcfhost::FormatTrace({c.event}, true), std::string(c.line) + "\n");
}

// Two neighbouring words get distinct values among zeros, so a dropped, doubled or shifted word
// changes the line. The loop starts at 1 because word 0 already stands in the literal, without a
// leading comma.
TEST(TraceFormat, EmbeddedObjectRecordShowsAllFortyWords) {
  std::vector<std::int32_t> words(VW_OBJECT_WORDS, 0);
  words[0] = 160;
  words[VW_OBJECT_CONTEXT_WORD] = 7;
  words[34] = -1;
  const std::string line = vcfhost::FormatTrace({Out(VW_SO_EMBEDDEDOBJECT, {}, words, 0)}, true);
  std::string want = "OutEmbeddedObject [160";
  for (int i = 1; i < VW_OBJECT_WORDS; ++i) want += "," + std::to_string(words[i]);
  EXPECT_EQ(line, want + "]\n");
}

TEST(TraceFormat, HostCallsAreMarkedAndCanBeLeftOut) {
  const std::vector<Event> events = {Host("VwStreamOpen", true, -2), Out(VW_SO_CHAR, {65}),
                                     Host("VwGetData", false), Host("VwStreamSeek", true, 0)};
  EXPECT_EQ(vcfhost::FormatTrace(events, true),
            "> VwStreamOpen -2\nOutChar 65\n> VwGetData\n> VwStreamSeek 0\n");
  EXPECT_EQ(vcfhost::FormatTrace(events, false), "OutChar 65\n");
}

// The newline that ends the trace gives no empty last element, so `back()` is the last call.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The recorder copies the filter's records word for word, wherever the
// record stands among the arguments.
TEST(TraceOfFilter, RecordsArriveAsTheFilterFilledThem) {
  const std::vector<std::string> lines = Lines(TraceOf("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n"));
  // Stops the test on an empty trace, where `front()` and `back()` would be undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "OutSectionStart 0 0 0");
  EXPECT_THAT(lines, ::testing::Contains("OutStyleBegin -1610088420 0 [28,0,0,0,-1,-1,0]"));
  EXPECT_THAT(lines, ::testing::Contains("OutStyleBegin -1610088420 8 [28,8,1,0,-1,-1,0]"));
  EXPECT_THAT(lines, ::testing::Contains("OutTabStop [2,0,0,2160]"));
  EXPECT_EQ(lines.back(), "OutBreak 2 0");
}

// The host stores the 1-based count of GetObjectContext calls, and the filter
// hands it back in word 33 of each object's record.
TEST(TraceOfFilter, ObjectContextCountsTheObjectsOfTheDocument) {
  const std::string photo = "PHOTO;ENCODING=BASE64;TYPE=GIF:R0lGODlhAQABAAAAACw=\r\n";
  // Two objects in the first card and one in the second tell a count over the document, 1, 2, 3,
  // from one that starts again with each card, 1, 2, 1.
  const std::string vcf = "BEGIN:VCARD\r\nFN:A\r\n" + photo + photo + "END:VCARD\r\n" +
                          "BEGIN:VCARD\r\nFN:B\r\n" + photo + "END:VCARD\r\n";
  const vcfhost::DriveResult r = DriveOf(vcf);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::int32_t> contexts;
  for (const Event &e : r.events)
    if (!e.isHostCall && e.out.slot == VW_SO_EMBEDDEDOBJECT) {
      // The size is asserted before the context word is indexed, so a short record ends the test
      // instead of being read past its end.
      ASSERT_EQ(e.out.record.size(), static_cast<std::size_t>(VW_OBJECT_WORDS));
      contexts.push_back(e.out.record[VW_OBJECT_CONTEXT_WORD]);
    }
  EXPECT_THAT(contexts, ::testing::ElementsAre(1, 2, 3));
}

}  // namespace
