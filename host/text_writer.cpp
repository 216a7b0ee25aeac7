// The text writer: a document as plain text for a terminal.  Per card: the
// summary block (the name underlined), a blank line, then every property as
// its label line with the value in a value column; one blank line between
// cards.  Each paragraph is written as soon as it is complete; a line
// longer than the width wraps, its further lines under its value.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "host/charset.h"
#include "host/dates.h"
#include "host/find_mark.h"
#include "host/wrap.h"
#include "host/writers.h"

namespace vcfhost {
namespace {

constexpr int kIndentColumn = 4;  // component labels and notes
constexpr int kValueColumn = 24;  // values

int Width(std::string_view s) { return TextColumns(s); }

// How many of the eight bytes of `w`, from the first on, are printable
// ASCII (IsPlainAsciiBytes: the first byte it marks is marked exactly).
std::size_t PlainAsciiBytes(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = kOnes * 0x80;
  const std::uint64_t marks = (w | ((w - kOnes * 0x20) & ~w) | (w + kOnes)) & kHigh;
  return marks == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// A two-byte letter from U+00A0 on at `i` (no C1 control) is counted and
// passed; false for any other bytes.
bool PlainLetter(std::string_view s, std::size_t &i, int *columns) {
  if (i + 1 == s.size()) return false;
  const auto c = static_cast<unsigned char>(s[i]), d = static_cast<unsigned char>(s[i + 1]);
  if (!IsPlainTwoByte(c, d)) return false;
  *columns += CharColumns(static_cast<char32_t>((c & 0x1F) << 6 | (d & 0x3F)));
  i += 2;
  return true;
}

// A type of this file's own: the search made for it is local to the file,
// and the compiler shapes it for the callers here (made for PairFinds<' '>
// itself, the writer took 0.25 % more instructions).
struct BlankPairs : PairFinds<' '> {};

// Where the first two blanks in a row of `s` from `from` on stand (npos:
// nowhere): lines are short and have single blanks between their words,
// which a search for the first blank stops at each.
[[gnu::always_inline]] inline std::size_t FindTwoBlanks(std::string_view s, std::size_t from) {
  const char *const end = s.data() + s.size();
  const char *const at = FindFirst<BlankPairs>(s.data() + from, end);
  return at == end ? std::string_view::npos : static_cast<std::size_t>(at - s.data());
}

// Blanks to put as one block of a known size, of which the first so many
// are kept: most padding is shorter.
constexpr char kBlanks[] = "                                ";
constexpr std::size_t kBlankBlock = sizeof kBlanks - 1;

// The largest buffer a line took since it was last asked (TakeLargestTextLine),
// by the writers of this thread: a batch renders several files at once.
thread_local std::size_t largestLine = 0;

// The line being laid out: bytes whose appends are inline, since a line is
// put together from many short pieces.  It keeps its buffer from line to
// line; the buffer grows with the longest line, which a long value's
// pieces bound (long runs of blanks are held as counts, never its bytes).
class LineText {
 public:
  LineText()
      : data_(new char[kFirstCapacity]), end_(data_.get()), limit_(data_.get() + kFirstCapacity) {}
  char *data() { return data_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
  bool empty() const { return end_ == data_.get(); }
  char back() const { return end_[-1]; }
  char &operator[](std::size_t i) { return data_[i]; }
  operator std::string_view() const { return {data_.get(), size()}; }
  void clear() { end_ = data_.get(); }
  void pop_back() { --end_; }
  void Shorten(std::size_t n) { end_ = data_.get() + n; }
  void append(std::string_view s) {
    std::memcpy(Room(s.size()), s.data(), s.size());
    end_ += s.size();
  }
  void append(std::size_t n, char c) {
    std::memset(Room(n), c, n);
    end_ += n;
  }
  // The padding up to a column.
  void AppendBlanks(std::size_t n) {
    if (n > kBlankBlock) {
      append(n, ' ');
      return;
    }
    std::memcpy(Room(kBlankBlock), kBlanks, kBlankBlock);
    end_ += n;
  }
  // Appends `s` when it is printable ASCII, copied as it is checked
  // (CopyPlainAscii); false, and nothing appended, for any other.
  bool AppendPlainAscii(std::string_view s) {
    if (!CopyPlainAscii<true>(s, Room(s.size()))) return false;
    end_ += s.size();
    return true;
  }
  // Where `n` more bytes go, written in place, and then how many were.
  char *Room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - end_) < n) Grow(n);
    return end_;
  }
  void Added(std::size_t n) { end_ += n; }
  // Drops the first `n` bytes (those written out).
  void EraseFront(std::size_t n) {
    std::memmove(data_.get(), data_.get() + n, size() - n);
    end_ -= n;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 256;
  void Grow(std::size_t n) {
    const std::size_t size = this->size(),
                      capacity =
                          std::max(static_cast<std::size_t>(limit_ - data_.get()) * 2, size + n);
    std::unique_ptr<char[]> data(new char[capacity]);
    largestLine = std::max(largestLine, capacity);
    std::memcpy(data.get(), data_.get(), size);
    data_ = std::move(data);
    end_ = data_.get() + size;
    limit_ = data_.get() + capacity;
  }
  std::unique_ptr<char[]> data_;
  char *end_, *limit_;  // of the bytes held, and of the buffer
};

void RightTrim(LineText *s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

// Where the blanks from `at` on end, eight a look: a label line's run of
// them is long.
std::size_t BlanksEnd(std::string_view s, std::size_t at) {
  while (s.size() - at >= 8) {
    const std::uint64_t x = FirstByteLowWord(s.data() + at) ^ 0x2020202020202020u;
    if (x != 0) return at + static_cast<std::size_t>(std::countr_zero(x)) / 8;
    at += 8;
  }
  while (at < s.size() && s[at] == ' ') ++at;
  return at;
}

// Closes up the runs of blanks of `s` from `first` on, where one begins:
// each to one blank, or to none after a blank (`*lastBlank`: the byte kept
// before it is one, or none is).  The bytes up to the next two blanks in a
// row stay as they are, moved as one.
[[gnu::always_inline]] inline void CloseUpBlanks(LineText *s, std::size_t first, bool *lastBlank) {
  const std::string_view text = *s;
  char *const d = s->data();
  std::size_t w = first;
  for (std::size_t r = first; r < text.size();) {
    r = BlanksEnd(text, r);
    if (!*lastBlank) d[w++] = ' ';
    *lastBlank = true;
    const std::size_t next = std::min(FindTwoBlanks(text, r), text.size());
    std::memmove(d + w, d + r, next - r);
    w += next - r;
    if (next > r) *lastBlank = d[w - 1] == ' ';
    r = next;
  }
  s->Shorten(w);
}

// Runs of blanks close up to one; none at the end.  The bytes before the
// first two blanks in a row (or a blank at the start) stay as they are.
void CollapseBlanks(LineText *s) {
  const std::string_view text = *s;
  const std::size_t first = text.empty() || text[0] == ' ' ? 0 : FindTwoBlanks(text, 0);
  if (first != std::string::npos) {
    bool lastBlank = first == 0;  // nothing before it, or a letter
    CloseUpBlanks(s, first, &lastBlank);
  }
  RightTrim(s);
}

// The columns of plain UTF-8 (IsPlainUtf8), or -1 for any other bytes:
// the check and the count in one pass.  Each word read says how many of its
// bytes are printable ASCII before the first that is not, which must then
// begin a plain two-byte letter.
int PlainUtf8Columns(std::string_view s) {
  int columns = 0;
  std::size_t i = 0;
  while (s.size() - i >= 8) {
    const std::size_t plain = PlainAsciiBytes(FirstByteLowWord(s.data() + i));
    columns += static_cast<int>(plain);
    i += plain;
    if (plain == 8) continue;
    if (!PlainLetter(s, i, &columns)) return -1;
  }
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      ++columns;
    } else if (!PlainLetter(s, i, &columns)) {
      return -1;
    }
  }
  return columns;
}

// What the note of an object that is not extracted calls it, by the
// property it is the value of.
const char *ObjectKind(std::int32_t label) {
  static constexpr struct {
    std::int32_t label;
    const char *kind;
  } kKinds[] = {{79402, "photo"}, {79396, "logo"}, {79405, "sound"}, {79395, "public key"}};
  for (const auto &k : kKinds)
    if (k.label == label) return k.kind;
  return nullptr;
}

// The lines of a paragraph, taken one at a time as its runs up to each
// line end: no table of them is built.  The empty line after a final line
// end shows nothing and is none.  Lines are rendered as they are walked
// (Pass, with where rendering stopped).
class Lines {
 public:
  explicit Lines(const Paragraph &p) : at_(p.begin()), end_(p.end()) {}
  bool More() const { return at_ != end_; }
  const Run *At() const { return at_; }  // where the next line begins
  const Run *End() const { return end_; }
  bool NextEmpty() const { return at_->kind == RunKind::LineEnd; }
  // Passes the line that ends at `stop`: its line end, or the paragraph's.
  void Pass(const Run *stop) { at_ = stop == end_ ? stop : stop + 1; }

