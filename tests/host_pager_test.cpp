// Paging with random access: every page rendered alone from its save point
// is the page rendered in sequence; the index file keeps the save points and
// refuses whatever is not one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/pager.h"
#include "test_support.h"
#include "tests/support/fault_io.h"

namespace {

using ::testing::HasSubstr;

using vcftest::FaultIo;

// Runs CheckResume over the text held in memory. The fourth argument depends on the page size
// alone (size 7 gives 12352), so a failing size fails the same way when run again. `pages` may be
// left out by a caller that needs no count.
bool Resumes(const std::string &vcf, int pageSize, std::string *report, int *pages = nullptr) {
  FaultIo m(vcf);
  return vcfhost::CheckResume(StaticFilterApi(), m.object(), pageSize, 12345u + pageSize, report,
                              pages);
}

TEST(CheckResume, EverySampleFileResumesAtEveryPageSize) {
  for (const char *f : {"examples/contacts.vcf", "examples/photo.vcf", "examples/agent.vcf",
                        "examples/quoted-printable.vcf"}) {
    const std::string vcf = SourceFile(f);
    ASSERT_FALSE(vcf.empty()) << f;
    for (int size : {1, 2, 3, 7, 1000}) {
      std::string report;
      int pages = 0;
      EXPECT_TRUE(Resumes(vcf, size, &report, &pages)) << f << " at " << size << ": " << report;
      // One unit a page must give several pages; with a single page there would be no save point,
      // and the check would pass without resuming anything.
      if (size == 1) {
        EXPECT_GT(pages, 5) << f;
      }
      // The opposite end: the whole sample fits on one page.
      if (size == 1000) {
        EXPECT_EQ(pages, 1) << f;
      }
    }
  }
}

// Ten thousand small cards of several shapes (structured, quoted-printable,
// typed, nested), made here.
std::string ManyCards() {
  // The number and the shape both follow from `i`, and 4 divides 100, so the text repeats after a
  // hundred cards: cards 5 and 105 are both the quoted-printable shape with number 5.
  std::string out;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i % 100);
    out += "BEGIN:VCARD\r\n";
    switch (i % 4) {
      case 0:
        out += "N:N" + n + ";G\r\nTEL;WORK;VOICE:" + n + "\r\n";
        break;
      case 1:
        // The equals sign at the line's end is a soft break, so the value runs on into the next
        // line, and =3D stands for an equals sign within it.
        out += "FN:C" + n + "\r\nNOTE;QUOTED-PRINTABLE:a=3D=\r\n b\r\n";
        break;
      case 2:
        out += "ORG:A;U" + n + "\r\nADR;HOME:;;S;T\r\n";
        break;
      default:
        // The inner card closes itself here, and URL then belongs to the outer card, which the
        // shared END below closes.
        out += "AGENT:\r\nBEGIN:VCARD\r\nFN:I\r\nEND:VCARD\r\nURL:x" + n + "\r\n";
    }
    out += "END:VCARD\r\n";
  }
  return out;
}

class ManyCardsTest : public ::testing::TestWithParam<int> {};

TEST_P(ManyCardsTest, EveryPageResumes) {
  // Static, so that the page sizes run in one process share a single copy.
  static const std::string vcf = ManyCards();
  std::string report;
  int pages = 0;
  EXPECT_TRUE(Resumes(vcf, GetParam(), &report, &pages)) << report;
  // Strictly more than 10000, 3333 and 200 pages for the three sizes: a page must hold fewer cards
  // on average than its size.
  EXPECT_GT(pages, 10000 / GetParam());
}

INSTANTIATE_TEST_SUITE_P(PageSizes, ManyCardsTest, ::testing::Values(1, 3, 50));

// A page rendered alone makes the calls of that page in the rendering with
// stops, and nothing of the pages before it.
TEST(RenderPage, MakesThatPageOnly) {
  const std::string vcf = SourceFile("examples/contacts.vcf");
  FaultIo m(vcf);
  const vcfhost::FilterApi api = StaticFilterApi();
  vcfhost::PageIndex index;
  vcfhost::DriveResult full;
  std::string error;
  // One run gives both the save points and the full trace that the single page is compared with.
  ASSERT_TRUE(vcfhost::BuildPageIndex(api, m.object(), vcf.size(), vcfhost::DocumentHash(vcf), 4,
                                      false, &index, &full, &error))
      << error;
  // Leaves page 3 with pages on both sides, so events leaking in from either would show.
  ASSERT_GE(index.PageCount(), 5);
  const vcfhost::DriveResult page3 = vcfhost::RenderPage(api, m.object(), index, 3, false);
  ASSERT_TRUE(page3.ok) << page3.error;
  // The page's own events run from `resumeStart` up to its first save point. `at` throws if the
  // rendering stopped without one.
  const std::size_t end = page3.savePoints.at(0).eventIndex;
  EXPECT_EQ(vcfhost::FormatTrace(vcfhost::PageEvents(full, 3), false),
            vcfhost::FormatTrace(std::vector<vcfhost::Event>(
                                     page3.events.begin() + static_cast<long>(page3.resumeStart),
                                     page3.events.begin() + static_cast<long>(end)),
                                 false));
  // Before the page: the stream's style sheet and the restoring, no text.
  for (std::size_t i = 0; i < page3.resumeStart; ++i)
    EXPECT_NE(page3.events[i].out.slot, VW_SO_CHAR) << i;
  // Pages count from 1, so this is the first number past the last page.
  const vcfhost::DriveResult beyond =
      vcfhost::RenderPage(api, m.object(), index, index.PageCount() + 1, false);
  EXPECT_FALSE(beyond.ok);
  EXPECT_THAT(beyond.error, HasSubstr("no page"));
}

