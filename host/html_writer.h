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
};

std::string WriteHtml(const Document &doc, const HtmlOptions &options);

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
