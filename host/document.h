// The document a card file becomes, as it is read: a style sheet, then per
// card (section) its paragraphs, each handed to a writer as soon as it is
// complete.  The builder classifies every piece once (summary item or
// property, label, value text, type list, object, the value's character
// set) so that no writer looks into the filter's text conventions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "host/vcfhost.h"

namespace vcfhost {

// Label texts by identifier.
class LabelTable {
 public:
  // The English texts built into the host.
  static LabelTable BuiltIn();
  // The built-in texts of a language (any data/labels-LANG.txt of the
  // source tree); false when the host has none for it.
  static bool BuiltIn(std::string_view lang, LabelTable *table);
  // The languages built in, in order ("de", "en", "fr"), and the same as
  // one text ("de, en, fr").
  static std::vector<std::string> LanguageList();
  static std::string Languages();
  // Parses lines "identifier<TAB>text"; empty lines and lines beginning with
  // "#" are skipped.  False with a message naming the line on a bad line.
  bool Parse(std::string_view text, std::string *error);
  // The text of a label; an identifier the table lacks gives "[79399]".
  std::string Text(std::int32_t id) const;
  // The text, or null when the table lacks it.
  const std::string *Find(std::int32_t id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
  }
  bool Has(std::int32_t id) const { return texts_.count(id) != 0; }

