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
// The Windows header spells the call with a leading underscore, so this macro lets the ::getpid()
// in SetUp compile unchanged on both platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The filter library as vcfrender loads it: threads share one loaded copy.
const vcfhost::FilterApi &LoadedFilter() {
  // Filled by the initializer of `loaded` below, which runs once, on the first call; later calls
  // skip the load and return the same object.
  static vcfhost::FilterApi api;
  static bool loaded = [] {
    std::string error;
    const bool ok = vcfhost::LoadFilterLibrary(VCF_FILTER_LIBRARY, 22, &api, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  // Checked on every call, outside the initializer, so after a failed load each test that asks for
  // the filter fails, not just the first one, which also gets the error text.
  EXPECT_TRUE(loaded);
  return api;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name plus process id keeps the directories apart when several tests, or several runs of
    // this binary, are active at once.
    dir_ = fs::temp_directory_path() /
           ("vcf-batch-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // Clears what an earlier run that ended before TearDown may have left under the same name;
    // stale files would upset the exact listings from OutFiles.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The name may hold a subfolder, as in "x/same.vcf", so the parent is created first. Binary mode
  // keeps the \r\n in the samples as written.
  std::string Put(const std::string &name, const std::string &bytes) {
    const fs::path p = dir_ / "in" / name;
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is handed to a worker thread.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // content mismatch.
  static std::string Read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Lists names of files and directories alike, and needs "out" to exist, which Options sees to.
  // Directory iteration has no fixed order, hence the sort before comparing.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_ / "out"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  vcfhost::BatchOptions Options(const vcfhost::FormatInfo *format, int jobs) const {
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
  // Good and bad inputs alternate, so files after a failure have to be converted too. The last one
  // has another extension to show that c.card still becomes c.html.
  std::vector<std::string> inputs = {
      Put("a.vcf", SourceFile("examples/contacts.vcf")), Put("bad.vcf", "this is no vCard\r\n"),
      Put("b.vcf", SourceFile("examples/photo.vcf")),    (dir_ / "in" / "missing.vcf").string(),
      Put("c.card", SourceFile("examples/agent.vcf")),
  };
  const vcfhost::BatchReport r =
      vcfhost::RunBatch(LoadedFilter(), inputs, Options(vcfhost::FindFormat("html"), 3));
  EXPECT_EQ(r.converted, 3);
  EXPECT_EQ(r.failed, 2);
  // Fatal on a wrong count, because the lines below index into the list. The expected order is
  // that of the inputs (bad.vcf, then missing.vcf), whichever thread finishes first.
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
  // Neighbouring inputs come from different samples: with i % 4, f0 is contacts, f1 photo, f4
  // contacts again, twelve copies of each. State leaking between threads would then show as a
  // wrong output.
  const char *samples[] = {"examples/contacts.vcf", "examples/photo.vcf", "examples/agent.vcf",
                           "examples/quoted-printable.vcf"};
  std::vector<std::string> inputs;
  for (int i = 0; i < 48; ++i)
    inputs.push_back(Put("f" + std::to_string(i) + ".vcf", SourceFile(samples[i % 4])));
  for (const vcfhost::FormatInfo *format :
       {vcfhost::FindFormat("text"), vcfhost::FindFormat("html"), vcfhost::FindFormat("trace")}) {
    // All three formats write into the same directory; their different extensions keep the outputs
    // apart.
    const vcfhost::BatchReport r = vcfhost::RunBatch(LoadedFilter(), inputs, Options(format, 8));
    EXPECT_EQ(r.failed, 0) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.converted, 48);
    vcfhost::RenderSettings alone;
    alone.format = format;
    for (const std::string &in : inputs) {
      // The reference is rendered here, one file at a time on the test's own thread, with no batch
      // involved.
      const vcfhost::RenderedFile expected = vcfhost::RenderFile(LoadedFilter(), in, alone);
      ASSERT_TRUE(expected.ok) << expected.error;
      EXPECT_EQ(Read(vcfhost::OutputPathFor((dir_ / "out").string(), in, format)), expected.output)
          << in;
    }
  }
}

TEST_F(BatchTest, InputsOfOneNameCannotShareAnOutput) {
  // Both inputs map to out/same.txt. The earlier one gets the name, and the later one fails with a
  // message naming both paths.
  std::vector<std::string> inputs = {Put("x/same.vcf", SourceFile("examples/contacts.vcf")),
                                     Put("y/same.vcf", SourceFile("examples/agent.vcf"))};
  const vcfhost::BatchReport r =
      vcfhost::RunBatch(LoadedFilter(), inputs, Options(vcfhost::FindFormat("text"), 2));
  EXPECT_EQ(r.converted, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_THAT(r.errors[0], HasSubstr("y/same.vcf"));
  EXPECT_THAT(r.errors[0], HasSubstr("x/same.vcf"));
  // The content must be that of inputs[0], so the refused file has not overwritten it. Default
  // settings stand in for the text format here.
  EXPECT_EQ(Read(dir_ / "out" / "same.txt"),
            vcfhost::RenderFile(LoadedFilter(), inputs[0], {}).output);
}

// Inputs the batch reads whole and outputs it writes with plain system
// calls fail the way the file object and the stream did: by name, alone.
TEST_F(BatchTest, UnreadableInputsAndUnwritableOutputsFailByNameAlone) {
  fs::create_directories(dir_ / "in" / "folder.vcf");
  std::vector<std::string> inputs = {Put("a.vcf", SourceFile("examples/contacts.vcf")),
                                     (dir_ / "in" / "folder.vcf").string(), Put("empty.vcf", ""),
                                     Put("blocked.vcf", SourceFile("examples/agent.vcf")),
                                     Put("c.vcf", SourceFile("examples/quoted-printable.vcf"))};
  const vcfhost::BatchOptions options = Options(vcfhost::FindFormat("text"), 4);
  // A directory occupies the path where blocked.vcf's output belongs, so opening that path for
  // writing fails.
  fs::create_directories(dir_ / "out" / "blocked.txt");  // no file can be made there
  const vcfhost::BatchReport r = vcfhost::RunBatch(LoadedFilter(), inputs, options);
  EXPECT_EQ(r.converted, 2);
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_THAT(r.errors[0], HasSubstr("cannot read " + inputs[1]));
  EXPECT_THAT(r.errors[1], HasSubstr("empty.vcf: not a vCard"));
  EXPECT_THAT(r.errors[2], HasSubstr("cannot write " + (dir_ / "out" / "blocked.txt").string()));
  // The directory is empty, so a cleanup that removed the output path after the failed write could
  // delete it; it has to survive.
  EXPECT_TRUE(fs::is_directory(dir_ / "out" / "blocked.txt"));
  // The listing includes the blocking directory, and shows that neither the folder nor the empty
  // input left an output behind.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.txt", "blocked.txt", "c.txt"}));
  EXPECT_EQ(Read(dir_ / "out" / "c.txt"),
            vcfhost::RenderFile(LoadedFilter(), inputs[4], {}).output);
}

// A file read whole into memory renders byte for byte as through the file
// object, events and objects alike, up to its last byte (the last card here
// ends inside a value, with no line end).
TEST_F(BatchTest, AFileReadWholeRendersAsThroughTheFileObject) {
  std::vector<std::string> inputs = {
      SourcePath("examples/contacts.vcf"), SourcePath("examples/photo.vcf"),
      SourcePath("examples/agent.vcf"), SourcePath("examples/quoted-printable.vcf"),
      Put("cut.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann Example\r\nNOTE:the last word")};
  for (const vcfhost::FormatInfo *format :
       {vcfhost::FindFormat("text"), vcfhost::FindFormat("html"), vcfhost::FindFormat("trace")}) {
    for (const std::string &path : inputs) {
      vcfhost::RenderSettings settings;
      settings.format = format;
      const vcfhost::RenderedFile r = vcfhost::RenderFile(LoadedFilter(), path, settings);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.inputBytes, fs::file_size(path)) << path;
      std::string error;
      IoObject *io = vcfhost::OpenFileIo(path, &error);
      ASSERT_NE(io, nullptr) << error;
      vcfhost::DriveOptions drive;
      // Objects are extracted for html alone; the drive has to be set up this way for its result
      // to match what RenderFile gives in each format.
      drive.extractObjects = format == vcfhost::FindFormat("html");
      const vcfhost::DriveResult d = vcfhost::Drive(LoadedFilter(), io, drive);
      // Closed before the assertion on the result, since a fatal failure returns from the test and
      // would leave the object open.
      vcfhost::CloseHostIo(io);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(r.output, vcfhost::FormatDrive(d, settings, nullptr)) << path;
    }
  }
  // The comparison above would also pass if both routes dropped the unfinished last value, so its
  // text is looked for directly.
  EXPECT_THAT(vcfhost::RenderFile(LoadedFilter(), inputs.back(), {}).output,
              HasSubstr("the last word"));
}

TEST(OutputPathFor, KeepsTheNameWithTheFormatsExtension) {
  // Just the last extension is replaced: my.cards.vcf keeps "my.cards", and a name without one,
  // like "card", simply gains the new one.
  struct Case {
    const char *input;
    const vcfhost::FormatInfo *format;
    const char *output;
  } cases[] = {
      {"a/b/card.vcf", vcfhost::FindFormat("html"), "out/card.html"},
      {"card.vcf", vcfhost::FindFormat("text"), "out/card.txt"},
      {"card", vcfhost::FindFormat("trace"), "out/card.trace"},
      {"my.cards.vcf", vcfhost::FindFormat("html"), "out/my.cards.html"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vcfhost::OutputPathFor("out", c.input, c.format), c.output) << c.input;
}

// The names a path object has rules of its own for: a leading dot starts no
// extension, a name of dots or an empty one keeps its dots, only the last
// component counts, and the directory is joined with one separator.
TEST(OutputPathFor, FollowsThePathRulesForDotsAndSeparators) {
  // The name is cut at its last dot unless that dot comes first. "..abc" splits into "." and
  // ".abc", giving "." + ".txt" = "..txt". "..." splits into ".." and ".", giving "...txt"; ".."
  // is not split at all and gives the same. "dir/" has an empty last component, leaving ".txt".
  struct Case {
    const char *dir;
    const char *input;
    const char *output;
  } cases[] = {
      {"out", ".profile", "out/.profile.txt"},
      {"out", "x/.hidden.vcf", "out/.hidden.txt"},
      {"out", "x/..abc", "out/..txt"},
      {"out", "card.", "out/card.txt"},
      {"out", "x/...", "out/...txt"},
      {"out", "..", "out/...txt"},
      {"out", "x/.", "out/..txt"},
      {"out", "dir/", "out/.txt"},
      {"out", "a//b.vcf", "out/b.txt"},
      {"out", "/abs/p.q.r", "out/p.q.txt"},
      {"out", "a.b/c", "out/c.txt"},
      {"out/", "a/card.vcf", "out/card.txt"},
      {".", "card.vcf", "./card.txt"},
      {"/", "card.vcf", "/card.txt"},
      {"o//", "card.vcf", "o//card.txt"},
  };
  // The checks are non-fatal, so one wrong row does not hide the rest; the message names the
  // directory and input of the row.
  for (const Case &c : cases)
    EXPECT_EQ(vcfhost::OutputPathFor(c.dir, c.input, vcfhost::FindFormat("text")), c.output)
        << c.dir << " + " << c.input;
}

}  // namespace
