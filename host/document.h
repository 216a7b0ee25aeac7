// The document a card file becomes: sections (one per card) of paragraphs,
// each a row of runs in a style.  It is built from the recorded output calls
// and knows nothing of how it is shown; the writers (text, later others)
// work from it alone.
#pragma once

#include <cstdint>
#include <map>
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
  // The built-in texts of a language ("en", "de", "fr"); false when the
  // host has none for it.
  static bool BuiltIn(std::string_view lang, LabelTable *table);
  // Parses lines "identifier<TAB>text"; empty lines and lines beginning with
  // "#" are skipped.  False with a message naming the line on a bad line.
  bool Parse(std::string_view text, std::string *error);
  // The text of a label; an identifier the table lacks gives "[79399]".
  std::string Text(std::int32_t id) const;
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

enum class RunKind { Text, Tab, LineEnd, Separator, Label, Object };

struct Run {
  RunKind kind = RunKind::Text;
  int style = -1;          // character style in force (-1: none applied yet)
  std::string text;        // Text: the bytes; Label: the resolved text
  std::int32_t label = 0;  // Label: the identifier
  int object = 0;          // Object: number, 1-based, into Document::objects
};

struct Paragraph {
  int style = -1;  // paragraph style applied (-1: none, as in the summary block)
  std::vector<Run> runs;
};

struct Section {
  std::vector<Paragraph> paragraphs;
};

// An embedded object where it stands, and what the host made of it.
struct ObjectEntry {
  int number = 0;
  std::int32_t start = -1, end = -1;  // the base64 text in the card file
  bool extracted = false;
  std::uint64_t size = 0;  // decoded bytes
  std::string kind;        // "JPEG image", ... from the data's first bytes
  std::string file;        // where it was written; empty: not written
};

struct Document {
  std::map<int, StyleDef> styles;
  std::vector<Section> sections;
  std::vector<ObjectEntry> objects;
  int objectsDropped = 0;  // objects[k] has the number objectsDropped + k + 1
  // The one character set the card file declares (CharsetScan); set by
  // whoever scanned the file.
  Charset declared = Charset::Auto;
  // The entry of object `number`, or null when it is not (or no longer) held.
  const ObjectEntry *Object(int number) const;
};

// The lines of a paragraph: its runs split at each line end (a paragraph
// that ends with a line end has an empty last line).
using Line = std::vector<const Run *>;
std::vector<Line> SplitLines(const Paragraph &p);

// The reading of the values of a card: the file's declared set, and whether
// the card's VERSION (its first Version paragraph) is 3.0 or 4.0.
ValueContext CardContext(const Document &doc, const Section &section);

// Builds the document from the output calls of one drive.
Document BuildDocument(const std::vector<Event> &events, const LabelTable &labels);

// Builds a document call by call, and hands out the sections that are
// complete (a later section has begun) so that a long document can be
// written as it is read.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(const LabelTable &labels);
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder &) = delete;
  DocumentBuilder &operator=(const DocumentBuilder &) = delete;
  void Take(const OutputCall &call);
  // The character set the file declares (Document::declared).
  void SetDeclared(Charset declared);
  // The document so far; its complete sections are all but the last.
  const Document &Current() const;
  // Drops the complete sections and the objects that only they hold.
  void DropCompleteSections();
  Document Finish();
  // Ends the last section and leaves the document where Current() has it.
  const Document &Complete();

 private:
  struct Impl;
  Impl *impl_;
};

// The readable text of a document.
std::string WriteText(const Document &doc);

// The same, one section at a time: the text of `section`, preceded by the
// blank line between cards unless it is the first card written.
std::string WriteTextSection(const Document &doc, const Section &section, bool *firstCard);

// What an object's first bytes say it is: the file extension ("jpg", "png",
// "gif", "bmp", "tif", "wav", or "bin") and a short description.
struct ObjectType {
  const char *extension;
  const char *description;
};
ObjectType DetectObjectType(std::string_view bytes);

}  // namespace vcfhost