 private:
  const Run *at_, *end_;
};

// Whether the line at `r` begins with its value (an object, or the two
// tabs up to the value column): the runs past them.  Null for any other.
const Run *ValueBegins(const Run *r, const Run *end) {
  if (r != end && r->kind == RunKind::Object) return r;
  if (r != end && r->kind == RunKind::Tab && r + 1 != end && r[1].kind == RunKind::Tab)
    return r + 2;
  return nullptr;
}

class TextWriter : public PageWriter {
 public:
  TextWriter(Output *out, const TextOptions &options)
      : out_(*out),
        options_(options),
        wholeLimit_(options.width > 0 && static_cast<std::size_t>(options.width) < Output::kCapacity
                        ? static_cast<std::size_t>(options.width)
                        : Output::kCapacity - 1) {}

  void Styles(const StyleSheet &sheet) override {
    sheet_ = &sheet;
    titleStyle_.known = false;
  }

  void Write(const Paragraph &p) override {
    context_ = CardOf(p.context);
    openEnd_ = p.openEnd;
    blanksAfter_ = p.blanksAfter;
    if (p.kind == ParagraphKind::Summary)
      Summary(Lines(p), p.openStart);
    else if (p.continued)
      Continue(Lines(p), p.context, p.openStart);
    else
      Property(Lines(p), LineLabel(Line{p.begin(), p.end()}), p.context);
  }

