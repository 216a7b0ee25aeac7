// Building the document model from the recorded output calls, the label
// table, and recognising what an embedded object holds.
#include "host/document.h"

#include <algorithm>
#include <cstdlib>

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

// Appends a character the filter sent: bytes as they are, anything wider
// (the protocol allows 16 bits) as UTF-8.
inline void AppendChar(std::string *s, std::int32_t ch) {
  const auto u = static_cast<std::uint32_t>(ch) & 0xFFFFu;
  if (u < 0x100) {
    s->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    s->push_back(static_cast<char>(0xC0 | (u >> 6)));
    s->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xE0 | (u >> 12)));
    s->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

void CloseUpBlanks(std::string *s) {
  const auto end =
      std::unique(s->begin(), s->end(), [](char a, char b) { return a == ' ' && b == ' '; });
  s->erase(end, s->end());
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string_view Trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Where a type list opens in a text: "( " at its end, the "(" first in it
// or after a blank.  npos when it opens none.
std::size_t ListOpening(std::string_view t) {
  const std::size_t last = t.find_last_not_of(' ');
  if (last == std::string_view::npos || t[last] != '(') return std::string_view::npos;
  if (last != 0 && t[last - 1] != ' ') return std::string_view::npos;
  return last;
}

bool ClosesList(const Run &r) {
  if (r.kind != RunKind::Text) return false;
  const std::string_view t = Trimmed(r.text);
  return !t.empty() && t[0] == ')';
}

}  // namespace

void DocumentBuilder::AnyChar(std::int32_t ch) {
  if (plainText == nullptr) {
    plainText = &Add(RunKind::Text).text;
    plainLimit = kPieceBytes;
  }
  if (plainText->size() >= plainLimit) HandOnPiece();
  if (ch == '(') listOpens_ = true;
  if (ch == '=') parameters_ = true;
  if (static_cast<std::uint32_t>(ch) < 0x80)
    plainText->push_back(static_cast<char>(ch));
  else
    AppendChar(plainText, ch);
}

void DocumentBuilder::Special(std::int32_t code) {
  if (code == VW_SPECIAL_TAB) Add(RunKind::Tab);
  if (code == VW_SPECIAL_LINE_END) {
    // A value of many lines goes on in pieces of whole lines.
    const bool handOn = paraOpen_ && para_.count > 0 &&
                        held_ + para_.runs[para_.count - 1].text.size() >= kPieceBytes &&
                        MayHandOn(OpenLineStart());
    Add(RunKind::LineEnd);
    if (handOn) HandOn(false);
  }
  if (code == VW_SPECIAL_SEPARATOR) Add(RunKind::Separator);
}

void DocumentBuilder::CharHeight(std::int32_t h) {
  if (defining_ < 0) return;
  sheet_.styles[defining_].charHeight = h;
  if (h > sheet_.largestHeight) sheet_.largestHeight = h;
}

void DocumentBuilder::TabStop(const VwTabStop &t) {
  if (defining_ >= 0) sheet_.styles[defining_].tabStops.push_back(t);
}

void DocumentBuilder::Break(std::int32_t kind, std::int32_t) {
  if (kind == VW_BREAK_PARAGRAPH) {
    Para();  // a paragraph with nothing in it still counts
    EndParagraph();
  } else {
    EndSection();
  }
}

void DocumentBuilder::SectionStart(std::int32_t, std::int32_t, std::int32_t) {
  EndSection();
  inSection_ = true;
}

void DocumentBuilder::StyleBegin(std::int32_t, std::int32_t id, const VwStyleRecord &s) {
  StyleDef d;
  d.id = id;
  d.kind = s.kind;
  sheet_.styles[id] = d;
  defining_ = id;
}

void DocumentBuilder::StringById(std::int32_t id) {
  Run &r = Add(RunKind::Label);
  r.label = id;
  const std::string *text = labels_.Text(id);
  if (text != nullptr) {
    r.text = *text;
  } else {
    r.text = "[" + std::to_string(id) + "]";
  }
}

void DocumentBuilder::EmbeddedObject(const VwEmbeddedObject &) {
  Run &r = Add(RunKind::Object);
  r.object = ++objects_;
  r.objectStart = rangePending_ ? rangeStart_ : -1;
  r.objectEnd = rangePending_ ? rangeEnd_ : -1;
  rangePending_ = false;
}

void DocumentBuilder::Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) {
  if (code == VW_CMD_ATTRIBUTE) {
    if (defining_ >= 0) sheet_.styles[defining_].attributes[a] = b;
  } else if (code == VW_CMD_APPLY_STYLE) {
    const StyleDef *s = sheet_.Find(b);
    if (s != nullptr && s->kind == VW_STYLE_PARAGRAPH) {
      Para().style = b;
    } else if (b != charStyle_) {
      charStyle_ = b;
      plainText = nullptr;  // a text in another style is another run
    }
  } else if (code == VW_CMD_OBJECT_DATA) {
    rangePending_ = true;
    rangeStart_ = b;
    rangeEnd_ = c;
  }
}

