// Every input that ever made a fuzz target fail, replayed through that
// target's own checks (the targets are compiled in here under other entry
// names).  A check that breaks aborts the test program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "input/input_stream.h"
#include "parse/parse.h"
#include "values/values.h"

#define LLVMFuzzerTestOneInput PipelineOneInput
namespace pipeline_target {
#include "fuzz/fuzz_pipeline.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput InputOneInput
namespace input_target {
#include "fuzz/fuzz_input.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput Base64OneInput
namespace base64_target {
#include "fuzz/fuzz_base64.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput SaveAreaOneInput
namespace savearea_target {
#include "fuzz/fuzz_savearea.cpp"
}
#undef LLVMFuzzerTestOneInput

namespace {

struct Target {
  const char *name;
  int (*run)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
    {"pipeline", &pipeline_target::PipelineOneInput},
    {"input", &input_target::InputOneInput},
    {"base64", &base64_target::Base64OneInput},
    {"savearea", &savearea_target::SaveAreaOneInput},
};

TEST(FuzzRegressions, EveryCommittedInputPassesItsTarget) {
  const std::filesystem::path root = std::filesystem::path(VCF_SOURCE_DIR) / "fuzz" / "regressions";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  int replayed = 0;
  for (const Target &t : kTargets) {
    const std::filesystem::path dir = root / t.name;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".txt") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      EXPECT_EQ(t.run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
      EXPECT_EQ(vwtest::LiveBlocks(), 0);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