  void EndCard() override {
    written_ = Written::Nothing;
    heldBlanks_ = 0;
  }

  void WriteObject(const ObjectInfo &o, ObjectBytes *, Output &out) override {
    out.Put("[object ");
    out.PutInt(o.number);
    if (!o.extracted) {
      out.Put(": not extracted]");
      return;
    }
    out.Put(": ");
    out.Put(o.type.description);
    out.Put(", ");
    out.PutInt(o.size);
    out.Put(o.size == 1 ? " byte" : " bytes");
    if (!o.file.empty()) {
      out.Put(", written to ");
      out.Put(o.file);
    }
    out.Put(']');
  }

 private:
  // A paragraph of the summary block: its lines as they come, blanks
  // collapsed, empty lines dropped; the name (the largest heading)
  // underlined.  A long line comes in pieces: it is written as far as its
  // wrapping is certain, the rest kept for the next piece.
  void Summary(Lines lines, bool openStart) {
    for (bool first = true; lines.More(); first = false) {
      if ((!first || !openStart) && PutPlainSummaryLine(lines)) continue;
      if (!first || !openStart) StartSummaryLine(lines.At(), lines.End());
      const std::size_t from = line_.size();
      const int col = col_;
      marked_ = false;
      blanksClose_ = true;
      lines.Pass(Render(lines.At(), lines.End(), context_));
      blanksClose_ = false;
      const bool open = !lines.More() && openEnd_;
      valueStart_ = 0;
      const std::size_t rendered = line_.size();
      CollapseBlanksFrom(from, open);
      titleWidth_ += ColumnsFrom(from, col, rendered);
      if (open) {
        if (!line_.empty() || lineOpen_) EndValueLine(true, false);
        continue;
      }
      if (!lineOpen_) {
        if (line_.empty()) continue;
        Emit(false);
      } else {
        EndValueLine(false, false);
      }
      if (title_) Underline();
    }
  }

  // The name is underlined, as wide as it is or as the lines it wraps into.
  void Underline() {
    int wide = titleWidth_;
    if (options_.width > 0 && wide > options_.width) wide = options_.width;
    Begin(false);
    out_.PutRepeated('=', static_cast<std::size_t>(wide));
    out_.Put('\n');
  }

  // A summary line of one text, printable ASCII with no blanks to close up
  // and no longer than PutWhole takes, after other lines of the card's
  // summary: written straight into the output.  False, with nothing
  // written, for any other.
  bool PutPlainSummaryLine(Lines &lines) {
    const Run *const r = lines.At();
    if (r->kind != RunKind::Text || written_ == Written::Nothing || lineOpen_ || heldBlanks_ != 0)
      return false;
    std::string_view text = r->text;
    const Run *stop = r + 1;
    const Run *const types = stop != lines.End() && stop->kind == RunKind::Types ? stop : nullptr;
    if (types != nullptr) {
      // (the blanks before the list close up to the one it has)
      text = text.substr(0, text.find_last_not_of(' ') + 1);
      if ((stop = TypesEnd(types, lines.End())) == nullptr) return false;
    }
    if (stop != lines.End() && stop->kind != RunKind::LineEnd) return false;
    if (openEnd_ && (stop == lines.End() || stop + 1 == lines.End())) return false;  // goes on
    if (!ClosedUp(text) || text.size() > wholeLimit_) return false;
    if (types == nullptr) {
      char *const to = out_.Room(text.size() + 1);
      if (!CopyPlainAscii<true>(text, to)) return false;
      to[text.size()] = '\n';
      out_.Commit(text.size() + 1);
      titleWidth_ = static_cast<int>(text.size());
    } else {
      line_.clear();
      if (!line_.AppendPlainAscii(text) || !AppendPlainTypes(*types, text.size()) || !PutWhole())
        return false;
      titleWidth_ = static_cast<int>(line_.size());
    }
    lines.Pass(stop);
    title_ = IsTitle(r->style);
    if (title_) Underline();
    return true;
  }

  // Text with no blanks to close up: something, no blank at either end and
  // no two in a row.
  static bool ClosedUp(std::string_view text) {
    return !text.empty() && text[0] != ' ' && text.back() != ' ' &&
           FindTwoBlanks(text, 0) == std::string_view::npos;
  }

  // Where a line ends whose runs from `r` are a type list and at most an
  // empty text (its line end, or `end`); null for any other.
  static const Run *TypesEnd(const Run *r, const Run *end) {
    if (r == end || r->kind != RunKind::Types) return nullptr;
    ++r;
    if (r != end && r->kind == RunKind::Text && r->text.empty()) ++r;
    return r == end || r->kind == RunKind::LineEnd ? r : nullptr;
  }

  // " (Work, Voice)" after line_, as Types puts it after a text that ends
  // in no blank, when its words are printable ASCII with no blanks to
  // close up (the line from `from` on); false for any other (line_ then
  // of no use).
  bool AppendPlainTypes(const Run &types, std::size_t from) {
    std::size_t size = 3;  // (room taken once: the list's bytes counted first)
    for (const Word &word : types) {
      size += 2;
      for (const Run &part : word) size += part.text.size();
    }
    char *const start = line_.Room(size);
    char *to = start;
    *to++ = ' ';
    *to++ = '(';
    for (const Word &word : types) {
      if (&word != types.begin()) {
        *to++ = ',';
        *to++ = ' ';
      }
      for (const Run &part : word) {
        if (!CopyPlainAscii<true>(part.text, to)) return false;
        to += part.text.size();
      }
    }
    *to++ = ')';
    line_.Added(static_cast<std::size_t>(to - start));
    return FindTwoBlanks(line_, from) == std::string_view::npos;
  }

