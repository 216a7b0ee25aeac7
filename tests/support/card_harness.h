// A small host for tests that call the filter's internal routines directly:
// an I/O object over the card text, a ProcBlock attached to it, and a
// recorder of every output call as a trace line ("OutChar 97",
// "OutTabStop [1,0,0,360]", ...), each tagged with the pass the block was in
// when the call was made.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "block/block.h"
#include "parse/parse.h"
#include "tests/support/fault_io.h"
#include "vcfilter.h"

namespace cardtest {

// ---- The recording host -----------------------------------------------------------

struct Call {
  std::string line;  // the trace line
  int pass;          // outputPass of the block at the call; -1 in VwStreamSection
};

class Harness {
 public:
  explicit Harness(std::string text) : io_(std::move(text)) {
    block_ = VwAllocProc();
    VwLocalUp(io_.object(), &input_, block_);
    Register();
    VwSetUser(reinterpret_cast<VwUser>(this), 0, block_);
  }
  ~Harness() {
    IoObject *io = nullptr;
    VwLocalDown(input_, &io);
    VwFreeProc(block_);
  }
  Harness(const Harness &) = delete;
  Harness &operator=(const Harness &) = delete;

  ProcBlock *b() { return reinterpret_cast<ProcBlock *>(block_); }
  VwProcBlock *block() { return block_; }
  InputBlock *in() { return b()->work.input; }
  // The file object, for a test that makes it misbehave.
  vcftest::FaultIo &io() { return io_; }

  // Prepares the block over the input without the card check, the input at
  // its first byte.
  void Prepare() { PrepareBlock(b(), reinterpret_cast<InputBlock *>(input_)); }

  std::int16_t Open() { return VwStreamOpen(input_, VW_FILE_TYPE_VCARD, 0, nullptr, block_); }

  // VwStreamSection, its calls recorded outside both passes.
  std::int16_t Section() {
    inSection_ = true;
    const std::int16_t result = VwStreamSection(nullptr, block_);
    inSection_ = false;
    return result;
  }

  // Opens the stream and, in the host's calling order, reads every card
  // until the end of the document.  Every `stopEvery`-th paragraph break is
  // answered with a stop, and the read is resumed with the next call.
  bool DriveAll(int stopEvery = 0, int maxReads = 10000) {
    stopEvery_ = stopEvery;
    if (Open() != 0) return false;
    for (int card = 0; card < 1000; ++card) {
      Section();
      VwStreamTell(nullptr, block_);
      const std::size_t breaksBefore = endBreaks_;
      while (endBreaks_ == breaksBefore) {
        if (--maxReads < 0) return false;
        VwStreamRead(nullptr, block_);
      }
      if (lastEndKind_ == VW_BREAK_DOCUMENT) return true;
    }
    return false;
  }

  // Stops every `n`-th paragraph break (0: never) from now on.
  void StopEvery(int n) { stopEvery_ = n; }

  const std::vector<Call> &calls() const { return calls_; }
  void Clear() { calls_.clear(); }