void DocumentBuilder::Finish() { EndSection(); }

Paragraph &DocumentBuilder::Para() {
  if (!inSection_) inSection_ = true;
  if (!paraOpen_) {
    if (!stylesGiven_) {
      // The style sheet is complete once the first card shows something.
      writer_.Styles(sheet_);
      stylesGiven_ = true;
    }
    para_.style = -1;
    para_.count = 0;
    para_.continued = para_.more = para_.openStart = para_.openEnd = false;
    held_ = 0;
    paraOpen_ = true;
    listOpens_ = false;
    parameters_ = false;
    plainText = nullptr;
  }
  return para_;
}

Run &DocumentBuilder::Add(RunKind kind) {
  Paragraph &p = Para();
  if (p.count > 0) held_ += p.runs[p.count - 1].text.size();
  if (p.count == p.runs.size()) p.runs.emplace_back();
  Run &r = p.runs[p.count++];
  plainText = nullptr;
  r.kind = kind;
  r.style = charStyle_;
  r.text.clear();
  r.words.clear();
  return r;
}

void DocumentBuilder::EndParagraph() {
  if (!paraOpen_) return;
  paraOpen_ = false;
  plainText = nullptr;
  if (para_.style >= 0) inProperties_ = true;
  NoteVersion();
  para_.kind = inProperties_ ? ParagraphKind::Property : ParagraphKind::Summary;
  Classify();
  writer_.Write(para_);
}

namespace {

constexpr std::int32_t kVersionLabel = 79411;

// Whether a text run can open a type list that later runs of its line
// close: such a line must be classified whole.
bool MayOpenList(const Run &r) {
  return r.kind == RunKind::Text && ListOpening(r.text) != std::string_view::npos;
}

}  // namespace

// A value text has grown long: what is certain of it goes to the writer
// now, so that one value costs a bounded amount of memory.  Only a value
// line is cut (a property's label line is laid out whole; a line of the
// summary is all value), never a paragraph whose classification needs its whole text (a Version
// paragraph, a line that may hold a type list), and the text keeps its last
// two visible bytes and the blanks after them (what a list opening or the
// end of a line is told by) and never ends inside a UTF-8 sequence.
void DocumentBuilder::HandOnPiece() {
  // The summary shows a run of blanks as one (and none at a line's end):
  // closed up here, blanks with nothing after them yet cost nothing.
  if (!inProperties_ && para_.style < 0) CloseUpBlanks(plainText);
  plainLimit = plainText->size() + kPieceBytes;  // until then, if not now
  const std::size_t open = para_.count - 1;
  const std::size_t lineStart = OpenLineStart();
  if (!MayHandOn(lineStart)) return;
  for (std::size_t i = lineStart; i < open; ++i) {
    if (!MayOpenList(para_.runs[i])) continue;
    std::size_t k = i + 1;
    while (k < open && para_.runs[k].kind != RunKind::Tab) ++k;
    if (k == open) return;  // a tab would end the list's search first
  }
  std::string &text = para_.runs[open].text;
  std::size_t cut = text.find_last_not_of(' ');
  if (cut == std::string::npos || cut < 2) return;
  --cut;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  if (cut < kPieceBytes / 2) return;
  tail_.assign(text, cut, std::string::npos);
  text.resize(cut);
  const int style = para_.runs[open].style;
  HandOn(true);
  Run &rest = Add(RunKind::Text);
  rest.style = style;
  rest.text.swap(tail_);
  plainText = &rest.text;
  plainLimit = kPieceBytes;
}

// The first run of the paragraph's last line.
std::size_t DocumentBuilder::OpenLineStart() const {
  std::size_t start = para_.count;
  while (start > 0 && para_.runs[start - 1].kind != RunKind::LineEnd) --start;
  return start;
}

// Whether the paragraph so far may go to the writer, its line from run
// `lineStart` on left open.
bool DocumentBuilder::MayHandOn(std::size_t lineStart) const {
  if (!inProperties_ && para_.style < 0) return true;  // the summary has no label lines
  std::size_t before = lineStart;
  while (before > 0 && para_.runs[before - 1].kind == RunKind::LineEnd) --before;
  if (before == 0 && !para_.continued) return false;  // the label line itself
  for (std::size_t i = 0; i < para_.count; ++i)
    if (para_.runs[i].kind == RunKind::Label && para_.runs[i].label == kVersionLabel) return false;
  return true;
}

// The paragraph so far goes to the writer as a piece; what follows
// continues its last line when it is `open`.
void DocumentBuilder::HandOn(bool open) {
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
  para_.count = 0;
  held_ = 0;
  plainText = nullptr;
}