  void StartSummaryLine(const Run *r, const Run *end) {
    line_.clear();
    col_ = 0;
    valueStart_ = 0;
    indent_ = 0;
    titleWidth_ = 0;
    lastBlank_ = true;
    int style = -1;
    for (; r != end && r->kind != RunKind::LineEnd; ++r)
      if (r->kind == RunKind::Text || r->kind == RunKind::Label || r->kind == RunKind::Types) {
        style = r->style;
        break;
      }
    title_ = IsTitle(style);
  }

  // Whether text of `style` is the name: of the largest height there is.
  // Every summary line asks, most of them of the style the one before had.
  bool IsTitle(int style) {
    if (style == titleStyle_.style && titleStyle_.known) return titleStyle_.title;
    const StyleDef *s = sheet_ != nullptr ? sheet_->Find(style) : nullptr;
    const bool title =
        s != nullptr && sheet_->largestHeight > 0 && s->charHeight == sheet_->largestHeight;
    titleStyle_ = {style, title, true};
    return title;
  }

  // Closes up the runs of blanks of line_ from `from` on, one at its start
  // or after a blank before it going too; at the line's end (not `open`)
  // its last blank goes.
  void CollapseBlanksFrom(std::size_t from, bool open) {
    if (from < line_.size()) {
      // The bytes before the first blank to close up stay as they are.
      const std::string_view text = line_;
      const std::size_t first = lastBlank_ && text[from] == ' ' ? from : FindTwoBlanks(text, from);
      if (first == std::string::npos) {
        lastBlank_ = text.back() == ' ';  // most lines have none
      } else {
        if (first > from) lastBlank_ = false;  // a letter comes before it
        CloseUpBlanks(&line_, first, &lastBlank_);
      }
    }
    if (!open && !line_.empty() && line_.back() == ' ') {
      if (line_.size() - 1 < from) --titleWidth_;  // counted with the piece before
      line_.pop_back();
    }
  }

  // A property paragraph: the label line, then the value lines.  A value
  // whose first line follows a label line short enough is put beside the
  // label.
  void Property(Lines lines, std::int32_t label, const ValueContext &values) {
    while (lines.More() && lines.NextEmpty()) lines.Pass(lines.At());  // line ends left over
    if (!lines.More()) return;
    label_ = label;
    line_.clear();
    col_ = 0;
    marked_ = false;
    if (!PutPlainLabel(lines)) {
      blanksClose_ = true;
      lines.Pass(Render(lines.At(), lines.End(), context_));
      blanksClose_ = false;
      // The label line: the label and its type or parameter list, the
      // filter's run of blanks between them closed up to one.  Wrapped, it
      // goes on under the label's first letter after the indent.
      const std::size_t rendered = line_.size();
      CollapseBlanks(&line_);
      col_ = ColumnsFrom(0, 0, rendered);
    }
    valueStart_ = 0;
    indent_ = kIndentColumn;
    dates_ = dateValues_ = IsDateLabel(label);
    if (!lines.More()) {
      EndValueLine(true);
      dates_ = false;
      return;
    }
    if (const Run *value = ValueBegins(lines.At(), lines.End());
        value != nullptr && col_ < kValueColumn - 1) {
      if (PutPlainValueBeside(lines, value, values)) {
        ValueLines(lines, values);
        return;
      }
      PadTo(kValueColumn);
      MarkValue();
      lines.Pass(Render(value, lines.End(), values));
      EndValueLine(!lines.More());
    } else {
      EndValueLine(false);
      ValueLine(lines, values);
    }
    ValueLines(lines, values);
  }

  // The columns of line_ from `from` on, after blanks were closed up in
  // it: those it took as it was rendered (`rendered` bytes, from column
  // `col` to col_) less one for each byte taken away, every one a blank.
  // The bytes of an object's mark are left out of col_ but counted in the
  // width of a line, so a line that has one is counted again.
  int ColumnsFrom(std::size_t from, int col, std::size_t rendered) const {
    const std::size_t kept = line_.size() > from ? line_.size() - from : 0;
    if (marked_) return Width(std::string_view(line_).substr(from, kept));
    return col_ - col - static_cast<int>(rendered - from - kept);
  }

  // The rest of a long paragraph: value lines, the first going on with the
  // line left open.
  void Continue(Lines lines, const ValueContext &values, bool openStart) {
    dates_ = dateValues_;
    if (openStart) {
      if (lines.More()) lines.Pass(Render(lines.At(), lines.End(), values));
      EndValueLine(!lines.More());
    }
    ValueLines(lines, values);
  }

  void ValueLines(Lines &lines, const ValueContext &values) {
    while (lines.More()) ValueLine(lines, values);
    dates_ = false;
  }

