// Throughput of the filter with a host whose routines are empty, beside the
// baselines that bound it on the same bytes: a memchr scan for line feeds and
// a loop making one indirect call of an empty routine per input byte (the
// cost floor of a protocol that hands every character to the host).  The
// counting host and the counting floor are second rows, for comparison.
// Also the base64 stream and vcfrender end to end.  Every input is served
// from memory.
//
// The card file: --data=PATH on the command line, else $VCF_BENCH_DATA, else
// the file that the bench_data target generates in the build tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/counting_host.h"
#include "bench/empty_host.h"
#include "bench/null_host.h"

extern char **environ;

namespace {

using vcfbench::Counts;

std::string g_dataPath;

const std::string &Data() {
  static const std::string bytes = [] {
    std::ifstream f(g_dataPath, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "cannot read %s (give --data=PATH or build bench_data)\n",
                   g_dataPath.c_str());
      std::exit(2);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }();
  return bytes;
}

void SetInputBytes(benchmark::State &state, std::size_t perIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// ---- The filter with the null hosts ----------------------------------------

// The headline: every output routine empty.
void BM_FilterEmptyHost(benchmark::State &state) {
  const std::string &data = Data();
  std::int32_t lastBreak = 0;
  const vcfbench::NullHost host = vcfbench::EmptyHost(&lastBreak);
  long cards = 0;
  for (auto _ : state) {
    cards = vcfbench::DriveNullHost(data, host);
    if (cards < 0) {
      state.SkipWithError("the filter did not read the document to its end");
      return;
    }
  }
  SetInputBytes(state, data.size());
  state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_FilterEmptyHost)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every output routine counting its calls: what the filter makes per byte.
void BM_FilterCountingHost(benchmark::State &state) {
  const std::string &data = Data();
  Counts last;
  for (auto _ : state) {
    Counts counts;
    if (vcfbench::DriveNullHost(data, vcfbench::CountingHost(&counts)) < 0) {
      state.SkipWithError("the filter did not read the document to its end");
      return;
    }
    benchmark::DoNotOptimize(counts.checksum);
    last = counts;
  }
  SetInputBytes(state, data.size());
  std::uint64_t calls = last.chars;
  for (std::uint64_t n : last.calls) calls += n;
  state.counters["OutChar/byte"] = static_cast<double>(last.chars) / data.size();
  state.counters["calls/byte"] = static_cast<double>(calls) / data.size();
  state.counters["cards"] = static_cast<double>(last.calls[VW_SO_SECTIONSTART]);
}
BENCHMARK(BM_FilterCountingHost)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Baselines --------------------------------------------------------------

void BM_MemchrLineFeeds(benchmark::State &state) {
  const std::string &data = Data();
  std::uint64_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const char *p = data.data();
    const char *end = p + data.size();
    while ((p = static_cast<const char *>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetInputBytes(state, data.size());
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_MemchrLineFeeds)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every input byte handed to an OutChar routine through a routine
// reference, with the two user values.
void CallPerByte(benchmark::State &state, VwOutCharFn outChar, VwUser user) {
  const std::string &data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(outChar);  // the call stays indirect
    const auto *p = reinterpret_cast<const std::uint8_t *>(data.data());
    const auto *end = p + data.size();
    for (; p != end; ++p) outChar(*p, user, 0);
    benchmark::ClobberMemory();
  }
  SetInputBytes(state, data.size());
}

// The protocol's floor: the routine is empty and compiled apart, so the
// calls are neither inlined nor dropped.
void BM_IndirectCallPerByte(benchmark::State &state) {
  CallPerByte(state, vcfbench::EmptyOutChar, 0);
}
BENCHMARK(BM_IndirectCallPerByte)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop calling the counting host's OutChar, whose every call waits
// on the previous call's update of the counters.
void BM_IndirectCallPerByteCounting(benchmark::State &state) {
  Counts counts;
  CallPerByte(state, vcfbench::CountChar, reinterpret_cast<VwUser>(&counts));
  benchmark::DoNotOptimize(counts.checksum);
}
BENCHMARK(BM_IndirectCallPerByteCounting)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The base64 stream ----------------------------------------------------------

constexpr std::uint32_t kObjectBytes = 50u << 20;  // decoded size of the large object
constexpr std::uint32_t kReadSize = 64u << 10;

// One card with a base64 PHOTO of kObjectBytes decoded bytes, in 76-character
// lines indented by two spaces, as a 2.1 writer folds it.
const std::string &LargeObjectCard() {
  static const std::string card = [] {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    b64.reserve(kObjectBytes / 3 * 4 + 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t i = 0; i < kObjectBytes / 3 * 4; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b64.push_back(kAlphabet[x & 63]);
    }
    while (b64.size() % 4 != 0) b64.push_back('=');
    std::string out =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Large Photo\r\n"
        "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n";
    for (std::size_t i = 0; i < b64.size(); i += 76) {
      out += "  ";
      out.append(b64, i, 76);
      out += "\r\n";
    }
    out += "\r\nEND:VCARD\r\n";
    return out;
  }();
  return card;
}

// Reads one object through VwDoSpecial in reads of `readSize` bytes; with
// `again`, seeks back to 0 and reads it a second time (from the spill store
// and the window), counting only the second time.
bool ReadObject(vcfbench::NullHostSession &session, std::int32_t start, std::int32_t end,
                std::uint32_t readSize, bool again, std::uint64_t *bytes,
                std::vector<std::uint8_t> &buffer) {
  IoObject *obj = nullptr;
  if (session.table().DoSpecial(0, start, &obj, end, 0, 0, session.block()) != 0) return false;
  for (int round = 0; round < (again ? 2 : 1); ++round) {
    if (round == 1 && obj->Seek(obj, 0, 0) != 0) return false;
    std::uint64_t got = 0;
    for (;;) {
      std::uint32_t n = 0;
      const std::int32_t rc = obj->Read(obj, buffer.data(), readSize, &n);
      if (rc == VW_END_OF_DATA) break;
      if (rc != 0) return false;
      got += n;
      if (n == 0) break;
    }
    *bytes = got;
  }
  obj->Close(obj);
  return true;
}

void Base64Large(benchmark::State &state, bool again) {
  const std::string &card = LargeObjectCard();
  Counts counts;
  counts.keepRanges = true;
  vcfbench::MemoryIo io;
  vcfbench::InitMemoryIo(&io, card);
  vcfbench::NullHostSession session(&io.io, vcfbench::CountingHost(&counts));
  if (session.ReadDocument() < 0 || counts.ranges.size() != 1) {
    state.SkipWithError("the filter announced no object in the large card");
    return;
  }
  std::vector<std::uint8_t> buffer(kReadSize);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    if (!ReadObject(session, counts.ranges[0].first, counts.ranges[0].second, kReadSize, again,
                    &bytes, buffer)) {
      state.SkipWithError("a read of the base64 stream failed");
      return;
    }
  }
  if (bytes != kObjectBytes / 3 * 3) {
    state.SkipWithError("the base64 stream delivered the wrong number of bytes");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Decoding 50 MB in 64 KB reads: every window beyond the first goes to the
// spill store as it fills.
void BM_Base64Decode50MB(benchmark::State &state) { Base64Large(state, false); }
BENCHMARK(BM_Base64Decode50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding it, then reading all of it once more from the start: the second
// pass comes back from the spill store.  Bytes counted: one pass.
void BM_Base64DecodeAndReread50MB(benchmark::State &state) { Base64Large(state, true); }
BENCHMARK(BM_Base64DecodeAndReread50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photos of the card file (about 4.5 KB decoded each): they fit the
// window, so no spill store is made.
void BM_Base64SmallObjects(benchmark::State &state) {
  const std::string &data = Data();
  Counts counts;
  counts.keepRanges = true;
  vcfbench::MemoryIo io;
  vcfbench::InitMemoryIo(&io, data);
  vcfbench::NullHostSession session(&io.io, vcfbench::CountingHost(&counts));
  if (session.ReadDocument() < 0 || counts.ranges.empty()) {
    state.SkipWithError("the card file has no inline objects");
    return;
  }
  std::vector<std::uint8_t> buffer(kReadSize);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto &r : counts.ranges) {
      std::uint64_t bytes = 0;
      if (!ReadObject(session, r.first, r.second, kReadSize, false, &bytes, buffer)) {
        state.SkipWithError("a read of the base64 stream failed");
        return;
      }
      total += bytes;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["objects"] = static_cast<double>(counts.ranges.size());
}
BENCHMARK(BM_Base64SmallObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- vcfrender end to end ----------------------------------------------------------

#if defined(VCF_BENCH_VCFRENDER)

// Runs vcfrender with its output to /dev/null; false when it failed.
bool RunVcfrender(const std::vector<std::string> &args, long *maxRssKb) {
  std::vector<char *> argv;
  std::string exe = VCF_BENCH_VCFRENDER;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *maxRssKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Vcfrender(benchmark::State &state, const char *format) {
  const std::size_t size = Data().size();
  long rss = 0;
  if (access(VCF_BENCH_VCFRENDER, X_OK) != 0) {
    state.SkipWithError("vcfrender is not built");
    return;
  }
  for (auto _ : state) {
    if (!RunVcfrender({"--format", format, g_dataPath}, &rss)) {
      state.SkipWithError("vcfrender failed (format not supported yet?)");
      return;
    }
  }
  SetInputBytes(state, size);
  state.counters["peakRSS_MB"] = static_cast<double>(rss) / 1024.0;
}

void BM_VcfrenderText(benchmark::State &state) { Vcfrender(state, "text"); }
BENCHMARK(BM_VcfrenderText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VcfrenderHtml(benchmark::State &state) { Vcfrender(state, "html"); }
BENCHMARK(BM_VcfrenderHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#endif  // VCF_BENCH_VCFRENDER

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  g_dataPath = VCF_BENCH_DEFAULT_DATA;
  if (const char *env = std::getenv("VCF_BENCH_DATA")) g_dataPath = env;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--data=", 0) == 0) {
      g_dataPath = arg.substr(7);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  benchmark::AddCustomContext("data", g_dataPath);
  Data();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