 private:
  std::map<std::int32_t, std::string> texts_;
};

// A style as the section's style sheet defines it.
struct StyleDef {
  int id = 0;
  int kind = VW_STYLE_CHARACTER;    // or VW_STYLE_PARAGRAPH
  std::map<int, int> attributes;    // attribute number -> 1 on / 0 off
  int charHeight = 0;               // 0: none given
  std::vector<VwTabStop> tabStops;  // paragraph styles
};

struct StyleSheet {
  std::map<int, StyleDef> styles;
  int largestHeight = 0;  // the largest character height (0: none)
  const StyleDef *Find(int id) const {
    auto it = styles.find(id);
    return it == styles.end() ? nullptr : &it->second;
  }
};

// Types: a type list, "( Work, Voice )" in the filter's text, as its words.
enum class RunKind { Text, Tab, LineEnd, Separator, Label, Object, Types };

struct Run;
// One word of a type list: its label and text pieces.
struct Word {
  std::uint32_t firstPart = 0, partCount = 0;   // among the paragraph's parts
  const Run *first = nullptr, *last = nullptr;  // [first, last)
  const Run *begin() const { return first; }
  const Run *end() const { return last; }
};

// A run's text is a view: of the paragraph's bytes (Text, and a label the
// table lacks) or of the label table (Label).  Runs are plain records, so
// that a paragraph's runs cost no allocation and move as bytes.  Its kind,
// style, label and text hold for every run (the builder sets just these);
// the others are read only in the runs of their kinds.  A run takes 64
// bytes, a power of two: runs are counted and reached by index in every
// step of the builder and the writers, and at 56 each is a multiplication.
struct alignas(64) Run {
  RunKind kind = RunKind::Text;
  int style = -1;                                 // character style in force (-1: none applied yet)
  std::int32_t label = 0;                         // Label: the identifier (0 in other runs)
  int object = 0;                                 // Object: its number, 1-based in the document
  std::string_view text;                          // Text: the bytes; Label: the resolved text
  std::int32_t objectStart = -1, objectEnd = -1;  // Object: its base64 text in the file
  std::uint32_t firstWord = 0, wordCount = 0;     // Types: its words among the paragraph's
  const Word *words = nullptr;                    // Types: [words, words + wordCount)
  const Word *begin() const { return words; }
  const Word *end() const { return words + wordCount; }
};
static_assert(sizeof(Run) == 64, "a run is one cache line");

enum class ParagraphKind { Summary, Property };

// A byte buffer that grows without clearing what it adds: only the bytes
// written are touched, so a paragraph costs the memory of its text, not of
// its buffer's capacity.
class ByteBuffer {
 public:
  char *data() { return data_.get(); }
  const char *data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // `n` bytes whose contents are not set, in place of those held.
  void Allocate(std::size_t n) {
    data_.reset(new char[n]);
    size_ = n;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

struct Paragraph {
  ParagraphKind kind = ParagraphKind::Summary;
  int style = -1;  // paragraph style applied (-1: none, as in the summary block)
  // How value bytes are to be read: the file's declared set, the CHARSET
  // the property's raw parameters name, whether the card is 3.0 or 4.0 (as
  // far as its Version paragraph has come).
  ValueContext context;
  // A long paragraph comes in pieces (a property's each past its label line):
  // `continued` says that one came before, `more` that another follows,
  // `openStart` that the first line goes on from the last piece, `openEnd`
  // that the last line goes on in the next.  The context stays that of the
  // first piece.
  bool continued = false, more = false;
  bool openStart = false, openEnd = false;
  // Blanks that go on after the last run of an open last line, held as a
  // count: a long run of them shows, or vanishes, by what follows it, and
  // held byte by byte it would cost its length twice over.
  std::size_t blanksAfter = 0;
  // runs[0, count) are the paragraph's; the vectors keep their capacity
  // for the next paragraph.
  std::vector<Run> runs;
  std::size_t count = 0;
  // The text of its runs, one after the other: bytes[0, used).
  ByteBuffer bytes;
  std::size_t used = 0;
  // The words of its type lists and their parts.
  std::vector<Word> words;
  std::vector<Run> parts;
  const Run *begin() const { return runs.data(); }
  const Run *end() const { return runs.data() + count; }
};

// Makes `to` a copy of `from` that holds its own bytes (a writer that keeps
// a paragraph past the call that gave it); `to` reuses its buffers.
void CopyParagraph(const Paragraph &from, Paragraph *to);

// What a writer is told: the style sheet once it is complete, then every
// paragraph of every card in order.
class DocumentWriter {
 public:
  virtual ~DocumentWriter() = default;
  virtual void Styles(const StyleSheet &) {}
  virtual void Write(const Paragraph &p) = 0;
  virtual void EndCard() = 0;
};

// Identifiers used that a label table lacks, for the one warning.
class LabelUse {
 public:
  explicit LabelUse(const LabelTable &labels) : labels_(labels) {}
  // A card names the same few labels again and again: the last lookup of
  // each slot is kept.
  const std::string *Text(std::int32_t id) {
    const Looked &l = looked_[static_cast<std::uint32_t>(id) % kSlots];
    if (l.known && l.id == id) return l.text;
    return Look(id);
  }
  const std::set<std::int32_t> &Missing() const { return missing_; }

 private:
  const std::string *Look(std::int32_t id);
  struct Looked {
    std::int32_t id = 0;
    const std::string *text = nullptr;
    bool known = false;
  };
  static constexpr std::size_t kSlots = 256;
  const LabelTable &labels_;
  std::set<std::int32_t> missing_;
  Looked looked_[kSlots];
};

// Builds paragraphs call by call and hands each to the writer when it ends
// (or its card does).  Only the paragraph being built is held; its buffers
// are reused, so a long document costs no more than its longest paragraph.
// Text grows in place: plain characters are written straight into the
// paragraph's bytes (OutputSink::plainAt), and the builder takes them as a
// run, or as more of the open one, when a call of any other kind comes.
class DocumentBuilder final : public OutputSink {
 public:
  // The file's set is what `file` says (none when it is null).
  DocumentBuilder(LabelUse *labels, DocumentWriter *writer, const FileCharset *file = nullptr)
      : labels_(*labels), writer_(*writer), file_(file) {
    StartPending();
  }
  DocumentBuilder(const DocumentBuilder &) = delete;
  DocumentBuilder &operator=(const DocumentBuilder &) = delete;
  // The common case inline: a plain character into the paragraph's bytes.
  void Char(std::int32_t ch) override {
    if (IsPlainChar(ch) && plainAt < plainEnd) {
      *plainAt++ = static_cast<char>(ch);
      return;
    }
    AnyChar(ch);
  }
  // Each of the three ends the text before it.  Inline: a tab or a
  // separator comes with most values, and the host's routine for the call
  // reaches the builder directly.
  void Special(std::int32_t code) override {
    switch (code) {
      case VW_SPECIAL_TAB:
        EndTextAdd(RunKind::Tab, Blanks::Shown);
        lineTabbed_ = true;
        return;
      case VW_SPECIAL_SEPARATOR:
        EndTextAdd(RunKind::Separator, Blanks::Shown);
        return;
      case VW_SPECIAL_LINE_END:
        return LineEnd();
      default:
        Sync();
    }
  }
  void CharHeight(std::int32_t h) override;
  void TabStop(const VwTabStop &t) override;
  void Break(std::int32_t kind, std::int32_t zero) override;
  void SectionStart(std::int32_t, std::int32_t, std::int32_t) override;
  void EmbeddedObject(const VwEmbeddedObject &o) override;
  void StyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord &s) override;
  void StyleEnd(std::int32_t, std::int32_t) override {
    Sync();
    defining_ = -1;
  }
  // Inline, as a tab is: most values come with a label.
  void StringById(std::int32_t id) override {
    Run &r = EndTextAdd(RunKind::Label, Blanks::Shown);
    r.label = id;
    if (id == kVersionLabel) version_ = true;
    if (const std::string *text = labels_.Text(id); text != nullptr) {
      r.text = *text;
      outsideBytes_ += text->size();
      return;
    }
    MissingLabel(id);
  }
  // The builder's own routines: most of the filter's calls build a
  // document, so they are made straight to it, the short ones inline.
  bool RegisterOwnRoutines(VwSetSoRtnFn setSoRtn, VwProcBlock *block) override;
  // A style applied comes with every paragraph and most labels: inline.
  void Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) override {
    if (code == VW_CMD_APPLY_STYLE) return ApplyStyle(b);
    OtherCommand(code, a, b, c);
  }
  // Ends what is open: the last card of the document.
  void Finish();
  const StyleSheet &Styles() const { return sheet_; }