  // A line that shows a value (ShowsValue) is rendered from its start as
  // soon as a run of it shows one: most lines do by their first runs, and
  // their end is then found as they are rendered, not before.
  void ValueLine(Lines &lines, const ValueContext &values) {
    if (PutPlainValueLine(lines, values)) return;
    const Run *const start = lines.At();
    bool labels = false;
    const Run *stop = start;
    for (; stop != lines.End() && stop->kind != RunKind::LineEnd; ++stop) {
      const RunShows shows = ShownBy(*stop);
      if (shows == RunShows::Value) break;
      labels |= shows == RunShows::Label;
    }
    const bool shown = stop != lines.End() && stop->kind != RunKind::LineEnd;
    if (!shown) {
      lines.Pass(stop);
      if (labels && !(!lines.More() && openEnd_ && blanksAfter_ > 0)) return;
    }
    line_.clear();
    col_ = 0;
    valueStart_ = 0;
    indent_ = kIndentColumn;
    if (shown)
      lines.Pass(Render(start, lines.End(), values));
    else
      Render(start, stop, values);
    EndValueLine(!lines.More());
  }

  // The commonest value lines, a value at the value column (two tabs and
  // a text) and a part of a name or an address (a tab, its label, a tab and
  // a text), each text printable ASCII that begins with what it shows and
  // the line no longer than PutWhole takes: laid out as Render lays them
  // out, but straight into the output, in one step.  False, with nothing
  // written, for any other line (the general path then takes it).
  [[gnu::always_inline]] bool PutPlainValueLine(Lines &lines, const ValueContext &values) {
    const Run *const r = lines.At();
    if (lines.End() - r < 4 || r->kind != RunKind::Tab || dates_ || heldBlanks_ != 0 || lineOpen_ ||
        written_ != Written::Properties)
      return false;
    const Run *text = r + 2;
    std::string_view label;
    std::size_t column = kValueColumn;
    if (r[1].kind == RunKind::Label) {
      if (lines.End() - r < 5 || r[2].kind != RunKind::Tab) return false;
      label = r[1].text;
      ++text;
      // The second tab: to the value column, or past it to the next of
      // every eight.
      const std::size_t at = kIndentColumn + label.size();
      column = at < kValueColumn ? kValueColumn : (at / 8 + 1) * 8;
    } else if (r[1].kind != RunKind::Tab) {
      return false;
    }
    const std::string_view value = text->text;
    if (text->kind != RunKind::Text || text[1].kind != RunKind::LineEnd || value.empty() ||
        value[0] == ' ' || (text + 2 == lines.End() && openEnd_))
      return false;
    const std::size_t size = column + value.size();
    if (size > wholeLimit_) return false;
    char *const to = out_.Room(size + kBlankBlock);
    if (column <= kBlankBlock)
      std::memcpy(to, kBlanks, kBlankBlock);
    else
      std::memset(to, ' ', column);
    if (!CopyPlainAscii<true>(label, to + kIndentColumn) ||
        !CopyShownAsItIs(value, values, to + column))
      return false;
    CommitPlainLine(to, size);
    lines.Pass(text + 1);
    return true;
  }

  // A label line of the label alone, printable ASCII with no blanks to
  // close up (none at its ends, no two in a row): its text as it is.
  // False, with line_ as it was, for any other.
  bool PutPlainLabel(Lines &lines) {
    const Run *const r = lines.At();
    if (lines.End() - r < 2 || r->kind != RunKind::Label || !ClosedUp(r->text)) return false;
    const Run *stop = r + 1;
    if (stop->kind != RunKind::LineEnd) {
      // A type list, after blanks that close up to the one it has.
      const Run *types = stop;
      if (types->kind == RunKind::Text && BlanksEnd(types->text, 0) == types->text.size()) ++types;
      if ((stop = TypesEnd(types, lines.End())) == nullptr || stop == lines.End()) return false;
      if (!line_.AppendPlainAscii(r->text) || !AppendPlainTypes(*types, r->text.size())) {
        line_.clear();
        return false;
      }
    } else if (!line_.AppendPlainAscii(r->text)) {
      return false;
    }
    col_ = static_cast<int>(line_.size());
    lines.Pass(stop);
    return true;
  }

  // The first value line beside its label line (line_), when it is a text
  // as PutPlainValueLine takes it: the two written straight into the
  // output as one line.  False, with nothing written, for any other.
  bool PutPlainValueBeside(Lines &lines, const Run *value, const ValueContext &values) {
    if (lines.End() - value < 2 || value->kind != RunKind::Text ||
        value[1].kind != RunKind::LineEnd || dates_ || heldBlanks_ != 0 || lineOpen_ ||
        written_ != Written::Properties || (value + 2 == lines.End() && openEnd_))
      return false;
    const std::string_view text = value->text;
    if (text.empty() || text[0] == ' ') return false;
    const std::size_t head = line_.size(), blanks = static_cast<std::size_t>(kValueColumn - col_);
    const std::size_t size = head + blanks + text.size();
    if (size > wholeLimit_) return false;
    char *const to = out_.Room(size + kBlankBlock);
    std::memcpy(to, line_.data(), head);
    std::memcpy(to + head, kBlanks, kBlankBlock);  // (blanks: fewer than the value column)
    if (!CopyShownAsItIs(text, values, to + head + blanks)) return false;
    CommitPlainLine(to, size);
    lines.Pass(value + 1);
    return true;
  }

