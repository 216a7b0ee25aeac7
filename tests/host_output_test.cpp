// The output and the body of a page that waits for its head: ranges of a
// file arrive whole and in order in every kind of destination (a string, a
// file, a file opened to append, a pipe), and the body's marks are found
// wherever the pieces it is handed cut them, whether it is held in memory
// or went to disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "host/file_offset.h"
#include "host/output.h"
#include "host/page_body.h"

namespace {

namespace fs = std::filesystem;

using Writes = std::function<void(vcfhost::Output &)>;

std::string ReadAll(std::FILE *f) {
  std::string s;
  std::rewind(f);
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) s.append(chunk, n);
  return s;
}

// A kind of destination: runs `writes` over an Output into it and gives
// back what arrived there.
struct Destination {
  const char *name;
  std::function<std::string(const Writes &)> run;
};

std::vector<Destination> Destinations() {
  std::vector<Destination> d;
  d.push_back({"a string", [](const Writes &writes) {
                 std::string s;
                 {
                   vcfhost::Output out(&s);
                   writes(out);
                 }
                 return s;
               }});
  d.push_back({"a file", [](const Writes &writes) {
                 std::FILE *f = std::tmpfile();
                 {
                   vcfhost::Output out(f);
                   writes(out);
                 }
                 std::string s = ReadAll(f);
                 std::fclose(f);
                 return s;
               }});
  d.push_back({"a file opened to append", [](const Writes &writes) {
                 const fs::path path =
                     fs::temp_directory_path() / ("vcf-output-test-" + std::to_string(::getpid()));
                 std::FILE *f = std::fopen(path.string().c_str(), "wb");
                 std::fputs("before", f);
                 std::fclose(f);
                 f = std::fopen(path.string().c_str(), "ab");
                 {
                   vcfhost::Output out(f);
                   writes(out);
                 }
                 std::fclose(f);
                 f = std::fopen(path.string().c_str(), "rb");
                 std::string s = ReadAll(f);
                 std::fclose(f);
                 fs::remove(path);
                 return s.rfind("before", 0) == 0 ? s.substr(6) : "(what was there is lost)";
               }});
#if !defined(_WIN32)
  d.push_back({"a pipe", [](const Writes &writes) {
                 int fds[2];
                 if (::pipe(fds) != 0) return std::string("(no pipe)");
                 std::string s;
                 std::thread reader([&] {
                   char chunk[65536];
                   for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
                     s.append(chunk, static_cast<std::size_t>(n));
                 });
                 std::FILE *w = ::fdopen(fds[1], "wb");
                 {
                   vcfhost::Output out(w);
                   writes(out);
                 }
                 std::fclose(w);
                 reader.join();
                 ::close(fds[0]);
                 return s;
               }});
#endif
  return d;
}

std::string Bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>('a' + random() % 26);
  return s;
}

TEST(Output, RangesOfAFileArriveWholeAndInOrder) {
  const std::string bytes = Bytes(600000, 1);
  std::FILE *from = std::tmpfile();
  ASSERT_NE(from, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), from);
  std::fflush(from);
  // Short ones go through the buffer, long ones from file to file.
  const struct {
    std::size_t at, n;
  } ranges[] = {{0, 0}, {0, 1}, {3, 17}, {100, 16383}, {200, 16384}, {1, 300001}, {0, 600000}};
  std::string expected;
  for (const auto &r : ranges) expected += "<" + bytes.substr(r.at, r.n) + ">";
  for (const Destination &d : Destinations()) {
    bool read = true;
    const std::string got = d.run([&](vcfhost::Output &out) {
      for (const auto &r : ranges) {
        out.Put('<');
        read = out.PutFileRange(from, r.at, r.n) && read;
        out.Put('>');
      }
    });
    EXPECT_TRUE(read) << d.name;
    EXPECT_TRUE(got == expected) << d.name << ": " << got.size() << " bytes, not "
                                 << expected.size();
  }
  // A range past the end of the file is an error, whatever went before.
  std::string s;
  vcfhost::Output out(&s);
  EXPECT_FALSE(out.PutFileRange(from, bytes.size() - 2, 40000));
  std::fclose(from);
}

