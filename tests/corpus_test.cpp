// Every card file of the fixtures (the real-world ones and the host's own)
// goes through the whole host pipeline: it opens, every card is read to its
// end without a protocol fault, stopping at every paragraph (with and
// without restoring the saved state) changes none of the output calls, and
// every embedded object can be read through its stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> CorpusFiles() { return SourceVcfFiles("tests/fixtures"); }

class CorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, RendersTheSameWithAndWithoutStops) {
  const std::string vcf = SourceFile(GetParam());
  ASSERT_FALSE(vcf.empty());
  const vcfhost::DriveResult plain = DriveOf(vcf);
  if (plain.openResult == VW_NOT_A_VCARD) GTEST_SKIP() << "text before the first card";
  ASSERT_TRUE(plain.ok) << plain.error;
  const std::string expected = vcfhost::FormatTrace(plain.events, false);
  EXPECT_NE(expected.find("OutBreak 2 0"), std::string::npos);
  for (const bool restore : {false, true}) {
    vcfhost::DriveOptions stops;
    stops.stopEvery = 1;
    stops.restore = restore;
    const vcfhost::DriveResult stopped = DriveOf(vcf, stops);
    ASSERT_TRUE(stopped.ok) << stopped.error;
    EXPECT_EQ(vcfhost::FormatTrace(stopped.events, false), expected) << "restore " << restore;
  }
}

TEST_P(CorpusTest, EveryObjectCanBeRead) {
  vcfhost::DriveOptions options;
  options.extractObjects = true;
  const vcfhost::DriveResult r = DriveOf(SourceFile(GetParam()), options);
  if (r.openResult == VW_NOT_A_VCARD) GTEST_SKIP() << "text before the first card";
  ASSERT_TRUE(r.ok) << r.error;
  for (const vcfhost::AnnouncedObject &o : r.objects) {
    EXPECT_TRUE(o.hasRange) << "object " << o.number;
    EXPECT_TRUE(o.extracted) << "object " << o.number;
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) {
  // The fixture files carry their source path ("a__b__name.vcf"); the last
  // part is enough to tell them apart, with the index for the rare repeat.
  std::string name = std::filesystem::path(info.param).stem().string();
  if (const std::size_t cut = name.rfind("__"); cut != std::string::npos) name.erase(0, cut + 2);
  for (char &c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CorpusTest, ::testing::ValuesIn(CorpusFiles()), TestName);

}  // namespace