  // A value's bytes copied to `to` when PutDecoded would put them as they
  // are (printable ASCII, or plain UTF-8 that no single-byte table reads);
  // false for any other.
  static bool CopyShownAsItIs(std::string_view value, const ValueContext &values, char *to) {
    if (CopyPlainAscii<true>(value, to)) return true;
    if (ReadByTable(values) || PlainUtf8Columns(value) < 0) return false;
    std::memcpy(to, value.data(), value.size());
    return true;
  }

  // The `size` bytes at `to`, the output's room, as a line: its blanks at
  // the end dropped (it has something else), then its line end.
  void CommitPlainLine(char *to, std::size_t size) {
    while (to[size - 1] == ' ') --size;
    to[size] = '\n';
    out_.Commit(size + 1);
  }

  // The value begins here: wrapped lines stand under it.  A tab so far to
  // the right (late in a long value) that lines under it would keep too few
  // columns is blanks within the value: its start and indent stay, so that
  // no wrapped line is mostly blanks and the text grows with the value's
  // length, not with the square of it.
  void MarkValue() {
    if (col_ > std::max(options_.width - kMinWrapColumns, kValueColumn)) return;
    valueStart_ = line_.size();
    indent_ = col_;
  }

  // A line of a property whose text goes on in the next piece is written
  // as far as its wrapping is certain: the lines it wraps into but its
  // last, or (not wrapped) all but its last blanks, which its end may
  // still take away.
  void EndValueLine(bool last, bool property = true) {
    const bool open = last && openEnd_;
    if (!open && heldBlanks_ == 0 && !lineOpen_) {  // most lines: whole in one piece
      RightTrim(&line_);
      Emit(property);
      return;
    }
    EndPieceLine(open, property);
  }
  // A line of which a piece was written before, or whose text goes on
  // after `blanks` blanks (those the paragraph ends in, by default).
  [[gnu::noinline]] void EndPieceLine(bool open, bool property) {
    EndPieceLine(open, property, blanksAfter_);
  }
  void EndPieceLine(bool open, bool property, std::size_t blanks) {
    if (heldBlanks_ > 0 && !TakeHeldBlanks(open)) {
      HoldBlanks(blanks);
      return;
    }
    if (open) {
      OpenValueLine(property);
      HoldBlanks(blanks);
      return;
    }
    RightTrim(&line_);
    if (!lineOpen_) {
      Emit(property);
      return;
    }
    lineOpen_ = false;
    if (!wrapping_) {
      if (valueStart_ > line_.size()) valueStart_ = 0;
      if (!PutWhole()) PutWrappedLine();
      return;
    }
    // Its further lines, under the value.
    std::string_view rest = line_;
    while (!rest.empty()) {
      const WrapPoint w = NextWrap(rest, std::max(options_.width - indent_, kMinWrapColumns));
      PutIndent();
      out_.Put(rest.substr(0, w.end));
      out_.Put('\n');
      rest.remove_prefix(w.next);
    }
  }

  // Blanks the line goes on with after line_ (those the paragraph ends in,
  // past its last run, or a long text of them: PutLongBlanks) stand after
  // it as a count (heldBlanks_ of them, from heldAt_ on).  So few that
  // they may all fit on a line, they are bytes of line_ like any others.
  void HoldBlanks(std::size_t blanks) {
    if (blanks == 0) return;
    col_ += static_cast<int>(blanks);
    if (heldBlanks_ == 0 && options_.width > 0 &&
        blanks <= static_cast<std::size_t>(std::max(options_.width, kMinWrapColumns))) {
      line_.append(blanks, ' ');
      OpenValueLine(true);
      return;
    }
    if (heldBlanks_ == 0) heldAt_ = line_.size();
    heldBlanks_ += blanks;
  }

  // The text after the held blanks (line_ from heldAt_ on) says what they
  // are.  More blanks are more of them while the line goes on (false: the
  // line is done with); at the line's end they show nothing, like any
  // blanks there.  Before something visible they show as they are when
  // lines do not wrap; otherwise they are more than a line, so that the
  // line breaks at them, and they show nothing, unless the value begins
  // with them: then they are a line of their own.
  bool TakeHeldBlanks(bool open) {
    const std::string_view after = std::string_view(line_).substr(heldAt_);
    const std::size_t visible = after.find_first_not_of(' ');
    if (visible == std::string_view::npos) {
      line_.Shorten(heldAt_);
      if (open) {
        heldBlanks_ += after.size();
        return false;
      }
      heldBlanks_ = 0;
      return true;
    }
    const std::size_t blanks = heldBlanks_;
    heldBlanks_ = 0;
    if (options_.width <= 0) {
      out_.Put(std::string_view(line_).substr(0, heldAt_));
      out_.PutRepeated(' ', blanks);
      line_.EraseFront(heldAt_);
      return true;
    }
    const std::string_view before = std::string_view(line_).substr(0, heldAt_);
    const std::size_t head = wrapping_ ? 0 : std::min(valueStart_, before.size());
    const std::string_view rest = before.substr(head);
    const std::size_t shown = rest.find_last_not_of(' ') + 1;  // 0: blanks alone
    if (wrapping_)
      PutIndent();
    else
      out_.Put(before.substr(0, head));
    if (shown > 0)
      out_.Put(rest.substr(0, shown));
    else
      out_.PutRepeated(' ', rest.size() + blanks + visible);
    out_.Put('\n');
    line_.EraseFront(heldAt_ + visible);
    wrapping_ = true;
    return true;
  }

