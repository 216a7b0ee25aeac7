// How the host shows value bytes.  The filter hands them over as they are
// in the card file; the host reads them as UTF-8 when they are (or nearly
// are) UTF-8, else in the character set that the file or the property
// declares, else as Windows-1252.  Whatever the bytes, the result is valid
// UTF-8 and holds no control character other than tab and line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vcfilter.h"

namespace vcfhost {

enum class Charset : std::uint8_t {
  Auto,         // UTF-8 when the bytes are (nearly) UTF-8, else Windows-1252
  Utf8,         // as Auto: invalid UTF-8 is still shown as Windows-1252
  Windows1252,  // always Windows-1252, even when the bytes happen to be UTF-8
  Latin1,       // ISO-8859-1: bytes 0x80..0x9F are control characters
  Latin9,       // ISO-8859-15
  Ascii,        // 7-bit; bytes above 127 are decided as by Auto
  // Read through the system's converter (iconv; Windows: its code pages).
  ShiftJis,
  EucJp,
  Gbk,  // GB2312 and its extension GBK
  Gb18030,
  Big5,
  EucKr,
  Koi8R,
  Koi8U,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_9,
  Iso8859_13,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  Count
};

// The character set a CHARSET name stands for, ignoring case and the
// punctuation in it ("Shift_JIS", "shift-jis", "SJIS"); Auto for a name the
// host does not know.
Charset CharsetFromName(std::string_view name);

// The CHARSET=name in raw parameter text ("TYPE=WORK;CHARSET=ISO-8859-1"),
// ignoring case; Auto when there is none or the name is not known.
Charset CharsetInParameters(std::string_view raw);

// The character sets a card file declares in its CHARSET parameters, learnt
// from its bytes in order, in any pieces, in a few bytes of state.  A
// parameter is taken in the header of a property line (up to the first
// colon outside quotes, a folded header included).
class CharsetScan {
 public:
  void Feed(std::string_view bytes);
  // The one set the file declares besides UTF-8 and ASCII; Auto when it
  // declares none, or more than one.  Names the host does not know are left
  // out: nothing could read them.
  Charset Declared() const;

 private:
  const char *Skip(const char *p, const char *end);
  const char *Take(const char *p, const char *end);
  void StartProperty();  // a line that begins with no fold
  void EndName();
  void Learn();       // the CHARSET value just read
  void StartValue();  // the '=' after a parameter's name
  static bool CannotNameCharset(char c);
  enum class State : std::uint8_t { LineStart, Header, Value };
  enum class Param : std::uint8_t { None, Name, Charset, Other };
  State state_ = State::LineStart;
  Param param_ = Param::None;
  bool quoted_ = false;
  bool headerOpen_ = false;  // the line ended inside a header: a fold goes on with it
  std::uint8_t length_ = 0;
  char text_[40] = {};
  std::uint64_t seen_ = 0;  // bit per Charset
};

// Scans the data of an I/O object from its start with a fixed buffer and
// leaves it positioned at its start.  False when it cannot be read (what was
// read is learnt).
bool ScanCharsets(IoObject *io, CharsetScan *scan);

// The set a file declares (CharsetScan::Declared): known from the start
// (a scan before the drive, a render of recorded calls), or found the first
// time a value asks for it.  A value of printable ASCII or well-formed UTF-8
// reads the same whatever the file declares, so a file of nothing else is
// never scanned.  Found late only in the host's own I/O objects (ViewHostIo),
// whose bytes the scan reads where they lie without moving the position: so
// it may come while the filter reads the file.
class FileCharset {
 public:
  explicit FileCharset(Charset known) : known_(true), set_(known) {}
  explicit FileCharset(IoObject *io) : io_(io) {}
  FileCharset(const FileCharset &) = delete;
  FileCharset &operator=(const FileCharset &) = delete;
  Charset Get() const;

 private:
  IoObject *io_ = nullptr;
  mutable bool known_ = false;
  mutable Charset set_ = Charset::Auto;
};

// What decides how one value is read.
struct ValueContext {
  const FileCharset *file = nullptr;  // the set the file declares (null: none)
  Charset own = Charset::Auto;        // the CHARSET among the property's raw parameters
  bool modern = false;                // the card is VERSION 3.0 or 4.0
};

// True for a VERSION value of 3.0 or 4.0, blanks around it ignored.
bool IsModernVersion(std::string_view value);

// True when `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view bytes);

// True when bytes that are not valid UTF-8 are still read as UTF-8: at least
// two thirds of the bytes above 127 belong to well-formed UTF-8 sequences.
// The others then show as U+FFFD, one for each ill-formed piece (the
// longest start of a sequence, or a single byte).
bool IsNearlyUtf8(std::string_view bytes);

struct DecodeOptions {
  // What stands for a control character (C0 other than tab and line feed,
  // DEL, C1) and for a noncharacter.  Must itself be valid UTF-8.
  std::string_view controlReplacement = "\xEF\xBF\xBD";  // U+FFFD
  bool dropCarriageReturns = true;                       // false: a carriage return is a control
};

// Appends the value's text to show to `out`.  In order:
//  1. a 2.1 property's own CHARSET of Windows-1252, ISO-8859-1 or -15: that
//     table, whatever the bytes (a modern card's text is UTF-8: it skips
//     this step);
//  2. valid UTF-8: UTF-8;
//  3. the property's own CHARSET, else the file's one declared set, when the
//     bytes are well-formed in it (Windows-1252, and a file's ISO-8859-1,
//     which browsers read as Windows-1252, go on to 4);
//  4. nearly UTF-8 (IsNearlyUtf8): UTF-8, stray bytes as U+FFFD;
//  5. Windows-1252.
// Nothing is allocated but the growth of `out` (a thread opens the system's
// converter for a set once, on its first value in that set).
void DecodeValue(std::string_view bytes, const ValueContext &context, std::string *out,
                 const DecodeOptions &options = {});

// The same for bytes with only their own CHARSET (or none) to go by.
std::string DecodeText(std::string_view bytes, Charset charset = Charset::Auto,
                       const DecodeOptions &options = {});

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF, no surrogate).
void AppendUtf8(std::string *out, std::uint32_t codePoint);

}  // namespace vcfhost
