// Property header handlers: the name, where the parameters began, the TYPE
// flags, the VALUE kind and the ENCODING of the property being read.
#include <array>
#include <cstring>
#include <iterator>

#include "input/input_stream.h"
#include "parse/keyword_table.h"
#include "parse/parse.h"

namespace {

// Keyword tables, lower case; a token is lowered (A..Z only) and compared
// whole.  The TYPE words are in flag order.
constexpr const char *kTypeWords[kTypeWordCount] = {
    "dom",     "intl",       "postal",    "parcel",  "home", "work",   "pref",     "voice",
    "fax",     "msg",        "cell",      "pager",   "bbs",  "modem",  "car",      "isdn",
    "video",   "aol",        "applelink", "attmail", "cis",  "eworld", "internet", "ibmmail",
    "mcimail", "powershare", "prodigy",   "tlx",     "x400", "gif",    "cgm",      "wmf",
    "bmp",     "met",        "pmb",       "dib",     "pict", "tiff",   "pdf",      "ps",
    "jpeg",    "qtime",      "mpeg",      "mpeg2",   "avi",  "wave",   "aiff",     "pcm",
    "x509",    "pgp"};

// Parameter kinds, by name.
enum ParamKind : std::int32_t {
  kParamOther = 0,
  kParamType = 1,
  kParamValue = 2,
  kParamEncoding = 3,
  kParamCharset = 4,
  kParamLanguage = 5,
  kParamExtension = 6,
  kParamPref = 7,  // 4.0's PREF=n; a name like any other in 2.1
};

struct CodedWord {
  const char *word;
  std::int32_t code;
};
constexpr CodedWord kParamNames[] = {{"type", kParamType},         {"value", kParamValue},
                                     {"encoding", kParamEncoding}, {"charset", kParamCharset},
                                     {"language", kParamLanguage}, {"pref", kParamPref}};
constexpr CodedWord kValueKinds[] = {{"inline", kKindInline},
                                     {"url", kKindUrl},
                                     {"content-id", kKindContentId},
                                     {"cid", kKindContentId}};
constexpr CodedWord kEncodings[] = {{"7bit", kEnc7Bit},
                                    {"8bit", kEnc8Bit},
                                    {"quoted-printable", kEncQuotedPrintable},
                                    {"base64", kEncBase64}};
// A 3.0 or 4.0 card's names for a reference and for base64, which mean
// nothing in 2.1.
constexpr CodedWord kModernValueKinds[] = {{"uri", kKindUrl}};
constexpr CodedWord kModernEncodings[] = {{"b", kEncBase64}};

// Every word a parameter may be, with what it means where it stands: as a
// bare parameter or TYPE value (a TYPE word's flag), as a VALUE or an
// ENCODING (its code), as a parameter's name (its kind), as the VALUE or
// ENCODING of a 3.0 or 4.0 card alone; -1 where it means nothing.  Made
// from the tables above, so that a token is looked up once whatever it
// turns out to be.
struct ParameterWord {
  const char *word;
  std::int8_t typeFlag;
  std::int8_t valueKind;
  std::int8_t encoding;
  std::int8_t paramKind;
  std::int8_t modernValueKind;
  std::int8_t modernEncoding;
};

constexpr bool SameWord(const char *a, const char *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// Calls take(word, role, code) for every word of the tables, role 0 for the
// TYPE words, 1 the VALUE kinds, 2 the encodings, 3 the parameter names, 4
// and 5 the modern cards' VALUE kinds and encodings.
template <typename Take>
constexpr void ForEachParameterWord(Take take) {
  for (int i = 0; i < kTypeWordCount; ++i) take(kTypeWords[i], 0, i);
  for (const CodedWord &w : kValueKinds) take(w.word, 1, w.code);
  for (const CodedWord &w : kEncodings) take(w.word, 2, w.code);
  for (const CodedWord &w : kParamNames) take(w.word, 3, w.code);
  for (const CodedWord &w : kModernValueKinds) take(w.word, 4, w.code);
  for (const CodedWord &w : kModernEncodings) take(w.word, 5, w.code);
}

// The words of the tables, each once, with its meanings: made by one walk,
// in room for every word, of which the first `count` are used.
constexpr std::size_t kWordsInTables = kTypeWordCount + std::size(kValueKinds) +
                                       std::size(kEncodings) + std::size(kParamNames) +
                                       std::size(kModernValueKinds) + std::size(kModernEncodings);
struct ParameterWordList {
  std::array<ParameterWord, kWordsInTables> words;
  std::size_t count;
};
constexpr ParameterWordList kMergedWords = [] {
  ParameterWordList list{};
  ForEachParameterWord([&](const char *word, int role, int code) {
    std::size_t i = 0;
    while (i < list.count && !SameWord(list.words[i].word, word)) ++i;
    if (i == list.count) list.words[list.count++] = {word, -1, -1, -1, -1, -1, -1};
    ParameterWord &w = list.words[i];
    std::int8_t *meaning[] = {&w.typeFlag,  &w.valueKind,       &w.encoding,
                              &w.paramKind, &w.modernValueKind, &w.modernEncoding};
    *meaning[role] = static_cast<std::int8_t>(code);
  });
  return list;
}();

constexpr std::size_t kParameterWordCount = kMergedWords.count;

constexpr std::array<ParameterWord, kParameterWordCount> kParameterWords = [] {
  std::array<ParameterWord, kParameterWordCount> words{};
  for (std::size_t i = 0; i < kParameterWordCount; ++i) words[i] = kMergedWords.words[i];
  return words;
}();

// A bare parameter is a TYPE word, a VALUE or an ENCODING: no word may be
// two of them, or which one it is would depend on the order of the tests.
constexpr bool BareMeaningsApart() {
  for (const ParameterWord &w : kParameterWords) {
    if ((w.typeFlag >= 0) + (w.valueKind >= 0) + (w.encoding >= 0) > 1) return false;
  }
  return true;
}
static_assert(BareMeaningsApart(), "a bare parameter has one meaning");

constexpr KeywordTable kParameterIndex(kParameterWords);

// A token of a header: its n bytes from p, of which sixteen may be read
// when they are before readable.
struct Token {
  const std::uint8_t *p;
  std::size_t n;
  const std::uint8_t *readable;
};

Token TokenOf(const char *text) {
  const auto *p = reinterpret_cast<const std::uint8_t *>(text);
  const std::size_t n = std::strlen(text);
  return {p, n, p + n};
}

[[gnu::always_inline]] inline const ParameterWord *FindParameterWord(const Token &t) {
  return kParameterIndex.Find(t.p, t.n, t.readable);
}

// A TYPE flag, with the flag that says there is one, also kept as bits for
// the header records.
void SetTypeFlag(WorkArea &w, int flag) {
  w.types.flag[flag] = 1;
  w.types.flag[kTypeHasTypes] = 1;
  w.typeBits[flag / 32] |= 1u << (flag % 32);
  w.typeBits[kTypeHasTypes / 32] |= 1u << (kTypeHasTypes % 32);
}

// An extension word as written: "X-" or "x-" at its start.
bool IsExtensionWord(const Token &t) {
  return t.n >= 2 && (t.p[0] == 'X' || t.p[0] == 'x') && t.p[1] == '-';
}

void NoteParameterStart(ProcBlock *b) {
  if (b->save.paramStart == kNoPosition) b->save.paramStart = b->save.tokenStart;
}

// What the token means in one role (a member of ParameterWord): -1 when it
// is no word, or means nothing there.  The role is fixed when compiled, so
// that each lookup reads its field as if written out.
template <std::int8_t ParameterWord::*kRole>
[[gnu::always_inline]] inline int MeaningOf(const Token &t) {
  const ParameterWord *w = FindParameterWord(t);
  return w == nullptr ? -1 : w->*kRole;
}

bool FindType(const Token &t, ProcBlock *b) {
  const int flag = MeaningOf<&ParameterWord::typeFlag>(t);
  if (flag < 0) return false;
  SetTypeFlag(b->work, flag);
  return true;
}
// A VALUE kind, an ENCODING or a parameter's kind into its field.
template <std::int8_t ParameterWord::*kRole>
[[gnu::always_inline]] inline bool FindCodeAs(const Token &t, std::int32_t *field) {
  const int code = MeaningOf<kRole>(t);
  if (code < 0) return false;
  *field = code;
  return true;
}

// A VALUE or an ENCODING into its field: a word of the tables (a 3.0 or
// 4.0 card's own words too, in such a card), else an extension word's code.
template <std::int8_t ParameterWord::*kRole, std::int8_t ParameterWord::*kModernRole>
void TakeCodeOrExtension(const Token &t, bool modern, std::int32_t extension, std::int32_t *field) {
  const ParameterWord *w = FindParameterWord(t);
  if (w != nullptr && w->*kRole >= 0) {
    *field = w->*kRole;
  } else if (IsExtensionWord(t)) {
    *field = extension;
  } else if (modern && w != nullptr && w->*kModernRole >= 0) {
    *field = w->*kModernRole;
  }
}

template <typename Table>
bool FindCode(const Table &table, const Token &t, std::int32_t *code) {
  const CodedWord *w = table.Find(t.p, t.n, t.readable);
  if (w == nullptr) return false;
  *code = w->code;
  return true;
}

// A card that declares a character set of double-byte characters whose
// second byte may be a backslash reads its escapes character by character.
void NoteDoubleByteCharset(const Token &name, ProcBlock *b) {
  static constexpr CodedWord kCharsets[] = {
      {"shift_jis", kLeadShiftJis},    {"shift-jis", kLeadShiftJis}, {"sjis", kLeadShiftJis},
      {"x-sjis", kLeadShiftJis},       {"ms_kanji", kLeadShiftJis},  {"csshiftjis", kLeadShiftJis},
      {"windows-31j", kLeadShiftJis},  {"cp932", kLeadShiftJis},     {"big5", kLeadDoubleByte},
      {"big5-hkscs", kLeadDoubleByte}, {"cp950", kLeadDoubleByte},   {"gbk", kLeadDoubleByte},
      {"cp936", kLeadDoubleByte},      {"gb18030", kLeadDoubleByte}, {"gb2312", kLeadDoubleByte}};
  static constexpr KeywordTable kCharsetIndex(kCharsets);
  FindCode(kCharsetIndex, name, &b->save.cardLeadBytes);
}

// The rules of a parameter's name, a bare parameter and a parameter's value,
// for a token as its bytes: the handlers take a token's text so, and the
// cutter of a simple header's parameters its bytes in place.  Where the
// parameters begin is noted by the callers.
[[gnu::always_inline]] inline void TakeParameterName(const Token &t, ProcBlock *b) {
  if (!FindCodeAs<&ParameterWord::paramKind>(t, &b->work.paramKind)) {
    b->work.paramKind = IsExtensionWord(t) ? kParamExtension : kParamOther;
  }
}

[[gnu::always_inline]] inline void TakeBareParameter(const Token &t, ProcBlock *b) {
  const ParameterWord *w = FindParameterWord(t);
  if (w == nullptr) return;
  if (w->typeFlag >= 0) {
    SetTypeFlag(b->work, w->typeFlag);
  } else if (w->valueKind >= 0) {
    b->work.valueKind = w->valueKind;
  } else if (w->encoding >= 0) {
    b->work.encoding = w->encoding;
  }
}

// A 3.0 or 4.0 card's list of values is not split here.  The token's
// fields one by one: a token in registers needs no room in memory.
void TakeParameterValue(const std::uint8_t *p, std::size_t n, const std::uint8_t *readable,
                        ProcBlock *b);

// The items of a modern card's comma list, each as if it stood alone.
void TakeListItems(const char *text, ProcBlock *b) {
  char item[kTextSize];
  for (const char *p = text;; ++p) {
    int length = 0;
    while (*p != '\0' && *p != ',') item[length++] = *p++;
    item[length] = '\0';
    OnParameterValue(item, b);
    if (*p == '\0') return;
  }
}

}  // namespace

void LowerCopy(char *dest, const char *src) {
  for (;; ++src, ++dest) {
    const auto c = static_cast<std::uint8_t>(*src);
    *dest = static_cast<char>(LowerKeywordByte(c));
    if (c == '\0') return;
  }
}

std::int16_t SameText(const char *a, const char *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return 0;
  }
  return -1;
}