  // A line whose text goes on in the next piece.
  void OpenValueLine(bool property) {
    if (!lineOpen_) {
      Begin(property);
      lineOpen_ = true;
      wrapping_ = false;
      if (valueStart_ > line_.size()) valueStart_ = 0;
    }
    if (options_.width <= 0) {
      const std::size_t keep = std::string_view(line_).find_last_not_of(' ') + 1;
      out_.Put(std::string_view(line_).substr(0, keep));
      line_.EraseFront(keep);
      return;
    }
    PutWrappedLines();
  }

  // The lines an open line wraps into that more text cannot change: each
  // ends at a break found before the end of the text so far.
  void PutWrappedLines() {
    std::string_view text = line_;  // what is not written yet
    for (;;) {
      const std::size_t head = wrapping_ ? 0 : valueStart_;
      const std::string_view rest = text.substr(head);
      const int room =
          wrapping_ ? options_.width - indent_ : options_.width - Width(text.substr(0, head));
      const WrapPoint w = NextWrap(rest, std::max(room, kMinWrapColumns));
      if (w.next >= rest.size()) break;
      if (wrapping_)
        PutIndent();
      else
        out_.Put(text.substr(0, head));
      out_.Put(rest.substr(0, w.end));
      out_.Put('\n');
      text.remove_prefix(head + w.next);
      wrapping_ = true;
    }
    line_.EraseFront(line_.size() - text.size());
  }

  void PutIndent() {
    if (indent_ > 0) out_.PutRepeated(' ', static_cast<std::size_t>(indent_));
  }

  // Writes line_ and its line end, after what separates it from what came
  // before: a blank line between cards and between the summary and the
  // properties.
  void Emit(bool property) {
    Begin(property);
    if (valueStart_ > line_.size()) valueStart_ = 0;  // the value was blanks alone
    if (!PutWhole()) PutWrappedLine();
  }
  [[gnu::noinline]] void PutWrappedLine() {
    PutWrapped(line_, valueStart_, indent_, options_.width,
               [this](std::string_view s) { out_.Put(s); });
  }
  // Most lines take fewer columns than they have bytes and fewer bytes
  // than the width: they go into the output with their line end in one
  // copy, no columns counted.  False when line_ may wrap.
  bool PutWhole() {
    const std::size_t n = line_.size();
    if (n > wholeLimit_) return false;
    char *to = out_.Room(n + 1);
    std::memcpy(to, line_.data(), n);
    to[n] = '\n';
    out_.Commit(n + 1);
    return true;
  }
  void Begin(bool property) {
    if (written_ == Written::Properties || (!property && written_ == Written::Summary)) return;
    if (written_ == Written::Nothing && !firstCard_) out_.Put('\n');
    if (written_ == Written::Summary) out_.Put('\n');  // and this line is a property's
    firstCard_ = false;
    written_ = property ? Written::Properties : Written::Summary;
  }

  // Value bytes reach the host in the card's own character set (charset.h
  // decides how to read them).  Carriage returns vanish and other control
  // characters show as "?".
  [[gnu::always_inline]] void PutDecoded(std::string_view bytes, const ValueContext &context) {
    if (line_.AppendPlainAscii(bytes)) {  // one column a byte
      col_ += static_cast<int>(bytes.size());
      return;
    }
    PutUnicode(bytes, context);
  }
  // Bytes that are not all printable ASCII: out of the line of the runs,
  // whose every step it would otherwise make heavier.
  [[gnu::noinline]] void PutUnicode(std::string_view bytes, const ValueContext &context) {
    if (const int columns = ReadByTable(context) ? -1 : PlainUtf8Columns(bytes); columns >= 0) {
      line_.append(bytes);
      col_ += columns;
      return;
    }
    DecodeOptions options;
    options.controlReplacement = "?";
    decoded_.clear();
    DecodeValue(bytes, context, &decoded_, options);
    Put(decoded_);
  }

  // Lays out the runs from `r` after line_, whose width is col_, up to the
  // line's end: where it stops (its line end, or `end`).
  const Run *Render(const Run *r, const Run *end, const ValueContext &context) {
    for (; r != end; ++r) {
      if (r->kind == RunKind::Text) {  // the most common, ahead of the table
        if (r->text.size() >= kLongBlanks && PutLongBlanks(r->text)) continue;
        if (!dates_ || !PutDate(r->text)) PutDecoded(r->text, context);
        continue;
      }
      switch (r->kind) {
        case RunKind::Text:  // taken above; named for the switch's completeness
          break;
        case RunKind::Label:
          PutDecoded(r->text, kLabels);
          break;
        case RunKind::Types:
          Types(*r, context);
          break;
        case RunKind::Tab:
          if (col_ < kIndentColumn && r + 1 != end && r[1].kind == RunKind::Tab) {
            ++r;  // two at a line's start: to the value column, past the indent
            PadTo(kValueColumn);
          } else if (col_ < kIndentColumn)
            PadTo(kIndentColumn);
          else if (col_ < kValueColumn)
            PadTo(kValueColumn);
          else
            PadTo((col_ / 8 + 1) * 8);
          MarkValue();
          break;
        case RunKind::Separator:
          PutAscii(" ");  // between the parts of a name
          break;
        case RunKind::Object:
          PadTo(kValueColumn);
          if (valueStart_ == 0) MarkValue();
          Object(*r);
          break;
        case RunKind::LineEnd:
          return r;
      }
    }
    return end;
  }

