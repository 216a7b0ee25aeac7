// How the host shows value bytes.  The filter hands them over as they are
// in the card file; the host takes valid UTF-8 as UTF-8 and anything else as
// Windows-1252, unless a CHARSET it can see says otherwise.  Whatever the
// bytes, the result is valid UTF-8 and holds no control character other
// than tab and line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vcfhost {

enum class Charset {
  Auto,         // UTF-8 when the bytes are valid UTF-8, else Windows-1252
  Utf8,         // as Auto: invalid UTF-8 is still shown as Windows-1252
  Windows1252,  // always Windows-1252, even when the bytes happen to be UTF-8
  Latin1,       // ISO-8859-1: bytes 0x80..0x9F are control characters
  Latin9,       // ISO-8859-15
  Ascii,        // 7-bit; bytes above 127 are decided as by Auto
};

// The character set a CHARSET name stands for, ignoring case; Auto for a
// name the host does not know.
Charset CharsetFromName(std::string_view name);

// The CHARSET=name in raw parameter text ("TYPE=WORK;CHARSET=ISO-8859-1"),
// ignoring case; Auto when there is none or the name is not known.
Charset CharsetInParameters(std::string_view raw);

// True when `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view bytes);

struct DecodeOptions {
  // What stands for a control character (C0 other than tab and line feed,
  // DEL, C1) and for a noncharacter.  Must itself be valid UTF-8.
  std::string_view controlReplacement = "\xEF\xBF\xBD";  // U+FFFD
  bool dropCarriageReturns = true;                       // false: a carriage return is a control
};

// The bytes as UTF-8 text to show.
std::string DecodeText(std::string_view bytes, Charset charset = Charset::Auto,
                       const DecodeOptions &options = {});

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF, no surrogate).
void AppendUtf8(std::string *out, std::uint32_t codePoint);

}  // namespace vcfhost