void CopyText(char *dest, const char *src) {
  while ((*dest++ = *src++) != '\0') {
  }
}

bool IsKeyword(const char *text, const char *word) {
  char lowered[kTextSize];
  LowerCopy(lowered, text);
  return SameText(lowered, word) == 0;
}

void OnGroup(const char *, ProcBlock *) {}

void OnPropertyName(const char *text, ProcBlock *b) { CopyText(b->work.propName, text); }

void OnParameterName(const char *text, ProcBlock *b) {
  NoteParameterStart(b);
  TakeParameterName(TokenOf(text), b);
}

namespace {

void TakeParameterValue(const std::uint8_t *p, std::size_t n, const std::uint8_t *readable,
                        ProcBlock *b) {
  const Token t{p, n, readable};
  WorkArea &w = b->work;
  switch (w.paramKind) {
    case kParamType:
      w.xTypeName[0] = '\0';
      if (!FindType(t, b) && IsExtensionWord(t)) {
        SetTypeFlag(w, kTypeXType);
        std::memcpy(w.xTypeName, t.p, t.n);  // a token has at most 255 bytes
        w.xTypeName[t.n] = '\0';
      }
      break;
    case kParamValue:
      // A modern card's "uri" is a reference, as a URL is in 2.1.
      TakeCodeOrExtension<&ParameterWord::valueKind, &ParameterWord::modernValueKind>(
          t, IsModernCard(b), kKindExtension, &w.valueKind);
      break;
    case kParamEncoding:
      TakeCodeOrExtension<&ParameterWord::encoding, &ParameterWord::modernEncoding>(
          t, IsModernCard(b), kEncExtension, &w.encoding);
      break;
    case kParamCharset:
      if (IsModernCard(b)) NoteDoubleByteCharset(t, b);
      break;
    case kParamPref:
      // Any rank is a preference: the flag has no degrees.
      if (IsModernCard(b)) {
        SetTypeFlag(w, kTypePref);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void OnParameterValue(const char *text, ProcBlock *b) {
  if (IsModernCard(b) && std::strchr(text, ',') != nullptr) {
    TakeListItems(text, b);
    return;
  }
  const Token t = TokenOf(text);
  TakeParameterValue(t.p, t.n, t.readable, b);
}

std::int16_t MatchMediaType(const char *mediaType, ProcBlock *b) {
  // The subtype names the format; a few formats go by other names than
  // their TYPE word.
  static constexpr CodedWord kAliases[] = {{"jpg", kTypeJpeg},        {"wav", kTypeWave},
                                           {"x-wav", kTypeWave},      {"x-aiff", kTypeAiff},
                                           {"quicktime", kTypeQtime}, {"x-msvideo", kTypeAvi},
                                           {"postscript", kTypePs},   {"pgp-keys", kTypePgp},
                                           {"pkix-cert", kTypeX509},  {"x-x509-ca-cert", kTypeX509},
                                           {"x-ms-bmp", kTypeBmp}};
  static constexpr KeywordTable kAliasIndex(kAliases);
  const char *slash = mediaType;
  while (*slash != '\0' && *slash != '/') ++slash;
  if (*slash == '\0') return -1;
  const Token subtype = TokenOf(slash + 1);
  std::int32_t flag = MeaningOf<&ParameterWord::typeFlag>(subtype);
  if (flag < 0 && !FindCode(kAliasIndex, subtype, &flag)) return -1;
  // Only the words of formats: a media type names no address or number.
  const bool isFormat =
      (flag >= kTypeGif && flag <= kTypePcm) || flag == kTypeX509 || flag == kTypePgp;
  if (!isFormat) return -1;
  SetTypeFlag(b->work, flag);
  return 0;
}

void OnBareParameter(const char *text, ProcBlock *b) {
  NoteParameterStart(b);
  TakeBareParameter(TokenOf(text), b);
}

namespace {

// TakeParameterValue for a 2.1 card, in place: a word of its kind's role
// (a TYPE word, an ENCODING) is set with no call, and the kinds whose
// values mean nothing in 2.1 are passed without a lookup; any other value
// (a VALUE, an extension word, a word of no meaning there) goes to
// TakeParameterValue.  Tests instead of its switch: the kinds alternate
// from one parameter to the next, which a jump by table mispredicts.
[[gnu::always_inline]] inline void TakeCommonValue(const Token &t, ProcBlock *b) {
  WorkArea &w = b->work;
  const std::int32_t kind = w.paramKind;
  if (kind == kParamType) {
    const ParameterWord *word = FindParameterWord(t);
    if (word != nullptr && word->typeFlag >= 0) {
      w.xTypeName[0] = '\0';
      SetTypeFlag(w, word->typeFlag);
      return;
    }
  } else if (kind == kParamEncoding) {
    const ParameterWord *word = FindParameterWord(t);
    if (word != nullptr && word->encoding >= 0) {
      w.encoding = word->encoding;
      return;
    }
  } else if (kind != kParamValue) {
    // A name that means nothing, LANGUAGE, and the modern cards' CHARSET
    // and PREF.
    if (!IsModernCard(b)) return;
  }
  TakeParameterValue(t.p, t.n, t.readable, b);
}

}  // namespace

void CutSimpleParameters(const SimpleHeader &h, ProcBlock *b) {
  InputBlock *in = b->work.input;
  const std::uint8_t *const start = in->cursor;
  const std::uint8_t *const end = start + h.length;
  const std::uint8_t *const readable = in->buffer + kInputBufferSize;
  // The parameters begin after the ";" that ends the name, with a name or a
  // bare parameter, whose token start is where they begin.  A "=" ends a
  // parameter's name, and is a character of its value.
  const std::uint8_t *token = start + h.nameStart + h.nameLength + 1;
  // Positions as the file's, 32 bits unsigned, wrapping as TellInput's do.
  if (b->save.paramStart == kNoPosition) {
    b->save.paramStart = static_cast<Position>(PositionInBuffer(in, token));
  }
  bool inValue = false;
  const auto cut = [&](const std::uint8_t *d) {
    const Token t{token, static_cast<std::size_t>(d - token), readable};
    if (*d == '=') {
      if (inValue) return true;
      TakeParameterName(t, b);
      inValue = true;
    } else if (inValue) {
      TakeCommonValue(t, b);
      inValue = false;
    } else {
      TakeBareParameter(t, b);
    }
    token = d + 1;
    return true;
  };
  ForEachOf<kByteSemicolon | kByteEquals | kByteColon>(token, end, readable, cut);
  // The last token ends at the ":", where the value's token begins.
  b->save.tokenStart = static_cast<Position>(PositionInBuffer(in, end));
  b->save.parseState = kStateValue;
  TakeBufferedTo(in, end);
}
