// The HTML writer: a document as one self-contained HTML5 page.  It needs no
// network, runs no script and says so in its Content-Security-Policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "host/vcfhost.h"

namespace vcfhost {

struct HtmlOptions {
  std::string lang = "en";  // the page's language: that of the label texts
  // The decoded objects of the drive the document was built from, in the
  // order they were announced (the k-th object of the document is the k-th
  // entry here).  Null, or an entry not extracted: the object is named only.
  const std::vector<AnnouncedObject> *objects = nullptr;
  // Objects announced before the first entry of `objects` (a document
  // written as it is read holds only the objects still to be shown).
  int objectsBefore = 0;
};

std::string WriteHtml(const Document &doc, const HtmlOptions &options);

// The same page in pieces, for a document written as it is read: the cards
// in order as they are complete, then the head (its title is the first
// card's name), then the tail.  `doc` supplies the style sheet and the
// objects; it must have its styles when the stream is made.
class HtmlStream {
 public:
  HtmlStream(const Document &doc, const HtmlOptions &options);
  ~HtmlStream();
  HtmlStream(const HtmlStream &) = delete;
  HtmlStream &operator=(const HtmlStream &) = delete;
  std::string Card(const Section &section);
  std::string Head() const;
  std::string Tail() const;

 private:
  struct Impl;
  Impl *impl_;
};

// Text made safe for element content and quoted attribute values.
std::string EscapeHtml(std::string_view text);

// Standard base64 (RFC 4648) with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// The SHA-256 digest of `bytes`, 32 bytes.
std::string Sha256(std::string_view bytes);

// Width and height in pixels that a JPEG, PNG, GIF or BMP header declares;
// false when the bytes are none of these or the header is cut short.
bool ImageDimensions(std::string_view bytes, int *width, int *height);

}  // namespace vcfhost