 private:
  void MissingLabel(std::int32_t id);
  void Attribute(std::int32_t attribute, std::int32_t on);
  // Inline are only the ways that call nothing or end in a call, so that
  // the host's routine for the command needs no frame of its own.
  void ApplyStyle(std::int32_t id) {
    if (IsParagraphStyle(id)) return ApplyParagraphStyle(id);
    if (id == charStyle_) return Sync();
    // A text in another style is another run: with none open or pending
    // and no blanks counted (the short way open), there is none to end.
    if (shortWayRuns_ != 0 && plainAt == para_.bytes.data() + para_.used) {
      charStyle_ = id;
      return;
    }
    ChangeCharacterStyle(id);
  }
  void ApplyParagraphStyle(std::int32_t id);
  void ChangeCharacterStyle(std::int32_t id);
  void OtherCommand(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c);
  // Pending plain characters become a text run.
  void Sync() {
    if (!textOpen_ && plainAt != para_.bytes.data() + para_.used) TakePending();
  }
  void StartPending();
  void TakePending();
  // The text before a call that ends it; most such calls come with none.
  void EndText() {
    if (textOpen_ || plainAt != para_.bytes.data() + para_.used) EndOpenText();
  }
  void EndOpenText();
  // What counted blanks before a call are (Settle): shown before it, shown
  // before something visible, or at the end of a line.
  enum class Blanks { Shown, BeforeVisible, AtLineEnd };
  // Counted blanks, the text before a call that ends it, then that call's
  // run.  Inline: in the common case (the paragraph open, no text run
  // open, no blanks counted, room for two runs: one test, ShortWayRuns)
  // nothing is called.  The pending text's limit needs no new look while
  // the buffer is no longer than a piece: it is the buffer's end.
  Run &EndTextAdd(RunKind kind, Blanks blanks) {
    if (para_.count + 2 > shortWayRuns_) return EndTextAddSlow(kind, blanks);
    char *const data = para_.bytes.data();
    char *const start = data + para_.used;
    if (plainAt != start) {
      PutRun(RunKind::Text, std::string_view(start, static_cast<std::size_t>(plainAt - start)));
      para_.used = static_cast<std::size_t>(plainAt - data);
      if (para_.bytes.size() > kPieceBytes) LimitText(plainAt);
    }
    return PutRun(kind, {});
  }
  Run &EndTextAddSlow(RunKind kind, Blanks blanks);
  void LineEnd() {
    EndTextAdd(RunKind::LineEnd, Blanks::AtLineEnd);
    lineTabbed_ = false;
    if (para_.used + outsideBytes_ >= kPieceBytes) HandOnLines();
  }
  void HandOnLines();
  void AnyChar(std::int32_t ch);
  // The few styles of a sheet are told apart by a mask, not a lookup.
  bool IsParagraphStyle(std::int32_t id) const {
    if (id >= 0 && id < 64) return (paragraphStyles_ >> id & 1u) != 0;
    return IsParagraphStyleInSheet(id);
  }
  bool IsParagraphStyleInSheet(std::int32_t id) const;
  bool InSummary() const { return !inProperties_ && para_.style < 0; }
  void OpenText();
  void CloseText();
  char *Room(std::size_t n);
  void Grow(std::size_t n);
  // Plain characters go on until the buffer is full or the text is long
  // enough to be tried for a piece.
  void Limit() {
    LimitText(textOpen_ ? para_.runs[para_.count - 1].text.data()
                        : para_.bytes.data() + para_.used);
    if (pendingBlanks_ > 0) plainEnd = plainAt;  // each character is looked at
  }
  // The same for a text that starts at `start`, no blanks counted.
  void LimitText(const char *start) {
    char *const full = para_.bytes.data() + para_.bytes.size();
    plainEnd = static_cast<std::size_t>(full - start) > textLimit_
                   ? const_cast<char *>(start) + textLimit_
                   : full;
  }
  void Append(std::string_view s);
  void HandOnPiece();
  bool HandsOnPiece();
  bool ListMayOpen(std::size_t lineStart) const;
  bool HandsOnBlanks();
  bool AfterTab(std::size_t open) const;
  bool HoldBlanks();
  bool LineShows(std::size_t lineStart) const;
  bool CountBlanks(std::size_t lineStart);
  // Counted blanks before a call that says what they are: `shown` when it
  // is no end of a line, `visible` when it shows something itself.
  void Settle(bool shown, bool visible = false) {
    if (pendingBlanks_ > 0) SettleBlanks(shown, visible);
  }
  // `textGoesOn`: a character follows them in the same text.
  void SettleBlanks(bool shown, bool visible, bool textGoesOn = false);
  void BlankRuns(std::size_t n);
  std::size_t OpenLineStart() const { return OpenLineStart(para_.count); }
  std::size_t OpenLineStart(std::size_t end) const;
  bool OnLabelLine(std::size_t lineStart) const;
  bool MayHandOn(std::size_t lineStart) const;
  void HandOn(bool open);
  Paragraph &Para();
  // A new run at the paragraph's end; inline, as it comes with almost
  // every call.
  Run &Add(RunKind kind) {
    if (textOpen_) CloseText();
    if (!paraOpen_) Para();
    if (!HasRoom(1)) MoreRuns();
    return PutRun(kind, {});
  }
  bool HasRoom(std::size_t runs) const { return para_.count + runs <= para_.runs.size(); }
  // A run of `kind` in the style in force, where the table has room.
  Run &PutRun(RunKind kind, std::string_view text) {
    Run &r = para_.runs[para_.count++];
    r.kind = kind;
    r.style = charStyle_;
    r.label = 0;
    r.text = text;
    return r;
  }
  void MoreRuns();
  // The runs there is room for while the common calls may take their short
  // way (EndTextAdd), none otherwise; set again whenever what it depends on
  // changes.
  void ShortWayRuns() {
    shortWayRuns_ = paraOpen_ && !textOpen_ && pendingBlanks_ == 0 ? para_.runs.size() : 0;
  }
  void EndParagraph();
  void NoteVersion();
  void EndSection();
  void Classify();
  void Context(bool equals);
  void Lists();

