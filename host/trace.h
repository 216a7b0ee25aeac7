// The trace: one line per call of a drive.  Output calls give the routine's
// name and its own arguments as signed decimals, a record as its words in
// brackets; host calls into the filter begin with "> ".
#pragma once

#include <array>
#include <cstring>

#include "host/output.h"
#include "host/vcfhost.h"

namespace vcfhost {

// The trace line of each OutChar of a byte, "OutChar 0\n" to
// "OutChar 255\n": most of a trace is these, so each is one copy.
struct CharLine {
  char text[16];
  std::uint8_t size;
};

constexpr std::array<CharLine, 256> MakeCharLines() {
  std::array<CharLine, 256> lines{};
  for (int c = 0; c < 256; ++c) {
    CharLine &line = lines[static_cast<std::size_t>(c)];
    std::size_t n = 0;
    for (char k : std::string_view("OutChar ")) line.text[n++] = k;
    if (c >= 100) line.text[n++] = static_cast<char>('0' + c / 100);
    if (c >= 10) line.text[n++] = static_cast<char>('0' + c / 10 % 10);
    line.text[n++] = static_cast<char>('0' + c % 10);
    line.text[n++] = '\n';
    line.size = static_cast<std::uint8_t>(n);
  }
  return lines;
}

inline constexpr std::array<CharLine, 256> kCharLines = MakeCharLines();

class TraceSink : public OutputSink {
 public:
  TraceSink(Output *out, bool withHostCalls) : out_(*out), withHostCalls_(withHostCalls) {}
  void Char(std::int32_t ch) override {
    if (ch < 0 || ch > 255 || !out_.Fits(sizeof(CharLine::text))) {
      CharCalling(ch);
      return;
    }
    const CharLine &line = kCharLines[static_cast<std::size_t>(ch)];
    std::memcpy(out_.Room(sizeof line.text), line.text, sizeof line.text);
    out_.Commit(line.size);
  }
  void Special(std::int32_t code) override { Line("OutSpecial", code); }
  void CharHeight(std::int32_t h) override { Line("OutCharHeight", h); }
  void TabStop(const VwTabStop &t) override {
    Name("OutTabStop");
    Record(t);
    out_.Put('\n');
  }
  void Break(std::int32_t kind, std::int32_t zero) override { Line("OutBreak", kind, zero); }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Line("OutSectionStart", a, b, c);
  }
  void ReportFailure(std::int32_t zero) override { Line("ReportFailure", zero); }
  void EmbeddedObject(const VwEmbeddedObject &o) override {
    Name("OutEmbeddedObject");
    Record(o);
    out_.Put('\n');
  }
  void StyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord &s) override {
    Name("OutStyleBegin");
    Arg(marker);
    Arg(id);
    Record(s);
    out_.Put('\n');
  }
  void StyleEnd(std::int32_t marker, std::int32_t id) override { Line("OutStyleEnd", marker, id); }
  // Its only argument is where the host stores the object context.
  void GetObjectContext() override { Line("GetObjectContext"); }
  void StringById(std::int32_t id) override { Line("OutStringById", id); }
  void Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) override {
    Line("OutCommand", code, a, b, c);
  }
  void HostCall(const char *name, bool hasResult, int result) override {
    if (!withHostCalls_) return;
    out_.Put("> ");
    out_.Put(name);
    if (hasResult) Arg(result);
    out_.Put('\n');
  }

 private:
  void Name(std::string_view name) { out_.Put(name); }
  // A byte's value is most arguments: " 0" to " 255" are each one copy,
  // out of the line of "OutChar N".
  void Arg(std::int32_t v) {
    if (v < 0 || v > 255 || !out_.Fits(sizeof(CharLine::text))) {
      ArgCalling(v);
      return;
    }
    const CharLine &line = kCharLines[static_cast<std::size_t>(v)];
    constexpr std::size_t kName = std::string_view("OutChar").size();
    std::memcpy(out_.Room(sizeof line.text), line.text + kName, sizeof line.text - kName);
    out_.Commit(line.size - kName - 1u);
  }
  // The ways that may call: a value past a byte's, or a full buffer.
  [[gnu::noinline]] void ArgCalling(std::int32_t v) {
    out_.Put(' ');
    out_.PutInt(v);
  }
  [[gnu::noinline]] void CharCalling(std::int32_t ch) { Line("OutChar", ch); }
  template <typename... Args>
  void Line(std::string_view name, Args... args) {
    Name(name);
    (Arg(args), ...);
    out_.Put('\n');
  }
  template <typename T>
  void Record(const T &record) {
    static_assert(sizeof(T) % sizeof(std::int32_t) == 0);
    std::int32_t words[sizeof(T) / sizeof(std::int32_t)];
    std::memcpy(words, &record, sizeof words);
    out_.Put(" [");
    for (std::size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
      if (i != 0) out_.Put(',');
      out_.PutInt(words[i]);
    }
    out_.Put(']');
  }
  Output &out_;
  bool withHostCalls_;
};

// Hands every output and host call on to another sink (object bytes and
// save points are not calls: they stay with the drive's side sink).
class ForwardSink : public OutputSink {
 public:
  explicit ForwardSink(OutputSink *next) : next_(*next) {}
  void Char(std::int32_t ch) override { next_.Char(ch); }
  void Special(std::int32_t c) override { next_.Special(c); }
  void CharHeight(std::int32_t h) override { next_.CharHeight(h); }
  void TabStop(const VwTabStop &t) override { next_.TabStop(t); }
  void Break(std::int32_t k, std::int32_t z) override { next_.Break(k, z); }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    next_.SectionStart(a, b, c);
  }
  void ReportFailure(std::int32_t z) override { next_.ReportFailure(z); }
  void EmbeddedObject(const VwEmbeddedObject &o) override { next_.EmbeddedObject(o); }
  void StyleBegin(std::int32_t m, std::int32_t id, const VwStyleRecord &s) override {
    next_.StyleBegin(m, id, s);
  }
  void StyleEnd(std::int32_t m, std::int32_t id) override { next_.StyleEnd(m, id); }
  void GetObjectContext() override { next_.GetObjectContext(); }
  void StringById(std::int32_t id) override { next_.StringById(id); }
  void Command(std::int32_t c, std::int32_t a, std::int32_t b, std::int32_t d) override {
    next_.Command(c, a, b, d);
  }
  void HostCall(const char *name, bool hasResult, int result) override {
    next_.HostCall(name, hasResult, result);
  }
  int AnswerParagraphBreak(int count) override { return next_.AnswerParagraphBreak(count); }

 private:
  OutputSink &next_;
};

}  // namespace vcfhost