// Each point differs from its neighbours in its fill byte (0, 7, 14) and object count, so points
// swapped or read from a wrong offset show up. The object counts must not fall from one point to
// the next, or ParseIndex refuses the index.
vcfhost::PageIndex SampleIndex() {
  vcfhost::PageIndex index;
  index.pageSize = 3;
  index.documentSize = 1234;
  index.documentHash = 0x0123456789ABCDEFull;
  for (int i = 0; i < 3; ++i) {
    vcfhost::SavePoint p;
    p.saveArea.assign(VW_SAVE_AREA_SIZE, static_cast<unsigned char>(i * 7));
    p.saveArea[100] = 0xFF;
    p.cardEnded = i == 1;
    p.objectsBefore = i;
    index.points.push_back(p);
  }
  return index;
}

TEST(PageIndexFile, RoundTrips) {
  const vcfhost::PageIndex in = SampleIndex();
  vcfhost::PageIndex out;
  std::string error;
  ASSERT_TRUE(vcfhost::ParseIndex(vcfhost::SerializeIndex(in), &out, &error)) << error;
  EXPECT_EQ(out.pageSize, 3);
  EXPECT_EQ(out.documentSize, 1234u);
  EXPECT_EQ(out.documentHash, 0x0123456789ABCDEFull);
  ASSERT_EQ(out.points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.points[i].saveArea, in.points[i].saveArea);
    EXPECT_EQ(out.points[i].cardEnded, in.points[i].cardEnded);
    EXPECT_EQ(out.points[i].objectsBefore, in.points[i].objectsBefore);
  }
}

// Rewrites the checksum at the end, so that a change reaches the checks
// behind it.
std::string Resealed(std::string bytes) {
  // Must match the checksum ParseIndex computes over all but the last eight bytes. The sum `i + 8`
  // keeps the loop from wrapping below zero on short input, but the store after it needs at least
  // eight bytes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 0x100000001b3ull;
  }
  // Stored low byte first.
  for (int i = 0; i < 8; ++i)
    bytes[bytes.size() - 8 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(PageIndexFile, RefusesWhatIsNotAnIndex) {
  const std::string good = vcfhost::SerializeIndex(SampleIndex());
  auto with = [&](std::size_t at, char c) {
    std::string b = good;
    b[at] = c;
    return b;
  };
  // Rows that are not resealed must stop at the length or checksum test; resealed ones get past it
  // to the field they damage. The count at 36 is 3, so 4 and 2 both disagree with the file's
  // length. Point records start at 40 and are 5128 bytes apart, so 40 + 5128 + 4 is the second
  // point's object count: 9 there, followed by the third point's 2, is out of order.
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"empty", "", "too short"},
      {"cut", good.substr(0, good.size() - 1), "checksum"},
      {"flipped save area", with(60, '\x55'), "checksum"},
      {"magic", Resealed(with(0, 'X')), "magic"},
      {"version", Resealed(with(8, 2)), "version"},
      {"page size 0", Resealed(with(12, 0)), "page size"},
      {"save area size", Resealed(with(32, 1)), "save areas"},
      {"count too large", Resealed(with(36, 4)), "length"},
      {"count too small", Resealed(with(36, 2)), "length"},
      {"unknown flag", Resealed(with(40, 2)), "flags"},
      {"objects out of order", Resealed(with(40 + 5128 + 4, 9)), "object counts"},
      {"an index and more", good + "x", "checksum"},
  };
  for (const Case &c : cases) {
    vcfhost::PageIndex out;
    std::string error;
    EXPECT_FALSE(vcfhost::ParseIndex(c.bytes, &out, &error)) << c.name;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.name;
  }
}

// An index is checked, but whatever save area a valid-looking index holds,
// the filter must cope: rendering from it ends, with or without a page.
TEST(RenderPage, ArbitrarySaveAreasEndWithoutHarm) {
  const std::string vcf = SourceFile("examples/contacts.vcf");
  FaultIo m(vcf);
  const vcfhost::FilterApi api = StaticFilterApi();
  vcfhost::PageIndex index;
  vcfhost::DriveResult full;
  std::string error;
  ASSERT_TRUE(vcfhost::BuildPageIndex(api, m.object(), 0, 0, 2, false, &index, &full, &error))
      << error;
  // A fixed seed, so a round that fails can be repeated.
  std::mt19937 rng(99);
  for (int round = 0; round < 60; ++round) {
    vcfhost::PageIndex bad = index;
    std::vector<unsigned char> &area = bad.points[round % bad.points.size()].saveArea;
    // Every third round replaces the whole area; the others change up to 16 bytes, which leaves
    // most of it plausible and lets the filter get further before it meets a bad value.
    if (round % 3 == 0) {
      for (unsigned char &b : area) b = static_cast<unsigned char>(rng());
    } else {
      for (int k = 0; k < 16; ++k) area[rng() % area.size()] = static_cast<unsigned char>(rng());
    }
    // Page 1 needs no save point, so point 0 starts page 2: round 0 damages point 0 and renders
    // page 2.
    const int page = static_cast<int>(round % bad.points.size()) + 2;
    const vcfhost::DriveResult r = vcfhost::RenderPage(api, m.object(), bad, page, true);
    // Either outcome is accepted, but a failure must say why. The main demand is that the call
    // above returns.
    if (!r.ok) {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(DocumentHash, TellsDocumentsApart) {
  // The two texts differ only by a carriage return, which must be enough to change the hash.
  EXPECT_NE(vcfhost::DocumentHash("BEGIN:VCARD\r\n"), vcfhost::DocumentHash("BEGIN:VCARD\n"));
  EXPECT_EQ(vcfhost::DocumentHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(vcfhost::IndexPathFor("dir/a.vcf"), "dir/a.vcf.vcfidx");
}

}  // namespace
