// Every input that ever made a fuzz target fail, replayed through that
// target's own routine and checks (fuzz/targets.h).  A check that breaks
// aborts the test program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/targets.h"
#include "tests/support/memory_hooks.h"

namespace {

// name serves as both the key of the target and the directory under fuzz/regressions whose files
// go to run.
struct Target {
  const char *name;
  int (*run)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
    {"pipeline", &vcffuzz::FuzzPipeline},
    {"input", &vcffuzz::FuzzInput},
    {"base64", &vcffuzz::FuzzBase64},
    {"savearea", &vcffuzz::FuzzSaveArea},
};

TEST(FuzzRegressions, EveryCommittedInputPassesItsTarget) {
  const std::filesystem::path root = std::filesystem::path(VCF_SOURCE_DIR) / "fuzz" / "regressions";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  int replayed = 0;
  for (const Target &t : kTargets) {
    const std::filesystem::path dir = root / t.name;
    // A target with no directory is skipped, so one without recorded inputs needs no empty folder.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      // Skipped entries are not counted, so a tree holding only .txt files leaves replayed at
      // zero.
      if (!entry.is_regular_file() || entry.path().extension() == ".txt") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      EXPECT_EQ(t.run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
      // Checked after each input, so blocks left behind are first reported under the file just
      // replayed.
      EXPECT_EQ(vwtest::LiveBlocks(), 0);
      ++replayed;
    }
  }
  // Without this, a tree whose directories match no target name would pass having run nothing.
  EXPECT_GT(replayed, 0);
}

}  // namespace
