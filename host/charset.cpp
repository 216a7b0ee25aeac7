// Character sets in the host: recognising UTF-8, the sets a file declares,
// the single-byte tables and the system's converters, and turning any bytes
// into UTF-8 that is safe to show.
#include "host/charset.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "host/find_mark.h"
#include "host/vcfhost.h"

namespace vcfhost {
namespace {

// A name as it is compared: lower case, without the punctuation that
// writers put in or leave out ("Shift_JIS", "ISO8859-5", "utf_8").  No set
// has a longer key than the buffer; a name too long for it is no set.
class NameKey {
 public:
  explicit NameKey(std::string_view name) {
    for (const char ch : name) {
      if (Ignored(ch)) continue;
      if (length_ == sizeof key_) {
        length_ = 0;  // matches nothing
        return;
      }
      key_[length_++] = Lower(ch);
    }
  }
  // Whether `name` has the key `key`, as far as it takes to tell: most
  // names differ from it in their first letter.
  static bool Matches(std::string_view name, std::string_view key) {
    std::size_t k = 0;
    for (const char ch : name) {
      if (Ignored(ch)) continue;
      if (k == key.size() || Lower(ch) != key[k]) return false;
      ++k;
    }
    return k == key.size() && k > 0;
  }
  static bool Ignored(char c) { return c == '-' || c == '_' || c == ' ' || c == '.'; }
  // ASCII case alone: names are ASCII, and no byte above it may fold into
  // one (as a locale's table could).
  static char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  // Whether `text` is `lower` but for the case of its letters.
  static bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (Lower(text[i]) != lower[i]) return false;
    return true;
  }
  bool operator==(std::string_view other) const {
    return length_ > 0 && std::string_view(key_, length_) == other;
  }

