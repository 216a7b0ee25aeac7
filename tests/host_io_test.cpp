// The host's I/O objects: the memory and file objects the filter reads the
// card through (32-bit positions, files past 2 GiB), and the byte store
// behind IOCreate with its failure hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "host/orvut/orvut_test.h"
#include "host/vcfhost.h"
#include "orvut.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::string ReadAt(IoObject *io, std::int32_t pos, std::uint32_t size, std::int32_t *rc) {
  std::string buf(size, '\0');
  std::uint32_t count = 12345;
  *rc = io->Seek(io, 0, pos);
  if (*rc != 0) return "";
  *rc = io->Read(io, buf.data(), size, &count);
  buf.resize(*rc == 0 ? count : 0);
  return buf;
}

TEST(MemoryIo, SeeksInEveryModeAndReadsToTheEnd) {
  IoObject *io = vcfhost::OpenMemoryIo("0123456789");
  struct Case {
    std::int32_t mode, pos;
    int rc;
    const char *then;  // what a read of 4 bytes gives afterwards
  } cases[] = {
      {0, 3, 0, "3456"}, {1, 2, 0, "9"},  // from 7 (after the read): 9
      {2, 4, 0, "6789"}, {2, 0, 0, ""},   // at the end: 0 bytes, success
      {1, -20, -1, ""},  {7, 0, -1, ""},  // before the start, no such mode: refused
      {0, 11, 0, ""},    {2, -1, 0, ""},  // past the end: taken, 0 bytes there
      {0, -1, 0, ""},                     // 4 GiB - 1, the last position
      {1, 1, -1, ""},                     // 4 GiB: refused
  };
  std::int32_t pos = 0;
  for (const Case &c : cases) {
    EXPECT_EQ(io->Seek(io, c.mode, c.pos), c.rc) << c.mode << " " << c.pos;
    if (c.rc != 0) {
      std::int32_t now = -5;
      io->Tell(io, &now);
      EXPECT_EQ(now, pos) << "a refused seek moved the position";
      continue;
    }
    char buf[4];
    std::uint32_t count = 99;
    ASSERT_EQ(io->Read(io, buf, 4, &count), 0);
    EXPECT_EQ(std::string(buf, count), c.then);
    io->Tell(io, &pos);
  }
  vcfhost::CloseHostIo(io);
}

std::int32_t VW_CALL NoRead(IoObject *, void *, std::uint32_t, std::uint32_t *count) {
  *count = 0;
  return 0;
}

// The memory object's view is all of its bytes; an object of another kind
// has none.
TEST(MemoryIo, ViewsItsBytesAndOnlyItsOwn) {
  IoObject *io = vcfhost::OpenMemoryIo("0123456789");
  std::string_view view;
  ASSERT_TRUE(vcfhost::ViewHostIo(io, 3, &view));
  EXPECT_EQ(view, "3456789");
  ASSERT_TRUE(vcfhost::ViewHostIo(io, 10, &view));
  EXPECT_TRUE(view.empty());
  IoObject other = *io;
  other.Read = NoRead;
  EXPECT_FALSE(vcfhost::ViewHostIo(&other, 0, &view));
  vcfhost::CloseHostIo(io);
}

