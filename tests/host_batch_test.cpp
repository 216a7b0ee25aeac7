// Batch conversion: one output per input over worker threads, each with its
// own filter block; a failing file is reported by name and stops nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/batch.h"
#include "test_support.h"

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The filter library as vcfrender loads it: threads share one loaded copy.
const vcfhost::FilterApi &LoadedFilter() {
  static vcfhost::FilterApi api;
  static bool loaded = [] {
    std::string error;
    const bool ok = vcfhost::LoadFilterLibrary(VCF_FILTER_LIBRARY, 22, &api, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  EXPECT_TRUE(loaded);
  return api;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("vcf-batch-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Put(const std::string &name, const std::string &bytes) {
    const fs::path p = dir_ / "in" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_ / "out"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  vcfhost::BatchOptions Options(vcfhost::OutputFormat format, int jobs) const {
    vcfhost::BatchOptions o;
    o.jobs = jobs;
    o.outDir = (dir_ / "out").string();
    o.settings.format = format;
    fs::create_directories(o.outDir);
    return o;
  }
  fs::path dir_;
};

TEST_F(BatchTest, AFailingFileIsReportedByNameAndStopsNoOther) {
  std::vector<std::string> inputs = {
      Put("a.vcf", SourceFile("examples/contacts.vcf")), Put("bad.vcf", "this is no vCard\r\n"),
      Put("b.vcf", SourceFile("examples/photo.vcf")),    (dir_ / "in" / "missing.vcf").string(),
      Put("c.card", SourceFile("examples/agent.vcf")),
  };
  const vcfhost::BatchReport r =
      vcfhost::RunBatch(LoadedFilter(), inputs, Options(vcfhost::OutputFormat::Html, 3));
  EXPECT_EQ(r.converted, 3);
  EXPECT_EQ(r.failed, 2);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_THAT(r.errors[0], HasSubstr("bad.vcf"));
  EXPECT_THAT(r.errors[0], HasSubstr("not a vCard"));
  EXPECT_THAT(r.errors[1], HasSubstr("missing.vcf"));
  // One output per good input, named after it; nothing else, no leftovers.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
  EXPECT_THAT(Read(dir_ / "out" / "b.html"), HasSubstr("src=\"data:image/png;base64,"));
}

// Many files over many threads give each the output it gets alone.
TEST_F(BatchTest, ParallelOutputIsTheOutputOfEachFileAlone) {
  const char *samples[] = {"examples/contacts.vcf", "examples/photo.vcf", "examples/agent.vcf",
                           "examples/quoted-printable.vcf"};
  std::vector<std::string> inputs;
  for (int i = 0; i < 48; ++i)
    inputs.push_back(Put("f" + std::to_string(i) + ".vcf", SourceFile(samples[i % 4])));
  for (vcfhost::OutputFormat format :
       {vcfhost::OutputFormat::Text, vcfhost::OutputFormat::Html, vcfhost::OutputFormat::Trace}) {
    const vcfhost::BatchReport r = vcfhost::RunBatch(LoadedFilter(), inputs, Options(format, 8));
    EXPECT_EQ(r.failed, 0) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.converted, 48);
    vcfhost::RenderSettings alone;
    alone.format = format;
    for (const std::string &in : inputs) {
      const vcfhost::RenderedFile expected = vcfhost::RenderFile(LoadedFilter(), in, alone);
      ASSERT_TRUE(expected.ok) << expected.error;
      EXPECT_EQ(Read(vcfhost::OutputPathFor((dir_ / "out").string(), in, format)), expected.output)
          << in;
    }
  }
}

TEST_F(BatchTest, InputsOfOneNameCannotShareAnOutput) {
  std::vector<std::string> inputs = {Put("x/same.vcf", SourceFile("examples/contacts.vcf")),
                                     Put("y/same.vcf", SourceFile("examples/agent.vcf"))};
  const vcfhost::BatchReport r =
      vcfhost::RunBatch(LoadedFilter(), inputs, Options(vcfhost::OutputFormat::Text, 2));
  EXPECT_EQ(r.converted, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_THAT(r.errors[0], HasSubstr("y/same.vcf"));
  EXPECT_THAT(r.errors[0], HasSubstr("x/same.vcf"));
  EXPECT_EQ(Read(dir_ / "out" / "same.txt"),
            vcfhost::RenderFile(LoadedFilter(), inputs[0], {}).output);
}

TEST(OutputPathFor, KeepsTheNameWithTheFormatsExtension) {
  struct Case {
    const char *input;
    vcfhost::OutputFormat format;
    const char *output;
  } cases[] = {
      {"a/b/card.vcf", vcfhost::OutputFormat::Html, "out/card.html"},
      {"card.vcf", vcfhost::OutputFormat::Text, "out/card.txt"},
      {"card", vcfhost::OutputFormat::Trace, "out/card.trace"},
      {"my.cards.vcf", vcfhost::OutputFormat::Html, "out/my.cards.html"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vcfhost::OutputPathFor("out", c.input, c.format), c.output) << c.input;
}

}  // namespace
