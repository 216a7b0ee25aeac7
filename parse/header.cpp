// Property header handlers: the name, where the parameters began, the TYPE
// flags, the VALUE kind and the ENCODING of the property being read.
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
bool FindCode(const Table &table, const char *text, std::int32_t *code) {
  const CodedWord *w = table.Find(text);
  if (w == nullptr) return false;
  *code = w->code;
  return true;
}

bool FindType(const char *text, ProcBlock *b) {
  const int i = kTypeIndex.IndexOf(text);
  if (i < 0) return false;
  b->work.types.flag[i] = 1;
  b->work.types.flag[kTypeHasTypes] = 1;
  return true;
}
bool FindValueKind(const char *text, ProcBlock *b) {
  return FindCode(kValueKindIndex, text, &b->work.valueKind);
}
bool FindEncoding(const char *text, ProcBlock *b) {
  return FindCode(kEncodingIndex, text, &b->work.encoding);
}

// An extension word as written: "X-" or "x-" at its start.
bool IsExtensionWord(const char *text) {
  return (text[0] == 'X' || text[0] == 'x') && text[1] == '-';
}

void NoteParameterStart(ProcBlock *b) {
  if (b->save.paramStart == kNoPosition) b->save.paramStart = b->save.tokenStart;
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
  const int i = kParamIndex.IndexOf(text);
  if (i >= 0) {
    b->work.paramKind = i + 1;
  } else if (IsExtensionWord(text)) {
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
  if (FindValueKind(text, b)) return;
  if (FindEncoding(text, b)) return;
  FindType(text, b);
}

std::int16_t MatchType(const char *text, ProcBlock *b) { return FindType(text, b) ? 0 : -1; }

std::int16_t MatchValueKind(const char *text, ProcBlock *b) {
  return FindValueKind(text, b) ? 0 : -1;
}

std::int16_t MatchEncoding(const char *text, ProcBlock *b) {
  return FindEncoding(text, b) ? 0 : -1;
}
