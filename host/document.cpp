// Building the document model from the recorded output calls, the label
// table, and recognising what an embedded object holds.
#include "host/document.h"

#include <algorithm>
#include <cstdlib>

namespace vcfhost {

// data/labels-en.txt, -de.txt and -fr.txt, embedded at build time.
extern const char kBuiltInLabels[];
extern const char kBuiltInLabelsDe[];
extern const char kBuiltInLabelsFr[];

LabelTable LabelTable::BuiltIn() {
  LabelTable t;
  std::string ignored;
  t.Parse(kBuiltInLabels, &ignored);
  return t;
}

bool LabelTable::BuiltIn(std::string_view lang, LabelTable *table) {
  const char *text = lang == "en"   ? kBuiltInLabels
                     : lang == "de" ? kBuiltInLabelsDe
                     : lang == "fr" ? kBuiltInLabelsFr
                                    : nullptr;
  if (text == nullptr) return false;
  LabelTable t;
  std::string ignored;
  t.Parse(text, &ignored);
  *table = std::move(t);
  return true;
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
void AppendChar(std::string *s, std::int32_t ch) {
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

class Builder {
 public:
  explicit Builder(const LabelTable &labels) : labels_(labels) {}

  void Take(const OutputCall &c) {
    auto arg = [&](std::size_t i) { return i < c.args.size() ? c.args[i] : 0; };
    switch (c.slot) {
      case VW_SO_SECTIONSTART:
        EndSection();
        doc_.sections.emplace_back();
        inSection_ = true;
        break;
      case VW_SO_STYLEBEGIN: {
        StyleDef d;
        d.id = arg(1);
        d.kind = c.record.size() > 2 ? c.record[2] : VW_STYLE_CHARACTER;
        doc_.styles[d.id] = d;
        defining_ = d.id;
        break;
      }
      case VW_SO_STYLEEND:
        defining_ = -1;
        break;
      case VW_SO_CHARHEIGHT:
        if (defining_ >= 0) doc_.styles[defining_].charHeight = arg(0);
        break;
      case VW_SO_TABSTOP:
        if (defining_ >= 0 && c.record.size() >= 4) {
          VwTabStop t{c.record[0], c.record[1], c.record[2], c.record[3]};
          doc_.styles[defining_].tabStops.push_back(t);
        }
        break;
      case VW_SO_COMMAND:
        Command(arg(0), arg(1), arg(2), arg(3));
        break;
      case VW_SO_CHAR: {
        Paragraph &p = Para();
        if (p.runs.empty() || p.runs.back().kind != RunKind::Text ||
            p.runs.back().style != charStyle_)
          Add(RunKind::Text);
        AppendChar(&p.runs.back().text, arg(0));
        break;
      }
      case VW_SO_SPECIAL:
        if (arg(0) == VW_SPECIAL_TAB) Add(RunKind::Tab);
        if (arg(0) == VW_SPECIAL_LINE_END) Add(RunKind::LineEnd);
        if (arg(0) == VW_SPECIAL_SEPARATOR) Add(RunKind::Separator);
        break;
      case VW_SO_STRINGBYID: {
        Run &r = Add(RunKind::Label);
        r.label = arg(0);
        r.text = labels_.Text(arg(0));
        break;
      }
      case VW_SO_EMBEDDEDOBJECT: {
        ObjectEntry o;
        o.number = static_cast<int>(doc_.objects.size()) + doc_.objectsDropped + 1;
        if (rangePending_) {
          o.start = rangeStart_;
          o.end = rangeEnd_;
        }
        rangePending_ = false;
        doc_.objects.push_back(o);
        Add(RunKind::Object).object = o.number;
        break;
      }
      case VW_SO_BREAK:
        if (arg(0) == VW_BREAK_PARAGRAPH) {
          Para();  // a paragraph with nothing in it still counts
          EndParagraph();
        } else {
          EndSection();
        }
        break;
      default:
        break;  // GetObjectContext, ReportFailure: nothing to show
    }
  }

  Document Finish() {
    EndSection();
    return std::move(doc_);
  }

  const Document &Peek() const { return doc_; }
  void SetDeclared(Charset declared) { doc_.declared = declared; }

  // Ends what is open and leaves the document in place.
  const Document &Complete() {
    EndSection();
    return doc_;
  }

  // Keeps only the section being built, and the objects from the first one
  // that section refers to (later objects are still to come).
  void DropCompleteSections() {
    if (doc_.sections.size() < 2) return;
    doc_.sections.erase(doc_.sections.begin(), doc_.sections.end() - 1);
    int firstKept = static_cast<int>(doc_.objects.size()) + doc_.objectsDropped + 1;
    auto consider = [&](const Paragraph &p) {
      for (const Run &r : p.runs)
        if (r.kind == RunKind::Object) firstKept = std::min(firstKept, r.object);
    };
    for (const Paragraph &p : doc_.sections.back().paragraphs) consider(p);
    if (paraOpen_) consider(para_);
    const int drop = firstKept - doc_.objectsDropped - 1;
    if (drop > 0) {
      doc_.objects.erase(doc_.objects.begin(), doc_.objects.begin() + drop);
      doc_.objectsDropped += drop;
    }
  }

 private:
  void Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) {
    if (code == VW_CMD_ATTRIBUTE) {
      if (defining_ >= 0) doc_.styles[defining_].attributes[a] = b;
    } else if (code == VW_CMD_APPLY_STYLE) {
      auto it = doc_.styles.find(b);
      if (it != doc_.styles.end() && it->second.kind == VW_STYLE_PARAGRAPH)
        Para().style = b;
      else
        charStyle_ = b;
    } else if (code == VW_CMD_OBJECT_DATA) {
      rangePending_ = true;
      rangeStart_ = b;
      rangeEnd_ = c;
    }
  }

  Paragraph &Para() {
    if (!inSection_) {
      doc_.sections.emplace_back();
      inSection_ = true;
    }
    if (!paraOpen_) {
      para_ = Paragraph{};
      paraOpen_ = true;
    }
    return para_;
  }

  Run &Add(RunKind kind) {
    Paragraph &p = Para();
    Run r;
    r.kind = kind;
    r.style = charStyle_;
    p.runs.push_back(std::move(r));
    return p.runs.back();
  }

  void EndParagraph() {
    if (!paraOpen_) return;
    doc_.sections.back().paragraphs.push_back(std::move(para_));
    paraOpen_ = false;
  }

  // A paragraph left open at the end of a card still belongs to it.
  void EndSection() {
    if (paraOpen_ && !para_.runs.empty()) EndParagraph();
    paraOpen_ = false;
    inSection_ = false;
    charStyle_ = -1;
  }

  const LabelTable &labels_;
  Document doc_;
  bool inSection_ = false;
  bool paraOpen_ = false;
  Paragraph para_;
  int charStyle_ = -1;
  int defining_ = -1;
  bool rangePending_ = false;
  std::int32_t rangeStart_ = -1, rangeEnd_ = -1;
};

}  // namespace

Document BuildDocument(const std::vector<Event> &events, const LabelTable &labels) {
  Builder b(labels);
  for (const Event &e : events)
    if (!e.isHostCall) b.Take(e.out);
  return b.Finish();
}

std::vector<Line> SplitLines(const Paragraph &p) {
  std::vector<Line> lines(1);
  for (const Run &r : p.runs) {
    if (r.kind == RunKind::LineEnd)
      lines.emplace_back();
    else
      lines.back().push_back(&r);
  }
  return lines;
}

ValueContext CardContext(const Document &doc, const Section &section) {
  constexpr std::int32_t kVersionLabel = 79411;
  ValueContext context;
  context.declared = doc.declared;
  for (const Paragraph &p : section.paragraphs) {
    auto label = std::find_if(p.runs.begin(), p.runs.end(), [](const Run &r) {
      return r.kind == RunKind::Label && r.label == kVersionLabel;
    });
    if (label == p.runs.end()) continue;
    std::string value;
    for (auto r = label + 1; r != p.runs.end(); ++r)
      if (r->kind == RunKind::Text) value += r->text;
    context.modern = IsModernVersion(value);
    break;
  }
  return context;
}

const ObjectEntry *Document::Object(int number) const {
  const long k = static_cast<long>(number) - objectsDropped - 1;
  if (k < 0 || static_cast<std::size_t>(k) >= objects.size()) return nullptr;
  return &objects[static_cast<std::size_t>(k)];
}

struct DocumentBuilder::Impl {
  explicit Impl(const LabelTable &labels) : builder(labels) {}
  Builder builder;
};

DocumentBuilder::DocumentBuilder(const LabelTable &labels) : impl_(new Impl(labels)) {}
DocumentBuilder::~DocumentBuilder() { delete impl_; }
void DocumentBuilder::Take(const OutputCall &call) { impl_->builder.Take(call); }
void DocumentBuilder::SetDeclared(Charset declared) { impl_->builder.SetDeclared(declared); }
const Document &DocumentBuilder::Current() const { return impl_->builder.Peek(); }
void DocumentBuilder::DropCompleteSections() { impl_->builder.DropCompleteSections(); }
Document DocumentBuilder::Finish() { return impl_->builder.Finish(); }
const Document &DocumentBuilder::Complete() { return impl_->builder.Complete(); }

}  // namespace vcfhost
