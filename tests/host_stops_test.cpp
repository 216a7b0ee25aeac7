// Stopping and resuming must not change the document: for every sample file
// and a few awkward cards (headers of every shape, more of them than the
// filter keeps records of, headers across its buffer's end, escapes and
// folds in values skipped many bytes at a time), the output calls with stops (kept
// point restored or not) are those of an uninterrupted read, and reading the embedded objects
// between reads does not disturb the rendering either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vcfhost.h"
#include "test_support.h"

namespace {

struct Input {
  const char *name;
  std::string text;
};

std::vector<Input> Inputs() {
  std::vector<Input> in;
  for (const char *f : {"examples/contacts.vcf", "examples/quoted-printable.vcf",
                        "examples/agent.vcf", "examples/photo.vcf"})
    in.push_back({f, SourceFile(f)});
  in.push_back({"summary only", "BEGIN:VCARD\r\nEND:VCARD\r\n"});
  in.push_back({"no END", "BEGIN:VCARD\nFN:A\nTEL:1\nTEL:2"});
  in.push_back({"qp cut short", "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:a=\n"});
  in.push_back({"cards without breaks between",
                "BEGIN:VCARD\nN:A;B\nEND:VCARD\nBEGIN:VCARD\nORG:X;Y\nEND:VCARD"});
  // Headers that the output pass takes from the index pass's records, and
  // those it must cut again: groups, an empty name, blanks and a fold in a
  // header, an extension TYPE word, and a header cut by the end of the input.
  in.push_back(
      {"headers of every kind",
       "BEGIN:VCARD\r\na.b.FN:A\r\nitem1.TEL;TYPE=HOME;VOICE:1\r\n:empty\r\n"
       "TEL ;WORK:2\r\nEMAIL;INTERNET\r\n :x@y\r\nTEL;X-CAR;TYPE=x-boat;PREF:3\r\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\nc\r\nEND:VCARD\r\nBEGIN:VCARD\r\nTEL;HOME"});
  // More properties than the table of header records holds, and headers that
  // straddle the end of the filter's 2048-byte input buffer.
  std::string many = "BEGIN:VCARD\r\n";
  for (int i = 0; i < 90; ++i) many += "TEL;CELL:" + std::to_string(i) + "\r\nX-A:b\r\n";
  in.push_back({"more headers than records", many + "END:VCARD\r\n"});
  std::string straddling = "BEGIN:VCARD\r\n";
  for (int pad = 2000; pad < 2060; pad += 7) {
    straddling += "NOTE:" + std::string(static_cast<std::size_t>(pad), 'n') +
                  "\r\nTEL;HOME;VOICE;PREF:5\r\nFN:F\r\n";
  }
  in.push_back({"headers across the buffer's end", straddling + "END:VCARD\r\n"});
  // Quoted-printable values skipped many bytes at a time: escapes at every
  // place of a block, soft line breaks, an escape that swallows a line break.
  std::string qp = "BEGIN:VCARD\r\n";
  for (int k = 0; k < 40; ++k) {
    const auto n = static_cast<std::size_t>(k);
    qp += "NOTE;ENCODING=QUOTED-PRINTABLE:" + std::string(n, 'x') + "=41=\r\n=42" +
          std::string(n % 17, 'y') + "=\r\n\r\n=A\r\n" + std::string(n, 'z') +
          "==41\r\nLABEL;QUOTED-PRINTABLE:" + std::string(n % 19, 'a') + "=0D=0A=\r\nb\r\n";
  }
  in.push_back({"quoted-printable escapes everywhere", qp + "END:VCARD\r\n"});
  // Folded values skipped in the buffer: blank lines after a fold, a line
  // break right after a fold's blanks (an ordinary character then), base64
  // lines of an object, line ends of every kind.
  std::string folds = "BEGIN:VCARD\r\n";
  for (int k = 0; k < 30; ++k) {
    const auto n = static_cast<std::size_t>(k);
    folds += "X-A:" + std::string(n, 'a') + "\r\n b\r\n \r\nc\r\n\r\n  d\r\n\t\r\n" +
             "PHOTO;ENCODING=BASE64;TYPE=GIF:\r\n  R0lG\r\n \r\n\r\n  ODlh" + std::string(n, 'x') +
             "\r\n\r\nFN:f\r\n \xff\r\nNOTE:n\r\n  \r\n\r\nTEL:1\n \n\nURL:u\r \r\r";
  }
  in.push_back({"folds in skipped values", folds + "END:VCARD\r\n"});
  return in;
}

TEST(StopAndResume, OutputCallsAreThoseOfAnUninterruptedRead) {
  for (const Input &in : Inputs()) {
    ASSERT_FALSE(in.text.empty()) << in.name;
    const vcfhost::DriveResult plain = DriveOf(in.text);
    ASSERT_TRUE(plain.ok) << in.name << ": " << plain.error;
    const std::string want = vcfhost::FormatTrace(plain.events, false);
    for (int every : {1, 2, 3}) {
      for (bool restore : {false, true}) {
        vcfhost::DriveOptions o;
        o.stopEvery = every;
        o.restore = restore;
        const vcfhost::DriveResult r = DriveOf(in.text, o);
        ASSERT_TRUE(r.ok) << in.name << ": " << r.error;
        EXPECT_EQ(vcfhost::FormatTrace(r.events, false), want)
            << in.name << " --stop-every " << every << (restore ? " --restore" : "");
        if (every == 1) {
          EXPECT_GT(r.reads, plain.reads) << in.name << ": no stop happened";
        }
      }
    }
  }
}

// A tiny GIF in base64, in lines of 4 characters, between two properties.
const char kPhotoCard[] =
    "BEGIN:VCARD\r\nFN:A\r\nPHOTO;ENCODING=BASE64;TYPE=GIF:\r\n"
    "  R0lG\r\n  ODlh\r\n  AQAB\r\n  AAAA\r\n  ACw=\r\n\r\n"
    "TEL:1\r\nEND:VCARD\r\n";

TEST(StopAndResume, ReadingObjectsBetweenReadsLeavesTheDocumentAlone) {
  const std::string want = TraceOf(kPhotoCard);
  for (int every : {0, 1}) {
    vcfhost::DriveOptions o;
    o.extractObjects = true;
    o.stopEvery = every;
    const vcfhost::DriveResult r = DriveOf(kPhotoCard, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(vcfhost::FormatTrace(r.events, false), want) << "--stop-every " << every;
    ASSERT_EQ(r.objects.size(), 1u);
    EXPECT_TRUE(r.objects[0].extracted);
    EXPECT_EQ(r.objects[0].bytes, std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x2c", 14));
  }
}

std::string Base64(const std::string &bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Objects of every size class and line length come out as they went in,
// read between the reads of a document that is stopped at every paragraph.
TEST(ObjectExtraction, YieldsTheDecodedBytesOfEveryObject) {
  std::uint32_t seed = 12345;
  auto bytes = [&](std::size_t n) {
    std::string b(n, '\0');
    for (char &c : b) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    return b;
  };
  const std::vector<std::string> objects = {bytes(1), bytes(1000), bytes(70000), bytes(200001)};
  std::string vcf = "BEGIN:VCARD\r\nFN:A\r\n";
  const std::size_t widths[] = {76, 75, 72, 64};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string text = Base64(objects[i]);
    vcf += "PHOTO;ENCODING=BASE64:\r\n";
    for (std::size_t at = 0; at < text.size(); at += widths[i])
      vcf += "  " + text.substr(at, widths[i]) + "\r\n";
    vcf += "\r\nTEL:" + std::to_string(i) + "\r\n";
  }
  vcf += "END:VCARD\r\n";
  vcfhost::DriveOptions o;
  o.extractObjects = true;
  o.stopEvery = 1;
  const vcfhost::DriveResult r = DriveOf(vcf, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.objects.size(), objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(r.objects[i].number, static_cast<int>(i) + 1);
    EXPECT_TRUE(r.objects[i].bytes == objects[i])
        << "object " << i + 1 << ": " << r.objects[i].bytes.size() << " bytes, want "
        << objects[i].size();
  }
  EXPECT_EQ(vcfhost::FormatTrace(r.events, false), TraceOf(vcf));
}

}  // namespace
