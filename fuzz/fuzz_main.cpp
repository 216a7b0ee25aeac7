// The libFuzzer entry of one target program; VCF_FUZZ_TARGET names the
// target's routine (fuzz/targets.h), set by fuzz/CMakeLists.txt.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return VCF_FUZZ_TARGET(data, size);
}
