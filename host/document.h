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

#include "host/vcfhost.h"

namespace vcfhost {

// Label texts by identifier.
class LabelTable {
 public:
  // The English texts built into the host.
  static LabelTable BuiltIn();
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
};

// Builds the document from the output calls of one drive.
Document BuildDocument(const std::vector<Event> &events, const LabelTable &labels);

// The readable text of a document.
std::string WriteText(const Document &doc);

// What an object's first bytes say it is: the file extension ("jpg", "png",
// "gif", "bmp", "tif", "wav", or "bin") and a short description.
struct ObjectType {
  const char *extension;
  const char *description;
};
ObjectType DetectObjectType(std::string_view bytes);

}  // namespace vcfhost