TEST(FileIo, MissingFileIsRefusedWithItsName) {
  std::string error;
  EXPECT_EQ(vcfhost::OpenFileIo("/nonexistent/dir/card.vcf", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/dir/card.vcf"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(vcfhost::OpenFileIo(std::filesystem::temp_directory_path().string(), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

#if !defined(_WIN32)
// A sparse file a little over 4 GiB with markers at 2 GiB, 3 GiB and just
// below 4 GiB: mode-0 positions are unsigned, so all three are reachable;
// nothing at or past 4 GiB is.
TEST(FileIo, AddressesEveryByteBelowFourGiB) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vcf_sparse_" + std::to_string(getpid()));
  const long long kGiB = 1024LL * 1024 * 1024;
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  bool made = ftruncate(fd, 4 * kGiB + 16) == 0;
  const struct {
    long long at;
    const char *text;
  } marks[] = {{2 * kGiB, "two"}, {3 * kGiB, "three"}, {4 * kGiB - 4, "last"}};
  for (const auto &m : marks)
    made = made && pwrite(fd, m.text, std::char_traits<char>::length(m.text), m.at) > 0;
  close(fd);
  if (!made) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    GTEST_SKIP() << "the file system refuses a sparse file past 4 GiB";
  }
  std::string error;
  IoObject *io = vcfhost::OpenFileIo(path.string(), &error);
  ASSERT_NE(io, nullptr) << error;
  std::int32_t rc = 0;
  EXPECT_EQ(ReadAt(io, static_cast<std::int32_t>(2 * kGiB), 3, &rc), "two");
  EXPECT_EQ(ReadAt(io, static_cast<std::int32_t>(3 * kGiB), 5, &rc), "three");
  std::int32_t told = 0;
  io->Tell(io, &told);
  EXPECT_EQ(static_cast<std::uint32_t>(told), 3u * 1024 * 1024 * 1024 + 5);
  // A read that would cross 4 GiB stops at it, and the next one fails.
  EXPECT_EQ(ReadAt(io, static_cast<std::int32_t>(4 * kGiB - 4), 100, &rc), std::string("last"));
  char c;
  std::uint32_t count = 7;
  EXPECT_NE(io->Read(io, &c, 1, &count), 0);
  EXPECT_EQ(count, 0u);
  // Relative seeks cannot reach past the limit either.
  ASSERT_EQ(io->Seek(io, 0, -2), 0);  // 4 GiB - 2
  EXPECT_NE(io->Seek(io, 1, 2), 0);
  EXPECT_EQ(ReadAt(io, -2, 2, &rc), "st");
  vcfhost::CloseHostIo(io);
  std::filesystem::remove(path);
}
#endif

#if !defined(_WIN32)
// Bytes that differ every few positions, so that a read from the wrong
// place shows.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// A temporary file named for this process holding `bytes`; empty when it
// could not be written.
std::filesystem::path TempFileOf(const char *name, const std::string &bytes) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  std::FILE *f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? path : std::filesystem::path();
}

