// The HTML writer: a document as one self-contained HTML5 page.  It needs no
// network, runs no script and says so in its Content-Security-Policy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/markup.h"
#include "host/output.h"

namespace vcfhost {

class ObjectBytes;

// Text made safe for element content and quoted attribute values: returned,
// appended to a string or to markup, or put into an output.
std::string EscapeHtml(std::string_view text);
void AppendEscaped(std::string *out, std::string_view text);
void AppendEscaped(Markup *out, std::string_view text);
void PutEscaped(Output &out, std::string_view text);
// Bytes of a card escaped onto `out` when every reading shows them as they
// are (printable ASCII, and plain two-byte UTF-8 where `twoByte` allows it:
// ShownAsTheyAre), found in the same pass; false, and `out` as it was, when
// they are not.
bool AppendShownEscaped(Markup *out, std::string_view bytes, bool twoByte);

// Standard base64 (RFC 4648) with padding, no line breaks: of `n` bytes
// into `out`, which has room for (n + 2) / 3 * 4 (the end of what was
// written), or returned.
char *EncodeBase64(const unsigned char *bytes, std::size_t n, char *out);
std::string Base64Encode(std::string_view bytes);
// Every byte of an object into `out`, in bounded chunks.
void PutBase64(ObjectBytes *bytes, Output &out);

// The SHA-256 digest of `bytes`, 32 bytes.
std::string Sha256(std::string_view bytes);

// Width and height in pixels that a JPEG, PNG, GIF or BMP header declares;
// false when the bytes are none of these or the header is cut short.
bool ImageDimensions(std::string_view bytes, int *width, int *height);

}  // namespace vcfhost