  static constexpr std::int32_t kVersionLabel = 79411;
  LabelUse &labels_;
  DocumentWriter &writer_;
  const FileCharset *file_;
  bool modern_ = false;  // the card's Version paragraph said 3.0 or 4.0
  StyleSheet sheet_;
  std::uint64_t paragraphStyles_ = 0;  // bit n: style n (below 64) is a paragraph style
  bool stylesGiven_ = false;
  bool inSection_ = false;
  bool paraOpen_ = false;
  bool inProperties_ = false;
  Paragraph para_;
  int charStyle_ = -1;
  bool version_ = false;     // the paragraph holds the Version label
  bool lineTabbed_ = false;  // the open line has a tab (in this piece or one before)
  std::string raw_;
  int defining_ = -1;
  bool rangePending_ = false;
  std::int32_t rangeStart_ = -1, rangeEnd_ = -1;
  int objects_ = 0;
  std::string tail_;
  // The paragraph's text is its bytes (bytes[0, used) once no text is
  // open) and the texts of its runs that are views of other bytes (the
  // labels the label table holds, runs of blanks: BlankRuns), counted here.
  std::size_t outsideBytes_ = 0;
  std::size_t textLimit_ = 0;      // the open run's size at which HandOnPiece is tried
  bool textOpen_ = false;          // the last run is a text that plain characters go on
  std::size_t pendingBlanks_ = 0;  // blanks after the empty open run, counted (CountBlanks)
  bool pendingUnshown_ = false;    // and the line may yet show nothing (LineShows)
  std::size_t shortWayRuns_ = 0;   // ShortWayRuns

 public:
  // A text longer than this is handed on in pieces of about this size.
  static constexpr std::size_t kPieceBytes = 64u << 10;
  // Blanks at the end of a text past this many go on as a count.
  static constexpr std::size_t kBlankRun = 4u << 10;
};

// A line of a paragraph: its runs up to a line end (a paragraph that ends
// with a line end has an empty last line).
struct Line {
  const Run *first = nullptr, *last = nullptr;  // [first, last)
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
  bool empty() const { return first == last; }
  const Run &operator[](std::size_t i) const { return first[i]; }
  const Run *begin() const { return first; }
  const Run *end() const { return last; }
};

// What an object's first bytes say it is: the file extension ("jpg", "png",
// "gif", "bmp", "tif", "wav", or "bin") and a short description.
struct ObjectType {
  const char *extension;
  const char *description;
};
ObjectType DetectObjectType(std::string_view bytes);

// What the host made of an object, for the writers.
struct ObjectInfo {
  int number = 0;
  bool extracted = false;
  std::uint64_t size = 0;  // decoded bytes
  ObjectType type{"bin", "data"};
  bool hasDimensions = false;
  int width = 0, height = 0;
  std::string file;  // where it was written; empty: not written
};

}  // namespace vcfhost