 private:
  char key_[24] = {};
  std::size_t length_ = 0;
};

struct NameEntry {
  const char *key;  // as NameKey gives it
  Charset set;
};

constexpr NameEntry kNames[] = {
    {"utf8", Charset::Utf8},
    {"windows1252", Charset::Windows1252},
    {"cp1252", Charset::Windows1252},
    {"xcp1252", Charset::Windows1252},
    {"iso88591", Charset::Latin1},
    {"latin1", Charset::Latin1},
    {"iso885915", Charset::Latin9},
    {"latin9", Charset::Latin9},
    {"usascii", Charset::Ascii},
    {"ascii", Charset::Ascii},
    {"shiftjis", Charset::ShiftJis},
    {"sjis", Charset::ShiftJis},
    {"xsjis", Charset::ShiftJis},
    {"mskanji", Charset::ShiftJis},
    {"windows31j", Charset::ShiftJis},
    {"cp932", Charset::ShiftJis},
    {"eucjp", Charset::EucJp},
    {"xeucjp", Charset::EucJp},
    {"gb2312", Charset::Gbk},
    {"gbk", Charset::Gbk},
    {"cp936", Charset::Gbk},
    {"gb18030", Charset::Gb18030},
    {"big5", Charset::Big5},
    {"cp950", Charset::Big5},
    {"euckr", Charset::EucKr},
    {"cp949", Charset::EucKr},
    {"koi8r", Charset::Koi8R},
    {"koi8u", Charset::Koi8U},
    {"iso88592", Charset::Iso8859_2},
    {"latin2", Charset::Iso8859_2},
    {"iso88593", Charset::Iso8859_3},
    {"iso88594", Charset::Iso8859_4},
    {"iso88595", Charset::Iso8859_5},
    {"iso88596", Charset::Iso8859_6},
    {"iso88597", Charset::Iso8859_7},
    {"iso88598", Charset::Iso8859_8},
    {"iso88599", Charset::Iso8859_9},
    {"latin5", Charset::Iso8859_9},
    {"iso885913", Charset::Iso8859_13},
    {"windows874", Charset::Windows874},
    {"cp874", Charset::Windows874},
    {"windows1250", Charset::Windows1250},
    {"cp1250", Charset::Windows1250},
    {"windows1251", Charset::Windows1251},
    {"cp1251", Charset::Windows1251},
    {"windows1253", Charset::Windows1253},
    {"cp1253", Charset::Windows1253},
    {"windows1254", Charset::Windows1254},
    {"cp1254", Charset::Windows1254},
    {"windows1255", Charset::Windows1255},
    {"cp1255", Charset::Windows1255},
    {"windows1256", Charset::Windows1256},
    {"cp1256", Charset::Windows1256},
    {"windows1257", Charset::Windows1257},
    {"cp1257", Charset::Windows1257},
    {"windows1258", Charset::Windows1258},
    {"cp1258", Charset::Windows1258},
};

// How the system converts the sets of the converter: the iconv name and the
// Windows code page, in the order of the Charset values from ShiftJis on.
// The names are those of the Windows code pages, so that both systems read
// a value alike (Shift_JIS as written by phones is code page 932).
struct Converter {
  Charset set;
  const char *iconvName;
  unsigned codePage;
};

constexpr Converter kConverters[] = {
    {Charset::ShiftJis, "CP932", 932},
    {Charset::EucJp, "EUC-JP", 20932},
    {Charset::Gbk, "CP936", 936},
    {Charset::Gb18030, "GB18030", 54936},
    {Charset::Big5, "CP950", 950},
    {Charset::EucKr, "CP949", 949},
    {Charset::Koi8R, "KOI8-R", 20866},
    {Charset::Koi8U, "KOI8-U", 21866},
    {Charset::Iso8859_2, "ISO-8859-2", 28592},
    {Charset::Iso8859_3, "ISO-8859-3", 28593},
    {Charset::Iso8859_4, "ISO-8859-4", 28594},
    {Charset::Iso8859_5, "ISO-8859-5", 28595},
    {Charset::Iso8859_6, "ISO-8859-6", 28596},
    {Charset::Iso8859_7, "ISO-8859-7", 28597},
    {Charset::Iso8859_8, "ISO-8859-8", 28598},
    {Charset::Iso8859_9, "ISO-8859-9", 28599},
    {Charset::Iso8859_13, "ISO-8859-13", 28603},
    {Charset::Windows874, "CP874", 874},
    {Charset::Windows1250, "CP1250", 1250},
    {Charset::Windows1251, "CP1251", 1251},
    {Charset::Windows1253, "CP1253", 1253},
    {Charset::Windows1254, "CP1254", 1254},
    {Charset::Windows1255, "CP1255", 1255},
    {Charset::Windows1256, "CP1256", 1256},
    {Charset::Windows1257, "CP1257", 1257},
    {Charset::Windows1258, "CP1258", 1258},
};
constexpr std::size_t kFirstConverted = static_cast<std::size_t>(Charset::ShiftJis);

constexpr bool ConvertersInOrder() {
  for (std::size_t k = 0; k < std::size(kConverters); ++k)
    if (static_cast<std::size_t>(kConverters[k].set) != kFirstConverted + k) return false;
  return std::size(kConverters) == static_cast<std::size_t>(Charset::Count) - kFirstConverted;
}
static_assert(ConvertersInOrder(), "one converter per set, in the order of the Charset values");

constexpr bool IsConverted(Charset set) {
  return static_cast<std::size_t>(set) >= kFirstConverted && set != Charset::Count;
}

const Converter &ConverterOf(Charset set) {
  return kConverters[static_cast<std::size_t>(set) - kFirstConverted];
}

// The sets read with a table of the host, whatever the bytes, when a 2.1
// property names them itself.
constexpr bool IsTable(Charset set) {
  return set == Charset::Windows1252 || set == Charset::Latin1 || set == Charset::Latin9;
}

// One step through UTF-8 at s[i]: a well-formed sequence (its length and
// code point), or an ill-formed piece: the longest start of a sequence that
// could still have become well-formed, at least one byte.
struct Utf8Step {
  std::size_t length;
  std::uint32_t cp;
  bool valid;
};

Utf8Step StepAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, b0, true};
  std::size_t len = 0;
  std::uint32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {1, 0xFFFD, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {k, 0xFFFD, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {k, 0xFFFD, false};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {len, cp, true};
}

bool IsNoncharacter(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu;
}

bool IsControl(std::uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F);
}

// Where decoded code points go: controls and noncharacters replaced,
// carriage returns dropped if asked.
struct Sink {
  std::string *out;
  const DecodeOptions &options;
  void Put(std::uint32_t cp) const {
    if (cp == '\r' && options.dropCarriageReturns) return;
    if (IsControl(cp) || IsNoncharacter(cp))
      out->append(options.controlReplacement);
    else
      AppendUtf8(out, cp);
  }
};

// Windows-1252 bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::uint32_t Latin9(unsigned char c) {
  switch (c) {
    case 0xA4:
      return 0x20AC;
    case 0xA6:
      return 0x0160;
    case 0xA8:
      return 0x0161;
    case 0xB4:
      return 0x017D;
    case 0xB8:
      return 0x017E;
    case 0xBC:
      return 0x0152;
    case 0xBD:
      return 0x0153;
    case 0xBE:
      return 0x0178;
    default:
      return c;
  }
}