  // A text of blanks alone, as long as the builder's long runs (views of its
  // text of blanks, a piece each, around a tab in a line with a label): a
  // line whose blanks close up takes them as the one blank they become;
  // any other holds them as a count after what it has so far, as it holds
  // those a piece ends in, so that the line's buffer never holds them.
  // False, with nothing put, for any other text.
  [[gnu::noinline]] bool PutLongBlanks(std::string_view text) {
    if (BlanksEnd(text, 0) != text.size()) return false;
    if (blanksClose_) {
      PutAscii(" ");
      return true;
    }
    EndPieceLine(true, true, text.size());
    return true;
  }

  // "(Work, Voice)", a blank before it.
  void Types(const Run &r, const ValueContext &context) {
    if (!line_.empty() && line_.back() != ' ') PutAscii(" ");
    PutAscii("(");
    for (const Word &word : r) {
      if (&word != r.begin()) PutAscii(", ");
      for (const Run &part : word)
        PutDecoded(part.text, part.kind == RunKind::Label ? kLabels : context);
    }
    PutAscii(")");
  }

  // A date or date-time in its ISO form; false for any other value.
  bool PutDate(std::string_view bytes) {
    if (!IsPlainAscii(bytes) || !IsoDate(bytes, &date_)) return false;
    Put(date_);
    return true;
  }

  void Object(const Run &r) {
    if (options_.objectsRead) {
      // The mark is resolved once the object has been read.
      line_.append(ObjectMark(r.object));
      marked_ = true;
      return;
    }
    std::string t = "[object " + std::to_string(r.object) + ": ";
    if (const char *kind = ObjectKind(label_); kind != nullptr) t += std::string(kind) + ", ";
    if (r.objectStart >= 0)
      t += "base64 text at bytes " + std::to_string(r.objectStart) + ".." +
           std::to_string(r.objectEnd) + ", ";
    t += "not extracted; use --objects DIR to extract it]";
    Put(t);
  }

  void PadTo(int column) {
    if (col_ < column) {
      line_.AppendBlanks(static_cast<std::size_t>(column - col_));
      col_ = column;
    }
  }
  void Put(std::string_view s) {
    line_.append(s);
    col_ += Width(s);
  }
  // The writer's own punctuation: a column a byte.
  void PutAscii(std::string_view s) {
    line_.append(s);
    col_ += static_cast<int>(s.size());
  }

  inline static const ValueContext kLabels{};  // the label table's texts
  // Texts of blanks so long are none of the line's bytes (PutLongBlanks).
  static constexpr std::size_t kLongBlanks = 4u << 10;
  Output &out_;
  TextOptions options_;
  std::size_t wholeLimit_;  // the longest line PutWhole writes
  ValueContext context_;    // the card's, for label lines and the summary
  std::string decoded_;
  const StyleSheet *sheet_ = nullptr;
  struct {
    int style = 0;
    bool title = false, known = false;
  } titleStyle_;  // the style last asked about
  LineText line_;
  int col_ = 0;
  std::size_t valueStart_ = 0;  // where the value begins in line_ (0: at its start)
  int indent_ = 0;              // of its wrapped lines
  int titleWidth_ = 0;          // columns of the summary line, blanks closed up
  bool lastBlank_ = true;       // its last character is a blank (or it has none)
  bool title_ = false;          // it is the name
  bool marked_ = false;         // an object's mark was put in it
  bool dates_ = false;          // the values are dates (BDAY, REV)
  bool blanksClose_ = false;    // runs of blanks close up to one (summary, label line)
  bool dateValues_ = false;     // those of the paragraph in pieces are
  std::int32_t label_ = 0;      // of the property (its objects' kind)
  std::string date_;
  bool openEnd_ = false;         // the paragraph's last line goes on in another piece
  std::size_t blanksAfter_ = 0;  // and so many blanks come after its last run
  std::size_t heldBlanks_ = 0;   // blanks after line_ not held as bytes
  std::size_t heldAt_ = 0;       // where in line_ they stand
  bool lineOpen_ = false;        // line_ is the end of a line partly written
  bool wrapping_ = false;        // and the lines it wraps into have begun
  bool firstCard_ = true;
  // What lines of the card were written: none yet, summary lines alone, or
  // property lines (after which a summary line changes nothing).
  enum class Written : std::uint8_t { Nothing, Summary, Properties };
  Written written_ = Written::Nothing;
};

}  // namespace

std::string ObjectMark(int number) {
  std::string mark(1, '\0');
  mark += std::to_string(number);
  mark += '\0';
  return mark;
}

std::string LateMark(int number) {
  std::string mark(2, '\0');
  mark[1] = '-';
  mark += std::to_string(number);
  mark += '\0';
  return mark;
}

std::size_t TakeLargestTextLine() { return std::exchange(largestLine, 0); }

PageWriter *NewTextWriter(Output *out, const TextOptions &options) {
  return new TextWriter(out, options);
}

}  // namespace vcfhost
