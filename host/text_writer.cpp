// The text writer: a document as plain text for a terminal.  Per card: the
// summary block (the name underlined), a blank line, then every property as
// its label line with the value in a value column; one blank line between
// cards.
#include <algorithm>

#include "host/charset.h"
#include "host/document.h"

namespace vcfhost {
namespace {

constexpr int kIndentColumn = 4;  // component labels and notes
constexpr int kValueColumn = 24;  // values

// Value bytes reach the host in the card's own character set (charset.h
// decides how to read them).  Carriage returns vanish and other control
// characters show as "?".
std::string Printable(const std::string &bytes, const ValueContext &context = {}) {
  DecodeOptions options;
  options.controlReplacement = "?";
  std::string out;
  DecodeValue(bytes, context, &out, options);
  return out;
}

int Width(const std::string &s) {
  int n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string CollapseBlanks(const std::string &s) {
  std::string out;
  for (char ch : s) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  return RightTrim(out);
}

std::string ObjectText(const Document &doc, int number) {
  const std::string n = std::to_string(number);
  const ObjectEntry *entry = doc.Object(number);
  if (entry == nullptr) return "[object " + n + "]";
  const ObjectEntry &o = *entry;
  if (!o.extracted)
    return "[object " + n + ": not extracted, base64 text at bytes " + std::to_string(o.start) +
           ".." + std::to_string(o.end) + "]";
  std::string t = "[object " + n + ": " + o.kind + ", " + std::to_string(o.size) +
                  (o.size == 1 ? " byte" : " bytes");
  if (!o.file.empty()) t += ", written to " + o.file;
  return t + "]";
}

// The lines of a paragraph without the empty one after a final line end.
std::vector<Line> TextLines(const Paragraph &p) {
  std::vector<Line> lines = SplitLines(p);
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Lays out one line's runs after `text`, whose width is `col`.
class LineRenderer {
 public:
  LineRenderer(const Document &doc, std::string *text, int col, const ValueContext &context)
      : doc_(doc), text_(*text), col_(col), context_(context) {}

  void Render(const Line &line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
      const Run &r = *line[i];
      switch (r.kind) {
        case RunKind::Text: {
          const std::string t = Printable(r.text, context_);
          const std::size_t first = t.find_first_not_of(' ');
          if (first != std::string::npos && t[first] == ')') inList_ = false;
          Put(t);
          const std::size_t last = t.find_last_not_of(' ');
          if (last != std::string::npos && t[last] == '(') inList_ = true;
          break;
        }
        case RunKind::Label:
          Put(Printable(r.text));
          break;
        case RunKind::Tab:
          if (col_ < kIndentColumn)
            PadTo(kIndentColumn);
          else if (col_ < kValueColumn)
            PadTo(kValueColumn);
          else
            PadTo((col_ / 8 + 1) * 8);
          break;
        case RunKind::Separator: {
          // Inside a parenthesised type list entries are separated by
          // commas; elsewhere (the parts of a name) by a blank.
          const bool nextBlank = i + 1 < line.size() && line[i + 1]->kind == RunKind::Text &&
                                 !line[i + 1]->text.empty() && line[i + 1]->text[0] == ' ';
          if (inList_)
            Put(nextBlank ? "," : ", ");
          else
            Put(" ");
          break;
        }
        case RunKind::Object:
          PadTo(kValueColumn);
          Put(ObjectText(doc_, r.object));
          break;
        case RunKind::LineEnd:
          break;
      }
    }
  }
  void PadTo(int column) {
    while (col_ < column) Put(" ");
  }
  int Column() const { return col_; }

 private:
  void Put(const std::string &s) {
    text_ += s;
    col_ += Width(s);
  }
  const Document &doc_;
  std::string &text_;
  int col_;
  ValueContext context_;
  bool inList_ = false;
};

bool BeginsValue(const Line &line) {
  if (!line.empty() && line[0]->kind == RunKind::Object) return true;
  return line.size() >= 2 && line[0]->kind == RunKind::Tab && line[1]->kind == RunKind::Tab;
}

// A property paragraph: the label line, then the value lines.  A value whose
// first line follows a label line short enough is put beside the label.
void WriteProperty(const Document &doc, const Paragraph &p, const ValueContext &card,
                   std::vector<std::string> *out) {
  std::vector<Line> lines = TextLines(p);
  std::size_t i = 0;
  while (i < lines.size() && lines[i].empty()) ++i;  // line ends left over before it
  if (i == lines.size()) return;
  // A CHARSET among the raw parameters that the label line of an
  // unrecognised property shows says how its value is to be read.
  std::string raw;
  for (const Run *r : lines[i])
    if (r->kind == RunKind::Text) raw += r->text;
  ValueContext context = card;
  context.own = CharsetInParameters(raw);
  std::string text;
  {
    LineRenderer label(doc, &text, 0, card);
    label.Render(lines[i], 0);
  }
  // The label line: the label and its type or parameter list, the filter's
  // run of blanks between them closed up to one.
  text = CollapseBlanks(text);
  ++i;
  LineRenderer rest(doc, &text, Width(text), context);
  if (i < lines.size() && BeginsValue(lines[i]) && rest.Column() < kValueColumn - 1) {
    rest.PadTo(kValueColumn);
    rest.Render(lines[i], lines[i][0]->kind == RunKind::Object ? 0 : 2);
    ++i;
  }
  out->push_back(RightTrim(text));
  for (; i < lines.size(); ++i) {
    std::string t;
    LineRenderer r(doc, &t, 0, context);
    r.Render(lines[i], 0);
    out->push_back(RightTrim(t));
  }
}

// A paragraph of the summary block: its lines as they come, blanks
// collapsed, empty lines dropped; the name (the largest heading) underlined.
void WriteSummary(const Document &doc, const Paragraph &p, const ValueContext &card,
                  int largestHeight, std::vector<std::string> *out) {
  for (const Line &line : TextLines(p)) {
    std::string t;
    LineRenderer r(doc, &t, 0, card);
    r.Render(line, 0);
    t = CollapseBlanks(t);
    if (t.empty()) continue;
    int style = -1;
    for (const Run *run : line)
      if (run->kind == RunKind::Text || run->kind == RunKind::Label) {
        style = run->style;
        break;
      }
    auto it = doc.styles.find(style);
    const bool title =
        largestHeight > 0 && it != doc.styles.end() && it->second.charHeight == largestHeight;
    out->push_back(t);
    if (title) out->push_back(std::string(static_cast<std::size_t>(Width(t)), '='));
  }
}

}  // namespace

std::string WriteTextSection(const Document &doc, const Section &section, bool *firstCard) {
  int largestHeight = 0;
  for (const auto &[id, s] : doc.styles) largestHeight = std::max(largestHeight, s.charHeight);
  std::vector<std::string> summary, properties;
  const ValueContext card = CardContext(doc, section);
  for (const Paragraph &p : section.paragraphs) {
    if (p.style < 0 && properties.empty())
      WriteSummary(doc, p, card, largestHeight, &summary);
    else
      WriteProperty(doc, p, card, &properties);
  }
  std::string text;
  if (summary.empty() && properties.empty()) return text;
  if (!*firstCard) text += '\n';
  *firstCard = false;
  for (const std::string &l : summary) text += l + '\n';
  if (!summary.empty() && !properties.empty()) text += '\n';
  for (const std::string &l : properties) text += l + '\n';
  return text;
}

std::string WriteText(const Document &doc) {
  std::string text;
  bool firstCard = true;
  for (const Section &section : doc.sections) text += WriteTextSection(doc, section, &firstCard);
  return text;
}

}  // namespace vcfhost