// Windows-1252, ISO-8859-1 or ISO-8859-15, byte by byte.
void DecodeTable(std::string_view bytes, Charset set, const Sink &sink) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    std::uint32_t cp = c;
    if (set == Charset::Windows1252 && c >= 0x80 && c <= 0x9F) {
      cp = kCp1252High[c - 0x80];
      if (cp == 0) cp = 0xFFFD;  // undefined in the code page
    } else if (set == Charset::Latin9) {
      cp = Latin9(c);
    }
    sink.Put(cp);
  }
}

void DecodeUtf8(std::string_view bytes, const Sink &sink) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = StepAt(bytes, i);
    sink.Put(step.cp);
    i += step.length;
  }
}

#if defined(_WIN32)

// The system's code pages.  The bytes are converted whole into UTF-16, which
// never needs more units than there are bytes; the buffer of the thread is
// kept for the next value.
bool DecodeConverted(std::string_view bytes, Charset set, const Sink &sink) {
  thread_local std::wstring units;
  if (bytes.empty()) return true;
  if (bytes.size() > 0x7FFFFFFF) return false;
  const int size = static_cast<int>(bytes.size());
  if (units.size() < bytes.size()) units.resize(bytes.size());
  const int n = MultiByteToWideChar(ConverterOf(set).codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                    size, units.data(), size);
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) {
    std::uint32_t cp = static_cast<std::uint16_t>(units[static_cast<std::size_t>(i)]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[static_cast<std::size_t>(i + 1)]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    sink.Put(cp);
  }
  return true;
}

#else

// iconv of the C library.  Each thread opens a set's descriptor on its
// first value in that set and keeps it; the output goes through a small
// buffer, which iconv fills with whole characters only.
class Descriptors {
 public:
  ~Descriptors() {
    for (iconv_t cd : cd_)
      if (cd != kNone && cd != kFailed) iconv_close(cd);
  }
  iconv_t Of(Charset set) {
    iconv_t &cd = cd_[static_cast<std::size_t>(set) - kFirstConverted];
    if (cd == kNone) cd = iconv_open("UTF-8", ConverterOf(set).iconvName);
    return cd;
  }
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);

 private:
  static inline const iconv_t kNone = nullptr;
  iconv_t cd_[std::size(kConverters)] = {};
};

bool DecodeConverted(std::string_view bytes, Charset set, const Sink &sink) {
  thread_local Descriptors descriptors;
  const iconv_t cd = descriptors.Of(set);
  if (cd == Descriptors::kFailed) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
  const std::size_t mark = sink.out->size();
  char *in = const_cast<char *>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buffer[256];
  bool more = true;
  while (more) {
    char *o = buffer;
    std::size_t oLeft = sizeof buffer;
    const std::size_t r =
        inLeft > 0 ? iconv(cd, &in, &inLeft, &o, &oLeft) : iconv(cd, nullptr, nullptr, &o, &oLeft);
    const bool full = r == static_cast<std::size_t>(-1) && errno == E2BIG;
    if (r == static_cast<std::size_t>(-1) && !full) {
      // Not well-formed in the set (or cut short): the value is read otherwise.
      sink.out->resize(mark);
      return false;
    }
    DecodeUtf8(std::string_view(buffer, static_cast<std::size_t>(o - buffer)), sink);
    more = full || inLeft > 0;
  }
  return true;
}

#endif

// The set a value that is not UTF-8 is tried in: its own, else the file's.
Charset FallbackSet(const ValueContext &context) {
  const Charset own = context.own;
  if (own != Charset::Auto && own != Charset::Utf8 && own != Charset::Ascii) return own;
  const Charset declared = context.file != nullptr ? context.file->Get() : Charset::Auto;
  switch (declared) {
    case Charset::Auto:
    case Charset::Utf8:
    case Charset::Ascii:
    case Charset::Latin1:
      return Charset::Windows1252;
    default:
      return declared;
  }
}

}  // namespace