// Writes `bytes` into the pipe's write end on a thread of its own (a pipe
// holds far less than the bytes) and closes it.
class PipeFeeder {
 public:
  explicit PipeFeeder(std::string bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    if (pipe(fds) != 0) return;
    read_ = fds[0];
    const int w = fds[1];
    thread_ = std::thread([this, w] {
      std::size_t at = 0;
      while (at < bytes_.size()) {
        const ssize_t n = write(w, bytes_.data() + at, bytes_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(w);
    });
  }
  ~PipeFeeder() {
    if (thread_.joinable()) thread_.join();
    if (read_ >= 0) close(read_);
  }
  int ReadEnd() const { return read_; }

 private:
  std::string bytes_;
  int read_ = -1;
  std::thread thread_;
};

// Every byte of `io` read back from scattered positions, as the filter
// seeks: the whole of `expected`, and nothing past its end.
void ExpectSameBytes(IoObject *io, const std::string &expected) {
  std::int32_t rc = 0;
  const auto size = static_cast<std::int32_t>(expected.size());
  for (std::int32_t pos : {size - 10, 0, size / 2, 65535, 65536, 1, size - 1}) {
    EXPECT_EQ(ReadAt(io, pos, 300, &rc), expected.substr(static_cast<std::size_t>(pos), 300))
        << pos;
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(ReadAt(io, size, 10, &rc), "");
}

// A file of several windows reads the same in reads of any size, across
// the windows' ends and back over them, and its views join up to its bytes
// without moving the position.
TEST(FileIo, ReadsAndViewsAcrossItsWindows) {
  const std::string bytes = Pattern((5u << 20) / 2 + 77);
  const std::filesystem::path path = TempFileOf("vcf-windows-", bytes);
  ASSERT_FALSE(path.empty());
  std::string error;
  IoObject *io = vcfhost::OpenFileIo(path.string(), &error);
  ASSERT_NE(io, nullptr) << error;
  for (std::uint32_t chunk : {2047u, 65537u, 1u << 21}) {
    ASSERT_EQ(io->Seek(io, 0, 0), 0);
    std::string all, buf(chunk, '\0');
    std::uint32_t count = 0;
    while (io->Read(io, buf.data(), chunk, &count) == 0 && count > 0) all.append(buf, 0, count);
    EXPECT_TRUE(all == bytes) << "reads of " << chunk;
  }
  std::int32_t rc = 0;
  for (std::int32_t pos : {(1 << 20) - 100, (2 << 20) - 1, 5, (1 << 20) + (64 << 10) - 3}) {
    EXPECT_EQ(ReadAt(io, pos, 300, &rc), bytes.substr(static_cast<std::size_t>(pos), 300)) << pos;
  }
  // As the filter reads a card that began in the window before: across the
  // end of one window and back, on into a third and back into each of the
  // two before it.
  constexpr std::int32_t kW = 64 << 10;
  for (std::int32_t pos : {kW - 500, kW - 500, kW + 100, 2 * kW - 10, kW + 100, kW - 100, 7,
                           2 * kW - 10, 3 * kW + 5}) {
    EXPECT_EQ(ReadAt(io, pos, 2048, &rc), bytes.substr(static_cast<std::size_t>(pos), 2048)) << pos;
  }
  ASSERT_EQ(io->Seek(io, 0, 12345), 0);
  std::string joined;
  std::string_view view;
  while (vcfhost::ViewHostIo(io, joined.size(), &view) && !view.empty()) joined += view;
  EXPECT_TRUE(joined == bytes);
  std::int32_t told = 0;
  io->Tell(io, &told);
  EXPECT_EQ(told, 12345);
  vcfhost::CloseHostIo(io);
  std::filesystem::remove(path);
}

// A file that shrinks after it was opened is read as far as it now goes:
// its bytes past the new end are no bytes, not a fault.
TEST(FileIo, AFileThatShrinksEndsWhereItNowEnds) {
  const std::string bytes = Pattern(3u << 20);
  const std::filesystem::path path = TempFileOf("vcf-shrinks-", bytes);
  ASSERT_FALSE(path.empty());
  std::string error;
  IoObject *io = vcfhost::OpenFileIo(path.string(), &error);
  ASSERT_NE(io, nullptr) << error;
  std::filesystem::resize_file(path, 100000);
  std::int32_t rc = 0;
  EXPECT_EQ(ReadAt(io, 99990, 300, &rc), bytes.substr(99990, 10));
  EXPECT_EQ(ReadAt(io, 2 << 20, 300, &rc), "");
  std::string_view view;
  EXPECT_TRUE(vcfhost::ViewHostIo(io, 1 << 20, &view));
  EXPECT_TRUE(view.empty());
  vcfhost::CloseHostIo(io);
  std::filesystem::remove(path);
}

TEST(FileIo, APipeIsCopiedAndThenSeeksLikeAFile) {
  const std::string bytes = Pattern(3u << 20);
  PipeFeeder feeder(bytes);
  ASSERT_GE(feeder.ReadEnd(), 0);
  std::string error;
  IoObject *io = vcfhost::OpenFileIo("/dev/fd/" + std::to_string(feeder.ReadEnd()), &error);
  ASSERT_NE(io, nullptr) << error;
  ExpectSameBytes(io, bytes);
  vcfhost::CloseHostIo(io);
}

// The standard input of the test process, for the time of one test, from
// a pipe or a file; restored afterwards.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(0)) { dup2(fd, 0); }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(StdinIo, APipeAndAFileBothReadFromTheirStart) {
  const std::string bytes = Pattern(200000);
  std::string error;
  {
    PipeFeeder feeder(bytes);
    StdinFrom in(feeder.ReadEnd());
    IoObject *io = vcfhost::OpenStdinIo(&error);
    ASSERT_NE(io, nullptr) << error;
    ExpectSameBytes(io, bytes);
    vcfhost::CloseHostIo(io);
  }
  const std::filesystem::path path = TempFileOf("vcf-stdin-", bytes);
  ASSERT_FALSE(path.empty());
  const int fd = open(path.string().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (off_t skipped : {off_t{0}, off_t{1000}}) {
    // A file partly read already is read from where it stands, as a pipe.
    lseek(fd, skipped, SEEK_SET);
    StdinFrom in(fd);
    IoObject *io = vcfhost::OpenStdinIo(&error);
    ASSERT_NE(io, nullptr) << error;
    ExpectSameBytes(io, bytes.substr(static_cast<std::size_t>(skipped)));
    vcfhost::CloseHostIo(io);
  }
  close(fd);
  std::filesystem::remove(path);
  // The standard input itself stays open.
  EXPECT_NE(fcntl(0, F_GETFD), -1);
}
#endif

TEST(ByteStore, AppendsAtTheEndAndReadsBackAnywhere) {
  IoObject *s = nullptr;
  ASSERT_EQ(IOCreate(&s, 7, "ZKTA", 7), 0);
  const int live = orvuttest::LiveStores();
  std::string all;
  for (int chunk = 0; chunk < 50; ++chunk) {
    std::string data(1000 + chunk, static_cast<char>('a' + chunk % 26));
    std::uint32_t count = 0;
    ASSERT_EQ(s->Seek(s, 2, 0), 0);
    ASSERT_EQ(s->Write(s, data.data(), static_cast<std::uint32_t>(data.size()), &count), 0);
    ASSERT_EQ(count, data.size());
    all += data;
    // Read back from the middle between writes.
    std::int32_t rc = 0;
    const std::int32_t at = static_cast<std::int32_t>(all.size() / 3);
    EXPECT_EQ(ReadAt(s, at, 10, &rc), all.substr(static_cast<std::size_t>(at), 10));
  }
  std::int32_t rc = 0;
  EXPECT_EQ(ReadAt(s, 0, static_cast<std::uint32_t>(all.size() + 100), &rc), all);
  EXPECT_EQ(ReadAt(s, static_cast<std::int32_t>(all.size()), 10, &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_NE(s->Seek(s, 0, static_cast<std::int32_t>(all.size() + 1)), 0);
  s->Close(s);
  EXPECT_EQ(orvuttest::LiveStores(), live - 1);
}

TEST(ByteStore, FailureHooksFireOnTheNthCallOnly) {
  orvuttest::FailCreateAt(2);
  IoObject *a = nullptr, *b = nullptr, *c = nullptr;
  IoObject *const untouched = reinterpret_cast<IoObject *>(&b);
  b = untouched;
  EXPECT_EQ(IOCreate(&a, 7, "ZKTA", 7), 0);
  EXPECT_NE(IOCreate(&b, 7, "ZKTA", 7), 0);
  EXPECT_EQ(b, untouched);
  EXPECT_EQ(IOCreate(&c, 7, "ZKTA", 7), 0);

  const char data[8] = "1234567";
  std::uint32_t count = 0;
  orvuttest::FailWriteAt(2);
  orvuttest::ShortWriteAt(3);
  EXPECT_EQ(a->Write(a, data, 8, &count), 0);
  EXPECT_EQ(count, 8u);
  EXPECT_NE(c->Write(c, data, 8, &count), 0);  // the second write, on any store
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(a->Write(a, data, 8, &count), 0);  // the third: short
  EXPECT_LT(count, 8u);
  EXPECT_EQ(a->Write(a, data, 8, &count), 0);  // hooks spent
  EXPECT_EQ(count, 8u);
  a->Close(a);
  c->Close(c);
}

}  // namespace
