// Building the document model from the recorded output calls, the label
// table, and recognising what an embedded object holds.
#include "host/document.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/find_mark.h"
#include "host/routine_table.h"

namespace vcfhost {

// Every data/labels-LANG.txt of the source tree, embedded at build time, in
// the order of their language codes.
struct BuiltInLabels {
  const char *lang;
  const char *text;
};
extern const BuiltInLabels kBuiltInLabels[];
extern const int kBuiltInLabelCount;

LabelTable LabelTable::BuiltIn() {
  LabelTable t;
  BuiltIn("en", &t);
  return t;
}

bool LabelTable::BuiltIn(std::string_view lang, LabelTable *table) {
  for (int i = 0; i < kBuiltInLabelCount; ++i) {
    if (lang != kBuiltInLabels[i].lang) continue;
    LabelTable t;
    std::string ignored;
    t.Parse(kBuiltInLabels[i].text, &ignored);
    *table = std::move(t);
    return true;
  }
  return false;
}

std::vector<std::string> LabelTable::LanguageList() {
  std::vector<std::string> list;
  for (int i = 0; i < kBuiltInLabelCount; ++i) list.emplace_back(kBuiltInLabels[i].lang);
  return list;
}

std::string LabelTable::Languages() {
  std::string text;
  for (const std::string &lang : LanguageList()) text += (text.empty() ? "" : ", ") + lang;
  return text;
}

bool LabelTable::Parse(std::string_view text, std::string *error) {
  std::map<std::int32_t, std::string> parsed;
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    const std::string id(line.substr(0, tab));
    char *end = nullptr;
    const long long value = std::strtoll(id.c_str(), &end, 10);
    if (tab == std::string_view::npos || id.empty() || *end != '\0' || value < INT32_MIN ||
        value > INT32_MAX) {
      *error = "line " + std::to_string(lineNo) + ": expected identifier<TAB>text";
      return false;
    }
    parsed[static_cast<std::int32_t>(value)] = std::string(line.substr(tab + 1));
  }
  texts_ = std::move(parsed);
  return true;
}

std::string LabelTable::Text(std::int32_t id) const {
  auto it = texts_.find(id);
  if (it != texts_.end()) return it->second;
  return "[" + std::to_string(id) + "]";
}

// Out of line: a card's few labels are soon all kept.
[[gnu::noinline]] const std::string *LabelUse::Look(std::int32_t id) {
  const std::string *t = labels_.Find(id);
  if (t == nullptr) missing_.insert(id);
  looked_[static_cast<std::uint32_t>(id) % kSlots] = Looked{id, t, true};
  return t;
}