void AppendUtf8(std::string *out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Charset CharsetFromName(std::string_view name) {
  const NameKey key(name);
  for (const NameEntry &e : kNames)
    if (key == e.key) return e.set;
  return Charset::Auto;
}

Charset CharsetInParameters(std::string_view raw) {
  constexpr std::string_view kKey = "charset=";
  for (std::size_t at = 0; at + kKey.size() <= raw.size(); ++at) {
    // Only a parameter name of its own: at the start or after a delimiter.
    const bool starts = at == 0 || raw[at - 1] == ';' || raw[at - 1] == ' ' || raw[at - 1] == '(' ||
                        raw[at - 1] == ',';
    if (!starts || !NameKey::EqualsLower(raw.substr(at, kKey.size()), kKey)) continue;
    std::size_t end = at + kKey.size();
    while (end < raw.size() && raw[end] != ';' && raw[end] != ',' && raw[end] != ' ' &&
           raw[end] != ')' && raw[end] != ':')
      ++end;
    std::string_view name = raw.substr(at + kKey.size(), end - at - kKey.size());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    return CharsetFromName(name);
  }
  return Charset::Auto;
}

namespace {

// The bytes that end a value's line; what ends a quoted parameter value;
// what ends a property's name or a parameter's value that the scan ignores;
// and what ends a parameter's name (Take has a rule for each).
constexpr std::array<char, 2> kLineMarks{'\r', '\n'};
constexpr std::array<char, 3> kQuotedMarks{'"', '\r', '\n'};
constexpr std::array<char, 5> kHeaderMarks{'"', ':', ';', '\r', '\n'};
constexpr std::array<char, 8> kNameMarks{'"', ':', ';', '\r', '\n', ' ', '\t', '='};

}  // namespace

void CharsetScan::Learn() {
  const Charset set = CharsetFromName(std::string_view(text_, length_));
  if (set != Charset::Auto) seen_ |= std::uint64_t{1} << static_cast<unsigned>(set);
}

// Whether a parameter's name that begins with `c` is sure not to be
// CHARSET's: then it and its value are passed over as a value that says
// nothing, which ends where a name would.  A mark, or a byte that the name's
// comparison skips, says nothing yet.
inline bool CharsetScan::CannotNameCharset(char c) {
  return !IsMark<kNameMarks>(c) && !NameKey::Ignored(c) && NameKey::Lower(c) != 'c';
}

inline void CharsetScan::StartValue() {
  const bool charset = NameKey::Matches(std::string_view(text_, length_), "charset");
  param_ = charset ? Param::Charset : Param::Other;
  length_ = 0;
}

inline void CharsetScan::StartProperty() {
  state_ = State::Header;
  param_ = Param::None;
  quoted_ = false;
  length_ = 0;
}

inline void CharsetScan::EndName() {
  if (param_ == Param::Charset) Learn();
  param_ = Param::None;
  length_ = 0;
}

// The bytes up to the next that counts in the state the scan is in: most
// of a file is values, property names and parameter values other than
// CHARSET's, in which nothing counts up to the next mark.  A parameter's
// name is kept as it is passed over, as far as the buffer takes it (one
// longer is no name the host knows).
inline const char *CharsetScan::Skip(const char *p, const char *end) {
  if (state_ == State::Value) return FindMark<kLineMarks>(p, end);
  if (state_ == State::LineStart) return p;
  if (quoted_) return param_ == Param::Charset ? p : FindMark<kQuotedMarks>(p, end);
  if (param_ == Param::None || param_ == Param::Other) return FindMark<kHeaderMarks>(p, end);
  if (param_ != Param::Name) return p;
  const char *q = FindMark<kNameMarks>(p, end);
  const auto n = static_cast<std::size_t>(q - p);
  if (n > sizeof text_ - length_) {
    param_ = Param::Other;
  } else {
    std::memcpy(text_ + length_, p, n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  return q;
}

void CharsetScan::Feed(std::string_view bytes) {
  const char *p = bytes.data();
  const char *const end = p + bytes.size();
  while (p < end) {
    p = Skip(p, end);
    if (p != end) p = Take(p, end);
  }
}

// Takes the byte at `p` by its rule, and returns where the scan goes on:
// after it, and after what then changes nothing (more line ends at a line
// start; a parameter whose name cannot be CHARSET's, which is read as a
// value that says nothing, ending where a name would).
inline const char *CharsetScan::Take(const char *p, const char *end) {
  const auto c = static_cast<unsigned char>(*p++);
  if (c == '\r' || c == '\n') {
    if (state_ != State::LineStart) {
      headerOpen_ = state_ == State::Header;
      state_ = State::LineStart;
    }
    while (p < end && IsMark<kLineMarks>(*p)) ++p;
    // A name's first byte begins a property, as below, and no rule of its own.
    if (p < end && !IsMark<kNameMarks>(*p)) {
      StartProperty();
      ++p;
    }
    return p;
  }
  if (state_ == State::LineStart) {
    if (c == ' ' || c == '\t') {  // a fold: the line goes on
      state_ = headerOpen_ ? State::Header : State::Value;
      return p;
    }
    StartProperty();
  }
  if (state_ == State::Value) return p;
  if (quoted_) {
    if (c == '"') {
      quoted_ = false;
    } else if (param_ == Param::Charset && length_ < sizeof text_) {
      text_[length_++] = static_cast<char>(c);
    }
    return p;
  }
  switch (c) {
    case '"':
      quoted_ = true;
      return p;
    case ':':
      EndName();
      state_ = State::Value;
      return p;
    case ';':
      EndName();
      param_ = p < end && CannotNameCharset(*p) ? Param::Other : Param::Name;
      return p;
    case ' ':
    case '\t':
      return p;
    default:
      break;
  }
  if (param_ == Param::Name && c == '=') {
    StartValue();
  } else if (param_ == Param::Charset && c == ',') {
    EndName();  // a list: its first item is taken
    param_ = Param::Other;
  } else if (param_ == Param::Name || param_ == Param::Charset) {
    if (length_ < sizeof text_)
      text_[length_++] = static_cast<char>(c);
    else
      param_ = Param::Other;  // longer than any name the host knows
  }
  return p;
}

Charset CharsetScan::Declared() const {
  const std::uint64_t others =
      seen_ & ~((std::uint64_t{1} << static_cast<unsigned>(Charset::Utf8)) |
                (std::uint64_t{1} << static_cast<unsigned>(Charset::Ascii)));
  if (others == 0 || (others & (others - 1)) != 0) return Charset::Auto;
  for (unsigned k = 0; k < static_cast<unsigned>(Charset::Count); ++k)
    if (others == std::uint64_t{1} << k) return static_cast<Charset>(k);
  return Charset::Auto;
}

namespace {

// Scans a host's own I/O object where its bytes lie: false when it is not
// one (nothing is learnt) or cannot be read (what was read is learnt).
bool ViewCharsets(IoObject *io, CharsetScan *scan) {
  std::string_view view;
  if (!ViewHostIo(io, 0, &view)) return false;
  std::uint64_t at = 0;
  bool ok = true;
  while (ok && !view.empty()) {
    scan->Feed(view);
    at += view.size();
    ok = ViewHostIo(io, at, &view);
  }
  return ok;
}

}  // namespace

Charset FileCharset::Get() const {
  if (!known_) {
    CharsetScan scan;
    ViewCharsets(io_, &scan);
    set_ = scan.Declared();
    known_ = true;
  }
  return set_;
}

bool ScanCharsets(IoObject *io, CharsetScan *scan) {
  char buffer[16384];
  bool ok = io->Seek(io, 0, 0) == VW_OK;
  while (ok) {
    std::uint32_t count = 0;
    if (io->Read(io, buffer, sizeof buffer, &count) != VW_OK) {
      ok = false;
      break;
    }
    if (count == 0) break;
    scan->Feed(std::string_view(buffer, count));
  }
  return io->Seek(io, 0, 0) == VW_OK && ok;
}

bool IsModernVersion(std::string_view value) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  return value == "3.0" || value == "4.0";
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = StepAt(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

bool IsNearlyUtf8(std::string_view s) {
  std::size_t good = 0, stray = 0;  // bytes above 127 in and out of sequences
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = StepAt(s, i);
    if (!step.valid)
      stray += step.length;
    else if (step.length > 1)
      good += step.length;
    i += step.length;
  }
  return good >= 2 * stray;
}

void DecodeValue(std::string_view bytes, const ValueContext &context, std::string *out,
                 const DecodeOptions &options) {
  // Printable ASCII is itself in every set the host reads, and most values
  // are nothing else.
  if (std::all_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F;
      })) {
    out->append(bytes);
    return;
  }
  const Sink sink{out, options};
  if (!context.modern && IsTable(context.own)) return DecodeTable(bytes, context.own, sink);
  if (IsValidUtf8(bytes)) return DecodeUtf8(bytes, sink);
  // A declared set goes before nearly UTF-8: Shift_JIS text is full of byte
  // pairs that happen to be UTF-8 ("\x88\xC9\x94\x5C" holds one).
  const Charset set = FallbackSet(context);
  if (IsConverted(set) && DecodeConverted(bytes, set, sink)) return;
  if (IsTable(set) && set != Charset::Windows1252) return DecodeTable(bytes, set, sink);
  if (IsNearlyUtf8(bytes)) return DecodeUtf8(bytes, sink);
  DecodeTable(bytes, Charset::Windows1252, sink);
}

std::string DecodeText(std::string_view bytes, Charset charset, const DecodeOptions &options) {
  std::string out;
  out.reserve(bytes.size());
  ValueContext context;
  context.own = charset;
  DecodeValue(bytes, context, &out, options);
  return out;
}

}  // namespace vcfhost