// A paragraph left open at the end of a card still belongs to it.
void DocumentBuilder::EndSection() {
  if (paraOpen_ && (para_.count > 0 || para_.continued)) EndParagraph();
  paraOpen_ = false;
  plainText = nullptr;
  if (inSection_) writer_.EndCard();
  inSection_ = false;
  inProperties_ = false;
  modern_ = false;
  charStyle_ = -1;
}

// Finds the character set of the paragraph's values and its type lists.
void DocumentBuilder::Classify() {
  // A continued paragraph keeps the context of its first piece.
  if (!para_.continued) Context();
  if (listOpens_) Lists();  // no "(" came: no list
}

// A CHARSET among the raw parameters that the label line of an
// unrecognised property shows says how its values are to be read.
void DocumentBuilder::Context() {
  Paragraph &p = para_;
  p.context = ValueContext{};
  p.context.declared = declared_;
  p.context.modern = modern_;
  // Raw parameters show as NAME=VALUE.
  if (p.kind == ParagraphKind::Property && parameters_) {
    raw_.clear();
    std::size_t i = 0;
    while (i < p.count && p.runs[i].kind == RunKind::LineEnd) ++i;
    for (; i < p.count && p.runs[i].kind != RunKind::LineEnd; ++i)
      if (p.runs[i].kind == RunKind::Text) raw_ += p.runs[i].text;
    p.context.own = CharsetInParameters(raw_);
  }
}

// A list is "( " closing a text, the words (labels and text between
// separators) and a text beginning with ")", on one line and between two
// tabs; a "(" that nothing closes stays text.
void DocumentBuilder::Lists() {
  Paragraph &p = para_;
  for (std::size_t i = 0; i < p.count; ++i) {
    if (p.runs[i].kind != RunKind::Text) continue;
    const std::size_t open = ListOpening(p.runs[i].text);
    if (open == std::string::npos) continue;
    std::size_t close = i + 1;
    while (close < p.count && !ClosesList(p.runs[close]) &&
           p.runs[close].kind != RunKind::LineEnd && p.runs[close].kind != RunKind::Tab)
      ++close;
    if (close == p.count || !ClosesList(p.runs[close])) continue;
    Run types;
    types.kind = RunKind::Types;
    types.style = p.runs[i].style;
    Word word;
    auto endWord = [&] {
      // Blanks around a word are the filter's spacing, not the word's.
      while (!word.parts.empty() && word.parts.front().kind == RunKind::Text &&
             IsBlank(word.parts.front().text))
        word.parts.erase(word.parts.begin());
      while (!word.parts.empty() && word.parts.back().kind == RunKind::Text &&
             IsBlank(word.parts.back().text))
        word.parts.pop_back();
      if (!word.parts.empty()) {
        Run &first = word.parts.front();
        if (first.kind == RunKind::Text) first.text.erase(0, first.text.find_first_not_of(' '));
        Run &last = word.parts.back();
        if (last.kind == RunKind::Text) last.text.erase(last.text.find_last_not_of(' ') + 1);
        types.words.push_back(std::move(word));
      }
      word = Word{};
    };
    for (std::size_t k = i + 1; k < close; ++k) {
      const Run &r = p.runs[k];
      if (r.kind == RunKind::Separator)
        endWord();
      else if (r.kind == RunKind::Label || r.kind == RunKind::Text)
        word.parts.push_back(r);
    }
    endWord();
    // What stays: the text before "(", the list, the text after ")".
    p.runs[i].text.erase(open);
    Run &after = p.runs[close];
    const std::string_view rest = Trimmed(after.text).substr(1);
    after.text = std::string(rest);
    const std::size_t removed = close - i - 1;
    if (removed == 0) {
      p.runs.insert(p.runs.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(types));
      ++p.count;
    } else {
      p.runs[i + 1] = std::move(types);
      p.runs.erase(p.runs.begin() + static_cast<std::ptrdiff_t>(i + 2),
                   p.runs.begin() + static_cast<std::ptrdiff_t>(close));
      p.count -= removed - 1;
    }
    ++i;  // on to the text after the list, which may open another
  }
}

// The card's Version paragraph: its value after the label says whether
// the card is 3.0 or 4.0.
void DocumentBuilder::NoteVersion() {
  const Run *r = para_.begin();
  while (r != para_.end() && !(r->kind == RunKind::Label && r->label == kVersionLabel)) ++r;
  if (r == para_.end()) return;
  raw_.clear();
  for (++r; r != para_.end(); ++r)
    if (r->kind == RunKind::Text) raw_ += r->text;
  modern_ = IsModernVersion(raw_);
}

void SplitLines(const Paragraph &p, std::vector<Line> *lines) {
  lines->clear();
  const Run *from = p.begin();
  for (const Run *r = p.begin(); r != p.end(); ++r) {
    if (r->kind != RunKind::LineEnd) continue;
    lines->push_back(Line{from, r});
    from = r + 1;
  }
  lines->push_back(Line{from, p.end()});
}

}  // namespace vcfhost