ObjectType DetectObjectType(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\xFF\xD8\xFF")) return {"jpg", "JPEG image"};
  if (starts("\x89PNG\r\n\x1A\n")) return {"png", "PNG image"};
  if (starts("GIF87a") || starts("GIF89a")) return {"gif", "GIF image"};
  if (starts("BM") && b.size() >= 14) return {"bmp", "BMP image"};
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return {"tif", "TIFF image"};
  if (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WAVE") return {"wav", "WAV sound"};
  return {"bin", "data"};
}

namespace {

// Writes a character the filter sent at `at`: bytes as they are, anything
// wider (the protocol allows 16 bits) as UTF-8.  Returns the end.
inline char *PutChar(char *at, std::int32_t ch) {
  const auto u = static_cast<std::uint32_t>(ch) & 0xFFFFu;
  if (u < 0x100) {
    *at++ = static_cast<char>(u);
  } else if (u < 0x800) {
    *at++ = static_cast<char>(0xC0 | (u >> 6));
    *at++ = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *at++ = static_cast<char>(0xE0 | (u >> 12));
    *at++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  return at;
}

// Whether a character the filter sent shows something in a page: any but a
// blank, or a tab, line feed or carriage return sent as a character (spacing,
// or dropped as the value is decoded).  A control shows as its replacement,
// a byte of a wider letter as part of it.
bool Shows(std::int32_t ch) {
  const auto u = static_cast<std::uint32_t>(ch) & 0xFFFFu;
  return u != ' ' && u != '\t' && u != '\n' && u != '\r';
}

// What a paragraph's bytes may hold that its classification looks for: a
// "(" that may open a type list, a "=" of raw parameters.  Found in one
// look at the bytes for either, then one for the other past the first.
constexpr std::array<char, 2> kClassMarks{'(', '='};
constexpr std::array<char, 1> kParen{'('};
constexpr std::array<char, 1> kEquals{'='};
struct ClassMarks {
  bool paren = false, equals = false;
};
ClassMarks ClassMarksIn(const char *p, const char *end) {
  ClassMarks m;
  const char *at = FindMark<kClassMarks>(p, end);
  if (at == end) return m;
  if (*at == '(') {
    m.paren = true;
    m.equals = FindMark<kEquals>(at + 1, end) != end;
  } else {
    m.equals = true;
    m.paren = FindMark<kParen>(at + 1, end) != end;
  }
  return m;
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string_view Trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Where a type list opens in a text: "( " at its end, the "(" first in it
// or after a blank.  npos when it opens none.  The filter's own lists are
// short, "( " then a word: a "(" with more blanks after it than
// DocumentBuilder::kBlankRun opens none, so that such blanks need not be
// held until the line shows whether a list closes.  (In the summary, whose
// blanks close up as they come, `capped` is false.)
std::size_t ListOpening(std::string_view t, bool capped) {
  const std::size_t last = t.find_last_not_of(' ');
  if (last == std::string_view::npos || t[last] != '(') return std::string_view::npos;
  if (last != 0 && t[last - 1] != ' ') return std::string_view::npos;
  if (capped && t.size() - last - 1 > DocumentBuilder::kBlankRun) return std::string_view::npos;
  return last;
}

bool ClosesList(const Run &r) {
  if (r.kind != RunKind::Text) return false;
  const std::size_t first = r.text.find_first_not_of(' ');
  return first != std::string_view::npos && r.text[first] == ')';
}

// Whether a text run can open a type list that later runs of its line
// close: such a line must be classified whole.
bool MayOpenList(const Run &r, bool capped) {
  return r.kind == RunKind::Text && ListOpening(r.text, capped) != std::string_view::npos;
}

// A view into bytes that moved from `from` (`size` of them) to `to` follows
// them (an empty one at their end too); a view of other bytes (a label
// table's text) stays.
void Rebase(std::string_view *v, const char *from, std::size_t size, const char *to) {
  const auto at = reinterpret_cast<std::uintptr_t>(v->data());
  const auto base = reinterpret_cast<std::uintptr_t>(from);
  const bool inside = at >= base && (at < base + size || (at == base + size && v->empty()));
  if (v->data() == nullptr || !inside) return;
  *v = std::string_view(to + (at - base), v->size());
}

// Points the words of a paragraph's type lists at its own tables.
void LinkWords(Paragraph *p) {
  for (Word &w : p->words) {
    w.first = p->parts.data() + w.firstPart;
    w.last = w.first + w.partCount;
  }
  for (std::size_t i = 0; i < p->count; ++i) {
    Run &r = p->runs[i];
    if (r.kind == RunKind::Types) r.words = p->words.data() + r.firstWord;
  }
}

}  // namespace

void CopyParagraph(const Paragraph &from, Paragraph *to) {
  to->kind = from.kind;
  to->style = from.style;
  to->context = from.context;
  to->continued = from.continued;
  to->more = from.more;
  to->openStart = from.openStart;
  to->openEnd = from.openEnd;
  to->blanksAfter = from.blanksAfter;
  to->count = from.count;
  to->used = from.used;
  if (to->bytes.size() < from.used) to->bytes.Allocate(from.used);
  if (from.used > 0) std::memcpy(to->bytes.data(), from.bytes.data(), from.used);
  to->runs.assign(from.begin(), from.end());
  to->words = from.words;
  to->parts = from.parts;
  const char *base = from.bytes.data();
  for (Run &r : to->runs) Rebase(&r.text, base, from.used, to->bytes.data());
  for (Run &r : to->parts) Rebase(&r.text, base, from.used, to->bytes.data());
  LinkWords(to);
}

// Plain characters are written at plainAt, after the bytes used, before
// the builder sees them: while no text run is open they are pending, and
// the next call of any other kind makes them a run (Sync), just as if the
// first of them had opened it.  The open run's bytes are the last of the
// paragraph's, from its view's start to plainAt; closing it sets its view
// and the bytes used.
void DocumentBuilder::StartPending() {
  if (para_.bytes.empty()) para_.bytes.Allocate(4096);
  textOpen_ = false;
  textLimit_ = kPieceBytes;
  plainAt = para_.bytes.data() + para_.used;
  Limit();
  ShortWayRuns();
}

void DocumentBuilder::TakePending() {
  const auto n = static_cast<std::size_t>(plainAt - (para_.bytes.data() + para_.used));
  Run &r = Add(RunKind::Text);
  r.text = std::string_view(para_.bytes.data() + para_.used, n);
  textOpen_ = true;
  ShortWayRuns();
  // The limit stays: the run starts where the pending text did, and the
  // pending text had the limit of a text that starts there.
}

// Pending plain characters become a text run that is closed at once: the
// call that came ends it.
void DocumentBuilder::EndOpenText() {
  if (textOpen_) return CloseText();
  const auto n = static_cast<std::size_t>(plainAt - (para_.bytes.data() + para_.used));
  Run &r = Add(RunKind::Text);
  r.text = std::string_view(para_.bytes.data() + para_.used, n);
  para_.used += n;
  Limit();
}

[[gnu::noinline]] Run &DocumentBuilder::EndTextAddSlow(RunKind kind, Blanks blanks) {
  Settle(blanks != Blanks::AtLineEnd, blanks == Blanks::BeforeVisible);
  EndText();
  return Add(kind);
}

void DocumentBuilder::CloseText() {
  if (!textOpen_) return;
  Run &r = para_.runs[para_.count - 1];
  r.text = std::string_view(r.text.data(), static_cast<std::size_t>(plainAt - r.text.data()));
  para_.used = static_cast<std::size_t>(plainAt - para_.bytes.data());
  StartPending();
}

// An empty run that plain characters go on.
void DocumentBuilder::OpenText() {
  Run &r = Add(RunKind::Text);
  r.text = std::string_view(para_.bytes.data() + para_.used, 0);
  textOpen_ = true;
  textLimit_ = kPieceBytes;
  Limit();
  ShortWayRuns();
}

// Where `n` more bytes fit at plainAt.
char *DocumentBuilder::Room(std::size_t n) {
  const auto at = static_cast<std::size_t>(plainAt - para_.bytes.data());
  if (para_.bytes.size() - at < n) Grow(at + n);
  return plainAt;
}

// The paragraph's bytes move to a larger buffer, and the views into them
// follow.
void DocumentBuilder::Grow(std::size_t n) {
  ByteBuffer &bytes = para_.bytes;
  const char *from = bytes.data();
  const std::size_t size = bytes.size();
  const auto at = static_cast<std::size_t>(plainAt - from);
  ByteBuffer grown;
  grown.Allocate(std::max<std::size_t>({n, 2 * size, 4096}));
  std::memcpy(grown.data(), from, at);
  for (std::size_t i = 0; i < para_.count; ++i)
    Rebase(&para_.runs[i].text, from, size, grown.data());
  bytes = std::move(grown);
  plainAt = bytes.data() + at;
  Limit();
}

// Text of the builder's own (a label the table lacks) for the last run.
void DocumentBuilder::Append(std::string_view s) {
  Run &r = para_.runs[para_.count - 1];
  char *at = Room(s.size());
  std::memcpy(at, s.data(), s.size());
  r.text = std::string_view(at, s.size());
  para_.used += s.size();
  StartPending();
}

void DocumentBuilder::AnyChar(std::int32_t ch) {
  if (pendingBlanks_ > 0) {
    if (ch == ' ') {
      ++pendingBlanks_;
      return;
    }
    SettleBlanks(true, Shows(ch), true);
  }
  Sync();
  if (!textOpen_) {
    OpenText();
  } else if (static_cast<std::size_t>(plainAt - para_.runs[para_.count - 1].text.data()) >=
             textLimit_) {
    HandOnPiece();
    // Blanks the piece ended in, counted now, come before the character.
    if (pendingBlanks_ > 0) return AnyChar(ch);
  }
  plainAt = PutChar(Room(3), ch);
  Limit();
}

// A value of many lines goes on in pieces of whole lines.  The text ended,
// the paragraph's text is its bytes and its labels' texts; the line the
// line end ends begins after the one before.
void DocumentBuilder::HandOnLines() {
  if (MayHandOn(OpenLineStart(para_.count - 1))) HandOn(false);
}

void DocumentBuilder::CharHeight(std::int32_t h) {
  Sync();
  if (defining_ < 0) return;
  sheet_.styles[defining_].charHeight = h;
  if (h > sheet_.largestHeight) sheet_.largestHeight = h;
}

void DocumentBuilder::TabStop(const VwTabStop &t) {
  Sync();
  if (defining_ >= 0) sheet_.styles[defining_].tabStops.push_back(t);
}

void DocumentBuilder::Break(std::int32_t kind, std::int32_t) {
  Settle(false);
  EndText();
  if (kind == VW_BREAK_PARAGRAPH) {
    if (!paraOpen_) Para();  // a paragraph with nothing in it still counts
    EndParagraph();
  } else {
    EndSection();
  }
}

void DocumentBuilder::SectionStart(std::int32_t, std::int32_t, std::int32_t) {
  Settle(false);
  EndText();
  EndSection();
  inSection_ = true;
}

void DocumentBuilder::StyleBegin(std::int32_t, std::int32_t id, const VwStyleRecord &s) {
  Sync();
  StyleDef d;
  d.id = id;
  d.kind = s.kind;
  sheet_.styles[id] = d;
  defining_ = id;
  if (id >= 0 && id < 64) {
    const std::uint64_t bit = std::uint64_t{1} << id;
    paragraphStyles_ =
        s.kind == VW_STYLE_PARAGRAPH ? paragraphStyles_ | bit : paragraphStyles_ & ~bit;
  }
}

// A label the table lacks shows as "[79399]", text of the builder's own
// (the label's run is the last).
[[gnu::noinline]] void DocumentBuilder::MissingLabel(std::int32_t id) {
  char missing[16] = "[";
  char *end = std::to_chars(missing + 1, missing + sizeof missing - 1, id).ptr;
  *end++ = ']';
  Append(std::string_view(missing, static_cast<std::size_t>(end - missing)));
}

void DocumentBuilder::EmbeddedObject(const VwEmbeddedObject &) {
  Run &r = EndTextAdd(RunKind::Object, Blanks::BeforeVisible);
  r.object = ++objects_;
  r.objectStart = rangePending_ ? rangeStart_ : -1;
  r.objectEnd = rangePending_ ? rangeEnd_ : -1;
  rangePending_ = false;
}

bool DocumentBuilder::RegisterOwnRoutines(VwSetSoRtnFn setSoRtn, VwProcBlock *block) {
  routine_table::RegisterSlots<DocumentBuilder>(setSoRtn, block);
  return true;
}

void DocumentBuilder::OtherCommand(std::int32_t code, std::int32_t a, std::int32_t b,
                                   std::int32_t c) {
  Sync();
  if (code == VW_CMD_ATTRIBUTE && defining_ >= 0) Attribute(a, b);
  if (code == VW_CMD_OBJECT_DATA) {
    rangePending_ = true;
    rangeStart_ = b;
    rangeEnd_ = c;
  }
}

[[gnu::noinline]] void DocumentBuilder::ApplyParagraphStyle(std::int32_t id) {
  Sync();
  if (!paraOpen_) Para();
  para_.style = id;
}

[[gnu::noinline]] void DocumentBuilder::ChangeCharacterStyle(std::int32_t id) {
  Settle(true);
  EndText();  // in the style before
  charStyle_ = id;
}

// Out of line: the style sheet comes once, and its map would cost every
// command its registers.
[[gnu::noinline]] void DocumentBuilder::Attribute(std::int32_t attribute, std::int32_t on) {
  sheet_.styles[defining_].attributes[attribute] = on;
}

bool DocumentBuilder::IsParagraphStyleInSheet(std::int32_t id) const {
  const StyleDef *s = sheet_.Find(id);
  return s != nullptr && s->kind == VW_STYLE_PARAGRAPH;
}

void DocumentBuilder::Finish() {
  Settle(false);
  Sync();
  EndSection();
}

Paragraph &DocumentBuilder::Para() {
  if (!inSection_) inSection_ = true;
  if (!paraOpen_) {
    if (!stylesGiven_) {
      // The style sheet is complete once the first card shows something.
      writer_.Styles(sheet_);
      stylesGiven_ = true;
    }
    CloseText();
    para_.style = -1;
    para_.count = 0;
    para_.used = 0;
    para_.words.clear();
    para_.parts.clear();
    para_.continued = para_.more = para_.openStart = para_.openEnd = false;
    para_.blanksAfter = 0;
    outsideBytes_ = 0;
    paraOpen_ = true;
    ShortWayRuns();
    version_ = false;
    lineTabbed_ = false;
  }
  return para_;
}

// Out of line: the growth is rare, and inlined it would cost every Add its
// registers.
[[gnu::noinline]] void DocumentBuilder::MoreRuns() {
  para_.runs.resize(para_.runs.size() * 2 + 16);
  ShortWayRuns();
}

void DocumentBuilder::EndParagraph() {
  if (!paraOpen_) return;
  CloseText();
  paraOpen_ = false;
  ShortWayRuns();
  if (para_.style >= 0) inProperties_ = true;
  NoteVersion();
  para_.kind = inProperties_ ? ParagraphKind::Property : ParagraphKind::Summary;
  Classify();
  writer_.Write(para_);
  para_.used = 0;
  StartPending();
}

// A value text has grown long: what is certain of it goes to the writer
// now, so that one value costs a bounded amount of memory.  Only a value
// line is cut (a property's label line is laid out whole; a line of the
// summary is all value), never a paragraph whose classification needs its
// whole text (a Version paragraph, a line that may hold a type list), and
// the text keeps its last two visible bytes and the blanks after them (what
// a list opening or the end of a line is told by) and never ends inside a
// UTF-8 sequence.  The open run stays open.
void DocumentBuilder::HandOnPiece() {
  CloseText();
  Run &open = para_.runs[para_.count - 1];
  // The summary shows a run of blanks as one (and none at a line's end), and
  // so does a label line before any tab: closed up here, blanks with
  // nothing after them yet cost nothing.
  if (InSummary() || (!lineTabbed_ && OnLabelLine(OpenLineStart()))) {
    char *first = const_cast<char *>(open.text.data());
    char *last = std::unique(first, first + open.text.size(),
                             [](char a, char b) { return a == ' ' && b == ' '; });
    open.text = std::string_view(first, static_cast<std::size_t>(last - first));
    para_.used = static_cast<std::size_t>(last - para_.bytes.data());
  }
  textLimit_ = open.text.size() + kPieceBytes;  // until then, if not now
  if (!HandsOnBlanks() && !HandsOnPiece()) {
    plainAt = const_cast<char *>(open.text.data()) + open.text.size();
    textOpen_ = true;
    Limit();
    ShortWayRuns();
  }
}

// Cuts the open run and hands on the paragraph before the cut, when it may;
// the rest is the open run of the next piece.
bool DocumentBuilder::HandsOnPiece() {
  const std::size_t open = para_.count - 1;
  const std::size_t lineStart = OpenLineStart();
  if (!MayHandOn(lineStart) || ListMayOpen(lineStart)) return false;
  std::string_view &text = para_.runs[open].text;
  std::size_t cut = text.find_last_not_of(' ');
  if (cut == std::string_view::npos || cut < 2) return false;
  --cut;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  if (cut < kPieceBytes / 2) return false;
  tail_.assign(text.substr(cut));
  text = text.substr(0, cut);
  const int style = para_.runs[open].style;
  HandOn(true);
  OpenText();
  para_.runs[para_.count - 1].style = style;
  std::memcpy(Room(tail_.size()), tail_.data(), tail_.size());
  plainAt += tail_.size();
  Limit();
  return true;
}

// Whether a run of the open line from `lineStart` on may open a type list
// that the open run, or what follows it, closes.
bool DocumentBuilder::ListMayOpen(std::size_t lineStart) const {
  const std::size_t open = para_.count - 1;
  for (std::size_t i = lineStart; i < open; ++i) {
    if (!MayOpenList(para_.runs[i], !InSummary())) continue;
    std::size_t k = i + 1;
    while (k < open && para_.runs[k].kind != RunKind::Tab) ++k;
    if (k == open) return true;  // no tab ends the list's search first
  }
  return false;
}

namespace {
// The text that long runs of blanks are views of.
constexpr std::size_t kBlankText = DocumentBuilder::kPieceBytes;
constexpr std::array<char, kBlankText> kBlanks = [] {
  std::array<char, kBlankText> b{};
  b.fill(' ');
  return b;
}();

bool IsBlankView(const Run &r) {
  return r.kind == RunKind::Text && r.text.data() >= kBlanks.data() &&
         r.text.data() < kBlanks.data() + kBlanks.size();
}
}  // namespace

// A long run of blanks at the end of the open run goes to the writer as a
// count (Paragraph::blanksAfter) with the paragraph so far, so that it is
// never held byte by byte.  Only where the writers show such blanks as
// they are, or drop them, whatever came before: in a value segment after a
// tab (not a segment whose blanks close up), after something visible of
// the same run, never where a type list may still open.  Blanks alone at
// the start of a segment are counted until what follows them is known
// (CountBlanks).  A link or a date so long is no link or date any more, as
// no value in pieces is: held whole, its blanks would cost their length
// twice over (and a link's percent-encoded href three times).
bool DocumentBuilder::HandsOnBlanks() {
  const std::size_t open = para_.count - 1;
  std::string_view &text = para_.runs[open].text;
  const std::size_t end = text.find_last_not_of(' ') + 1;  // 0 when all are blanks
  if (text.size() - end < kBlankRun || !lineTabbed_) return false;
  if (InSummary()) return false;  // the summary closes them up
  const std::size_t lineStart = OpenLineStart();
  if (end == 0 && OnLabelLine(lineStart) && !version_ && AfterTab(open) && !ListMayOpen(lineStart))
    return HoldBlanks();
  const bool segmentStart = end == 0 && open > 0 && para_.runs[open - 1].kind == RunKind::Tab;
  if (end == 0 ? !(para_.openStart && open == 0) && !segmentStart
               : ListOpening(text, true) != std::string_view::npos)
    return false;
  if (!MayHandOn(lineStart) || ListMayOpen(lineStart)) return false;
  if (segmentStart) return CountBlanks(lineStart);
  para_.blanksAfter = text.size() - end;
  text = text.substr(0, end);
  const int style = para_.runs[open].style;
  HandOn(true);
  OpenText();
  para_.runs[para_.count - 1].style = style;
  return true;
}

// Whether the open run `open` begins a segment after a tab, or goes on
// from blanks held after one (HoldBlanks).
bool DocumentBuilder::AfterTab(std::size_t open) const {
  std::size_t before = open;
  while (before > 0 && IsBlankView(para_.runs[before - 1])) --before;
  return before > 0 && para_.runs[before - 1].kind == RunKind::Tab;
}

// Blanks alone after a tab in a label line, which is laid out whole: the
// writers show them as they are, so they stay, but as views of the constant
// text of blanks (BlankRuns), not bytes of the paragraph.  What follows
// them goes on in a new run of the same style.
bool DocumentBuilder::HoldBlanks() {
  Run &open = para_.runs[para_.count - 1];
  const std::size_t n = open.text.size();
  const int style = open.style;
  para_.used = static_cast<std::size_t>(open.text.data() - para_.bytes.data());
  BlankRuns(n);
  OpenText();
  para_.runs[para_.count - 1].style = style;
  return true;
}

// Whether the writers show the open line, from run `lineStart` on, whatever
// its open run and what follows it hold: it shows something before the open
// run, or it has no label (only a line of labels and blanks is left out).
// A line going on from the last piece was shown.
bool DocumentBuilder::LineShows(std::size_t lineStart) const {
  if (lineStart == 0 && para_.openStart) return true;
  bool labelled = false;
  for (std::size_t i = lineStart; i + 1 < para_.count; ++i) {
    const Run &r = para_.runs[i];
    if (r.kind == RunKind::Object) return true;
    if (r.kind == RunKind::Text && r.text.find_first_not_of(' ') != std::string_view::npos)
      return true;
    labelled = labelled || r.kind == RunKind::Label;
  }
  return !labelled;
}

// Blanks that begin a segment after a tab, with nothing visible after them
// yet, show by what follows them: the end of the line takes them away (as
// it takes a segment of blanks alone), anything else makes them blanks
// before it.  Until then they are only counted (pendingBlanks_), each one
// that comes after them too, and the open run stays empty.
bool DocumentBuilder::CountBlanks(std::size_t lineStart) {
  Run &r = para_.runs[para_.count - 1];
  pendingUnshown_ = !LineShows(lineStart);
  pendingBlanks_ += r.text.size();
  r.text = r.text.substr(0, 0);
  para_.used = static_cast<std::size_t>(r.text.data() - para_.bytes.data());
  plainAt = const_cast<char *>(r.text.data());
  textOpen_ = true;
  textLimit_ = kPieceBytes;
  Limit();
  ShortWayRuns();
  return true;
}

// What follows the counted blanks is known: at the end of a line or a
// paragraph (not `shown`) they vanish; otherwise they go to the writers as
// blanks after the (empty) open run, in pieces of a bounded count each.
// Blanks in a line that may yet show nothing (LineShows) go on as a count
// only before something `visible`: the writers take a line left open with
// blanks after it for one that shows (laid out beside its label, or on a
// line of its own), as it is then.  Before anything else (a tab) whether
// the line shows is not known yet, and they are its bytes again.
void DocumentBuilder::SettleBlanks(bool shown, bool visible, bool textGoesOn) {
  std::size_t n = pendingBlanks_;
  pendingBlanks_ = 0;
  ShortWayRuns();
  if (shown && pendingUnshown_ && !visible && !textGoesOn) return BlankRuns(n);
  if (shown && pendingUnshown_ && !visible) {
    std::memset(Room(n), ' ', n);
    plainAt += n;
    // Counted once, they are not counted again before what follows them.
    textLimit_ =
        static_cast<std::size_t>(plainAt - para_.runs[para_.count - 1].text.data()) + kPieceBytes;
    Limit();
    return;
  }
  const int style = para_.runs[para_.count - 1].style;
  while (shown && n > 0) {
    para_.blanksAfter = std::min(n, kPieceBytes);
    n -= para_.blanksAfter;
    HandOn(true);
    OpenText();
    para_.runs[para_.count - 1].style = style;
  }
  Limit();
}

// Counted blanks that end their text (a tab, a separator, a label or a
// style comes after them) in a line that may yet show nothing: the text is
// the blanks alone, and its runs are views of a constant text of blanks, a
// piece at most each, so that they cost a run per piece and no bytes of
// the paragraph, however long the line stays held.  The empty open run
// (CountBlanks) is the first of them.
void DocumentBuilder::BlankRuns(std::size_t n) {
  const std::size_t first = para_.count - 1;
  const int style = para_.runs[first].style;
  StartPending();  // the open run is closed as it is
  for (std::size_t i = first; n > 0; ++i) {
    Run &r = i < para_.count ? para_.runs[i] : Add(RunKind::Text);
    r.style = style;
    r.text = std::string_view(kBlanks.data(), std::min(n, kBlankText));
    n -= r.text.size();
    outsideBytes_ += r.text.size();
  }
}

// The first run of the paragraph's last line.
std::size_t DocumentBuilder::OpenLineStart(std::size_t end) const {
  std::size_t start = end;
  while (start > 0 && para_.runs[start - 1].kind != RunKind::LineEnd) --start;
  return start;
}

// Whether the line from run `lineStart` on is a property's label line:
// the first of its paragraph that is more than a line end.
bool DocumentBuilder::OnLabelLine(std::size_t lineStart) const {
  if (InSummary() || para_.continued) return false;  // the summary has no label lines
  std::size_t before = lineStart;
  while (before > 0 && para_.runs[before - 1].kind == RunKind::LineEnd) --before;
  return before == 0;
}

// Whether the paragraph so far may go to the writer, its line from run
// `lineStart` on left open.
bool DocumentBuilder::MayHandOn(std::size_t lineStart) const {
  if (InSummary()) return true;
  return !OnLabelLine(lineStart) && !version_;
}

// The paragraph so far goes to the writer as a piece; what follows
// continues its last line when it is `open`.
void DocumentBuilder::HandOn(bool open) {
  CloseText();
  if (para_.style >= 0) inProperties_ = true;
  para_.kind = inProperties_ ? ParagraphKind::Property : ParagraphKind::Summary;
  para_.more = true;
  para_.openEnd = open;
  Classify();
  writer_.Write(para_);
  para_.continued = true;
  para_.more = false;
  para_.openStart = open;
  para_.openEnd = false;
  para_.blanksAfter = 0;
  para_.count = 0;
  para_.used = 0;
  para_.words.clear();
  para_.parts.clear();
  outsideBytes_ = 0;
  version_ = false;
  StartPending();
}

// A paragraph left open at the end of a card still belongs to it.
void DocumentBuilder::EndSection() {
  CloseText();
  if (paraOpen_ && (para_.count > 0 || para_.continued)) EndParagraph();
  paraOpen_ = false;
  para_.count = 0;
  para_.used = 0;
  StartPending();
  if (inSection_) writer_.EndCard();
  inSection_ = false;
  inProperties_ = false;
  modern_ = false;
  charStyle_ = -1;
}

// Finds the character set of the paragraph's values and its type lists.
void DocumentBuilder::Classify() {
  // A continued paragraph keeps the context of its first piece.
  // The paragraph's own bytes: a label's text is the label table's.
  const ClassMarks marks = ClassMarksIn(para_.bytes.data(), para_.bytes.data() + para_.used);
  if (!para_.continued) Context(marks.equals);
  if (marks.paren) Lists();  // no "(" came: no list
}

// A CHARSET among the raw parameters that the label line of an
// unrecognised property shows says how its values are to be read.
void DocumentBuilder::Context(bool equals) {
  Paragraph &p = para_;
  p.context = ValueContext{};
  p.context.file = file_;
  p.context.modern = modern_;
  // Raw parameters show as NAME=VALUE.
  if (p.kind == ParagraphKind::Property && equals) {
    raw_.clear();
    std::size_t i = 0;
    while (i < p.count && p.runs[i].kind == RunKind::LineEnd) ++i;
    // A long run of blanks (BlankRuns) ends a name or a value as one does.
    for (; i < p.count && p.runs[i].kind != RunKind::LineEnd; ++i)
      if (p.runs[i].kind == RunKind::Text) raw_ += IsBlankView(p.runs[i]) ? " " : p.runs[i].text;
    p.context.own = CharsetInParameters(raw_);
  }
}

// A list is "( " closing a text, the words (labels and text between
// separators) and a text beginning with ")", on one line and between two
// tabs; a "(" that nothing closes stays text.  Its words are views of the
// runs they come from, kept in the paragraph's word tables.
void DocumentBuilder::Lists() {
  Paragraph &p = para_;
  // A paragraph has no more parts than runs, nor words than parts: with the
  // room made first, the views into the tables stay where they are made.
  p.parts.reserve(p.count);
  p.words.reserve(p.count);
  const bool capped = !InSummary();
  for (std::size_t i = 0; i < p.count; ++i) {
    // The search only reads the runs: held in locals, their table and count
    // are not looked up again for each run.
    const Run *const runs = p.runs.data();
    const std::size_t count = p.count;
    if (runs[i].kind != RunKind::Text) continue;
    const std::size_t open = ListOpening(runs[i].text, capped);
    if (open == std::string_view::npos) continue;
    std::size_t close = i + 1;
    while (close < count && !ClosesList(runs[close]) && runs[close].kind != RunKind::LineEnd &&
           runs[close].kind != RunKind::Tab)
      ++close;
    if (close == count || !ClosesList(runs[close])) continue;
    Run types;
    types.kind = RunKind::Types;
    types.style = p.runs[i].style;
    types.firstWord = static_cast<std::uint32_t>(p.words.size());
    types.words = p.words.data() + p.words.size();
    std::size_t wordStart = p.parts.size();
    // Blanks around a word are the filter's spacing, not the word's: blank
    // parts are not taken before the first other one, and are dropped after
    // the last.
    auto blank = [](const Run &r) { return r.kind == RunKind::Text && IsBlank(r.text); };
    auto endWord = [&] {
      while (p.parts.size() > wordStart && blank(p.parts.back())) p.parts.pop_back();
      if (p.parts.size() > wordStart) {
        Run &a = p.parts[wordStart];
        if (a.kind == RunKind::Text) a.text.remove_prefix(a.text.find_first_not_of(' '));
        Run &z = p.parts.back();
        if (z.kind == RunKind::Text) z.text = z.text.substr(0, z.text.find_last_not_of(' ') + 1);
        Word w;
        w.firstPart = static_cast<std::uint32_t>(wordStart);
        w.partCount = static_cast<std::uint32_t>(p.parts.size() - wordStart);
        w.first = p.parts.data() + wordStart;
        w.last = w.first + w.partCount;
        p.words.push_back(w);
      }
      wordStart = p.parts.size();
    };
    for (std::size_t k = i + 1; k < close; ++k) {
      const Run &r = p.runs[k];
      if (r.kind == RunKind::Separator)
        endWord();
      else if (r.kind == RunKind::Label ||
               (r.kind == RunKind::Text && (p.parts.size() > wordStart || !IsBlank(r.text))))
        p.parts.push_back(r);
    }
    endWord();
    types.wordCount = static_cast<std::uint32_t>(p.words.size() - types.firstWord);
    // What stays: the text before "(", the list, the text after ")".
    p.runs[i].text = p.runs[i].text.substr(0, open);
    Run &after = p.runs[close];
    after.text = Trimmed(after.text).substr(1);
    const auto at = [&p](std::size_t n) { return p.runs.begin() + static_cast<std::ptrdiff_t>(n); };
    if (close == i + 1) {
      if (p.count == p.runs.size()) {
        p.runs.emplace_back();
        ShortWayRuns();
      }
      std::move_backward(at(i + 1), at(p.count), at(p.count + 1));
      ++p.count;
    } else {
      std::move(at(close), at(p.count), at(i + 2));
      p.count -= close - i - 2;
    }
    p.runs[i + 1] = types;
    ++i;  // on to the text after the list, which may open another
  }
}

// The card's Version paragraph: its value after the label says whether
// the card is 3.0 or 4.0.
void DocumentBuilder::NoteVersion() {
  if (!version_) return;
  const Run *r = para_.begin();
  while (r != para_.end() && !(r->kind == RunKind::Label && r->label == kVersionLabel)) ++r;
  if (r == para_.end()) return;
  raw_.clear();
  for (++r; r != para_.end(); ++r)
    if (r->kind == RunKind::Text) raw_ += r->text;
  modern_ = IsModernVersion(raw_);
}

}  // namespace vcfhost