std::string MarkOf(bool late, int number) {
  return std::string(1, '\0') + (late ? "-" : "") + std::to_string(number) + '\0';
}

TEST(PageBody, MarksAreFoundWhereverThePiecesCutThem) {
  struct Case {
    const char *name;
    int marks;
    std::size_t textBetween;  // bytes of text before each mark
    bool unfinished;          // the body ends inside a mark
  } cases[] = {
      {"short: held in memory", 20, 300, false},
      {"long: on disk, long stretches between marks", 9, 40000, false},
      {"more marks than are held", 4200, 7, false},
      {"a mark left unfinished", 6, 50000, true},
  };
  for (const Case &c : cases) {
    std::string body, expected;
    std::vector<std::size_t> markAt;
    for (int i = 0; i < c.marks; ++i) {
      const std::string text =
          Bytes(c.textBetween + static_cast<std::size_t>(i % 3), static_cast<std::uint32_t>(i));
      const bool late = i % 2 == 1;
      body += text;
      markAt.push_back(body.size());
      body += MarkOf(late, i * 37 + 1);
      expected += text + (late ? "[late " : "[object ") + std::to_string(i * 37 + 1) + "]";
    }
    body += "end";
    expected += "end";
    if (c.unfinished) {
      markAt.push_back(body.size());
      body += std::string(1, '\0') + "-12";
    }
    // The pieces the body is handed in: the ends of every piece, the last
    // the body's end.
    std::vector<std::pair<const char *, std::vector<std::size_t>>> ways;
    for (std::size_t size : {std::size_t{4096}, std::size_t{70001}, body.size()}) {
      std::vector<std::size_t> ends;
      for (std::size_t end = size; end < body.size(); end += size) ends.push_back(end);
      ends.push_back(body.size());
      ways.push_back({"in even pieces", ends});
    }
    std::vector<std::size_t> everyByte;  // each mark's bytes one by one
    for (std::size_t at : markAt)
      for (std::size_t end = at; end < std::min(at + 8, body.size()); ++end)
        everyByte.push_back(end);
    everyByte.push_back(body.size());
    ways.push_back({"every mark cut at every byte", everyByte});
    for (const auto &way : ways) {
      for (const Destination &d : Destinations()) {
        vcfhost::PageBody page;
        std::size_t at = 0;
        for (std::size_t end : way.second) {
          ASSERT_TRUE(page.Take(body.data() + at, end - at)) << page.Error();
          at = end;
        }
        bool copied = false;
        const std::string got = d.run([&](vcfhost::Output &out) {
          copied = page.CopyInto(out, [](const vcfhost::PageMark &m, vcfhost::Output &to) {
            to.Put(m.late ? "[late " : "[object ");
            to.PutInt(m.number);
            to.Put(']');
          });
        });
        EXPECT_TRUE(copied && got == expected)
            << c.name << ", " << way.first << " (" << way.second.size() << "), into " << d.name;
      }
    }
  }
}

// A temporary file of the host (a page's body, an object spool) is written
// and read at positions past 4 GiB, where a 32-bit `long` or a file made
// without large-file support fails.  The file stays sparse.
TEST(FileOffsets, TemporaryFilePastFourGiB) {
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::int64_t far = (std::int64_t{1} << 32) + 12345;
  ASSERT_EQ(vcfhost::SeekFile(f, far, SEEK_SET), 0);
  ASSERT_EQ(std::fputc('x', f), 'x');
  ASSERT_EQ(std::fflush(f), 0);
  EXPECT_EQ(vcfhost::TellFile(f), far + 1);
  ASSERT_EQ(vcfhost::SeekFile(f, -1, SEEK_END), 0);
  EXPECT_EQ(vcfhost::TellFile(f), far);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

}  // namespace
