// The HTML writer: a document as one self-contained HTML5 page.  It needs no
// network, runs no script and says so in its Content-Security-Policy.
#pragma once

#include <string>
#include <string_view>

namespace vcfhost {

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