  // Every recorded line, or those made in one pass (0: index pass and
  // summary, 1: output pass).
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const Call &c : calls_) out.push_back(c.line);
    return out;
  }
  std::vector<std::string> Lines(int pass) const {
    std::vector<std::string> out;
    for (const Call &c : calls_) {
      if (c.pass == pass) out.push_back(c.line);
    }
    return out;
  }

  // The output pass cut into paragraphs, each ending with its
  // "OutBreak 1 0"; lines after the last paragraph break are dropped.
  std::vector<std::vector<std::string>> Paragraphs() const {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> current;
    for (const std::string &line : Lines(1)) {
      current.push_back(line);
      if (line == "OutBreak 1 0") {
        out.push_back(current);
        current.clear();
      }
    }
    return out;
  }

 private:
  static Harness *Of(VwUser u) { return reinterpret_cast<Harness *>(u); }
  void Add(std::string line) {
    calls_.push_back({std::move(line), inSection_ ? -1 : b()->save.outputPass});
  }
  static std::string Words(const std::int32_t *w, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(w[i]);
    return s + "]";
  }

  static std::int32_t VW_CALL Char(std::int32_t ch, VwUser u, VwUser) {
    Of(u)->Add("OutChar " + std::to_string(ch));
    return 0;
  }
  static std::int32_t VW_CALL Special(std::int32_t code, VwUser u, VwUser) {
    Of(u)->Add("OutSpecial " + std::to_string(code));
    return 0;
  }
  static std::int32_t VW_CALL Height(std::int32_t h, VwUser u, VwUser) {
    Of(u)->Add("OutCharHeight " + std::to_string(h));
    return 0;
  }
  static std::int32_t VW_CALL Tab(const VwTabStop *t, VwUser u, VwUser) {
    const std::int32_t w[4] = {t->kind, t->zero1, t->zero2, t->position};
    Of(u)->Add("OutTabStop " + Words(w, 4));
    return 0;
  }
  static std::int32_t VW_CALL Break(std::int32_t kind, std::int32_t zero, VwUser u, VwUser) {
    Harness *h = Of(u);
    h->Add("OutBreak " + std::to_string(kind) + " " + std::to_string(zero));
    if (kind == VW_BREAK_PARAGRAPH) {
      ++h->paragraphBreaks_;
      return h->stopEvery_ > 0 && h->paragraphBreaks_ % h->stopEvery_ == 0 ? 1 : 0;
    }
    if (kind == VW_BREAK_DOCUMENT || kind == VW_BREAK_CARD) {
      ++h->endBreaks_;
      h->lastEndKind_ = kind;
    }
    return 0;
  }
  static std::int32_t VW_CALL SectionStart(std::int32_t a, std::int32_t c, std::int32_t d, VwUser u,
                                           VwUser) {
    Of(u)->Add("OutSectionStart " + std::to_string(a) + " " + std::to_string(c) + " " +
               std::to_string(d));
    return 0;
  }
  static std::int32_t VW_CALL StyleBegin(std::int32_t marker, std::int32_t id,
                                         const VwStyleRecord *r, VwUser u, VwUser) {
    const std::int32_t w[7] = {r->size,         r->styleId,      r->kind,   r->fixed0,
                               r->fixedMinus1a, r->fixedMinus1b, r->fixed0b};
    Of(u)->Add("OutStyleBegin " + std::to_string(marker) + " " + std::to_string(id) + " " +
               Words(w, 7));
    return 0;
  }
  static std::int32_t VW_CALL StyleEnd(std::int32_t marker, std::int32_t id, VwUser u, VwUser) {
    Of(u)->Add("OutStyleEnd " + std::to_string(marker) + " " + std::to_string(id));
    return 0;
  }
  static std::int32_t VW_CALL StringById(std::int32_t id, VwUser u, VwUser) {
    Of(u)->Add("OutStringById " + std::to_string(id));
    return 0;
  }
  static std::int32_t VW_CALL Command(std::int32_t code, std::int32_t a, std::int32_t c,
                                      std::int32_t d, VwUser u, VwUser) {
    Of(u)->Add("OutCommand " + std::to_string(code) + " " + std::to_string(a) + " " +
               std::to_string(c) + " " + std::to_string(d));
    return 0;
  }

  void Register() {
    auto set = [this](int slot, auto fn) {
      VwSetSoRtn(slot, reinterpret_cast<VwRoutine>(fn), block_);
    };
    set(VW_SO_CHAR, &Char);
    set(VW_SO_SPECIAL, &Special);
    set(VW_SO_CHARHEIGHT, &Height);
    set(VW_SO_TABSTOP, &Tab);
    set(VW_SO_BREAK, &Break);
    set(VW_SO_SECTIONSTART, &SectionStart);
    set(VW_SO_STYLEBEGIN, &StyleBegin);
    set(VW_SO_STYLEEND, &StyleEnd);
    set(VW_SO_STRINGBYID, &StringById);
    set(VW_SO_COMMAND, &Command);
  }

  vcftest::FaultIo io_;
  VwInputBlock *input_ = nullptr;
  VwProcBlock *block_ = nullptr;
  std::vector<Call> calls_;
  bool inSection_ = false;
  int stopEvery_ = 0;
  int paragraphBreaks_ = 0;
  std::size_t endBreaks_ = 0;
  int lastEndKind_ = 0;
};

// ---- Building expected lines ----------------------------------------------------

// "OutChar n" for every byte of a text, unsigned.
inline std::vector<std::string> Chars(const std::string &text) {
  std::vector<std::string> out;
  for (unsigned char c : text) out.push_back("OutChar " + std::to_string(c));
  return out;
}

// The text that lines carry: characters as bytes, line ends as "\n", tabs
// as "\t", separators as "|"; every other call is left out.
inline std::string TextOf(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) {
    if (l.rfind("OutChar ", 0) == 0) out += static_cast<char>(std::stoi(l.substr(8)));
    if (l == "OutSpecial 5") out += '\n';
    if (l == "OutSpecial 1") out += '\t';
    if (l == "OutSpecial 6") out += '|';
  }
  return out;
}

// Joins pieces of expected lines: plain lines and runs of characters.
struct Seq {
  std::vector<std::string> lines;
  Seq &L(const std::string &line) {
    lines.push_back(line);
    return *this;
  }
  Seq &T(const std::string &text) {
    for (auto &l : Chars(text)) lines.push_back(l);
    return *this;
  }
  Seq &Style(int id) { return L("OutCommand 28 0 " + std::to_string(id) + " 0"); }
  Seq &Label(int id) { return L("OutStringById " + std::to_string(id)); }
  Seq &Tab() { return L("OutSpecial 1"); }
  Seq &Tabs() { return Tab().Tab(); }
  Seq &End() { return L("OutSpecial 5"); }
  Seq &Sep() { return L("OutSpecial 6"); }
  Seq &Break() { return L("OutBreak 1 0"); }
  operator std::vector<std::string>() const { return lines; }
};

// Style identifiers as the style sheet hands them out.
enum : int {
  kSLabel = 0,
  kSValue = 1,
  kSComponentLabel = 2,
  kSHeading1 = 3,
  kSHeading2 = 4,
  kSHeading3 = 5,
  kSHeading4 = 6,
  kSStructured = 7,
  kSProperty = 8,
};

// A card around the given property lines, with CR LF line ends.
inline std::string Card(const std::vector<std::string> &lines) {
  std::string s = "BEGIN:VCARD\r\n";
  for (const auto &l : lines) s += l + "\r\n";
  return s + "END:VCARD\r\n";
}

}  // namespace cardtest
