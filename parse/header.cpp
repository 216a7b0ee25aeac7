// Property header handlers: the name, where the parameters began, the TYPE
// flags, the VALUE kind and the ENCODING of the property being read.
#include <cstring>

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

// Parameter names; the index plus one is the parameter kind.
enum ParamKind : std::int32_t {
  kParamOther = 0,
  kParamType = 1,
  kParamValue = 2,
  kParamEncoding = 3,
  kParamCharset = 4,
  kParamLanguage = 5,
  kParamExtension = 6,
};
constexpr const char *kParamNames[] = {"type", "value", "encoding", "charset", "language"};

struct CodedWord {
  const char *word;
  std::int32_t code;
};
constexpr CodedWord kValueKinds[] = {{"inline", kKindInline},
                                     {"url", kKindUrl},
                                     {"content-id", kKindContentId},
                                     {"cid", kKindContentId}};
constexpr CodedWord kEncodings[] = {{"7bit", kEnc7Bit},
                                    {"8bit", kEnc8Bit},
                                    {"quoted-printable", kEncQuotedPrintable},
                                    {"base64", kEncBase64}};

constexpr KeywordTable kTypeIndex(kTypeWords);
constexpr KeywordTable kParamIndex(kParamNames);
constexpr KeywordTable kValueKindIndex(kValueKinds);
constexpr KeywordTable kEncodingIndex(kEncodings);

template <typename Table>
bool FindCode(const Table &table, const char *lowered, std::size_t length, std::int32_t *code) {
  const CodedWord *w = table.Find(lowered, length);
  if (w == nullptr) return false;
  *code = w->code;
  return true;
}

// The matchers on a text already lowered, of the given length.
bool MatchLoweredType(const char *lowered, std::size_t length, ProcBlock *b) {
  const int i = kTypeIndex.IndexOf(lowered, length);
  if (i < 0) return false;
  b->work.types.flag[i] = 1;
  b->work.types.flag[kTypeHasTypes] = 1;
  return true;
}
bool MatchLoweredValueKind(const char *lowered, std::size_t length, ProcBlock *b) {
  return FindCode(kValueKindIndex, lowered, length, &b->work.valueKind);
}
bool MatchLoweredEncoding(const char *lowered, std::size_t length, ProcBlock *b) {
  return FindCode(kEncodingIndex, lowered, length, &b->work.encoding);
}

// An extension word as written: "X-" or "x-" at its start.
bool IsExtensionWord(const char *text) {
  return (text[0] == 'X' || text[0] == 'x') && text[1] == '-';
}

void NoteParameterStart(ProcBlock *b) {
  if (b->save.paramStart == kNoPosition) b->save.paramStart = b->save.tokenStart;
}

}  // namespace

std::size_t LowerCopy(char *dest, const char *src) {
  for (std::size_t n = 0;; ++n) {
    const char c = src[n];
    dest[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (c == '\0') return n;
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
  char lowered[kTextSize];
  const std::size_t length = LowerCopy(lowered, text);
  const int i = kParamIndex.IndexOf(lowered, length);
  if (i >= 0) {
    b->work.paramKind = i + 1;
  } else if (lowered[0] == 'x' && lowered[1] == '-') {
    b->work.paramKind = kParamExtension;
  } else {
    b->work.paramKind = kParamOther;
  }
}

void OnParameterValue(const char *text, ProcBlock *b) {
  WorkArea &w = b->work;
  switch (w.paramKind) {
    case kParamType:
      w.xTypeName[0] = '\0';
      if (MatchType(text, b) != 0 && IsExtensionWord(text)) {
        w.types.flag[kTypeXType] = 1;
        w.types.flag[kTypeHasTypes] = 1;
        CopyText(w.xTypeName, text);
      }
      break;
    case kParamValue:
      if (MatchValueKind(text, b) != 0 && IsExtensionWord(text)) w.valueKind = kKindExtension;
      break;
    case kParamEncoding:
      if (MatchEncoding(text, b) != 0 && IsExtensionWord(text)) w.encoding = kEncExtension;
      break;
    default:
      break;
  }
}

void OnBareParameter(const char *text, ProcBlock *b) {
  NoteParameterStart(b);
  char lowered[kTextSize];
  const std::size_t length = LowerCopy(lowered, text);
  if (MatchLoweredValueKind(lowered, length, b)) return;
  if (MatchLoweredEncoding(lowered, length, b)) return;
  MatchLoweredType(lowered, length, b);
}

std::int16_t MatchType(const char *text, ProcBlock *b) {
  char lowered[kTextSize];
  const std::size_t length = LowerCopy(lowered, text);
  return MatchLoweredType(lowered, length, b) ? 0 : -1;
}

std::int16_t MatchValueKind(const char *text, ProcBlock *b) {
  char lowered[kTextSize];
  const std::size_t length = LowerCopy(lowered, text);
  return MatchLoweredValueKind(lowered, length, b) ? 0 : -1;
}

std::int16_t MatchEncoding(const char *text, ProcBlock *b) {
  char lowered[kTextSize];
  const std::size_t length = LowerCopy(lowered, text);
  return MatchLoweredEncoding(lowered, length, b) ? 0 : -1;
}
