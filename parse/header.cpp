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

// A TYPE flag, with the flag that says there is one, also kept as bits for
// the header records.
void SetTypeFlag(WorkArea &w, int flag) {
  w.types.flag[flag] = 1;
  w.types.flag[kTypeHasTypes] = 1;
  w.typeBits[flag / 32] |= 1u << (flag % 32);
  w.typeBits[kTypeHasTypes / 32] |= 1u << (kTypeHasTypes % 32);
}

bool FindType(const char *text, ProcBlock *b) {
  const int i = kTypeIndex.IndexOf(text);
  if (i < 0) return false;
  SetTypeFlag(b->work, i);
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
  if (FindCode(kParamIndex, text, &b->work.paramKind)) return;
  b->work.paramKind = IsExtensionWord(text) ? kParamExtension : kParamOther;
}

namespace {

// A card that declares a character set of double-byte characters whose
// second byte may be a backslash reads its escapes character by character.
void NoteDoubleByteCharset(const char *name, ProcBlock *b) {
  static constexpr CodedWord kCharsets[] = {
      {"shift_jis", kLeadShiftJis},    {"shift-jis", kLeadShiftJis}, {"sjis", kLeadShiftJis},
      {"x-sjis", kLeadShiftJis},       {"ms_kanji", kLeadShiftJis},  {"csshiftjis", kLeadShiftJis},
      {"windows-31j", kLeadShiftJis},  {"cp932", kLeadShiftJis},     {"big5", kLeadDoubleByte},
      {"big5-hkscs", kLeadDoubleByte}, {"cp950", kLeadDoubleByte},   {"gbk", kLeadDoubleByte},
      {"cp936", kLeadDoubleByte},      {"gb18030", kLeadDoubleByte}, {"gb2312", kLeadDoubleByte}};
  static constexpr KeywordTable kCharsetIndex(kCharsets);
  FindCode(kCharsetIndex, name, &b->save.cardLeadBytes);
}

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

void OnParameterValue(const char *text, ProcBlock *b) {
  if (IsModernCard(b) && std::strchr(text, ',') != nullptr) {
    TakeListItems(text, b);
    return;
  }
  WorkArea &w = b->work;
  switch (w.paramKind) {
    case kParamType:
      w.xTypeName[0] = '\0';
      if (MatchType(text, b) != 0 && IsExtensionWord(text)) {
        SetTypeFlag(w, kTypeXType);
        CopyText(w.xTypeName, text);
      }
      break;
    case kParamValue:
      if (MatchValueKind(text, b) == 0) break;
      if (IsExtensionWord(text)) {
        w.valueKind = kKindExtension;
      } else if (IsModernCard(b) && SameLowered(text, "uri")) {
        w.valueKind = kKindUrl;  // the value is a reference, as a URL in 2.1
      }
      break;
    case kParamEncoding:
      if (MatchEncoding(text, b) == 0) break;
      if (IsExtensionWord(text)) {
        w.encoding = kEncExtension;
      } else if (IsModernCard(b) && SameLowered(text, "b")) {
        w.encoding = kEncBase64;
      }
      break;
    case kParamCharset:
      if (IsModernCard(b)) NoteDoubleByteCharset(text, b);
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
  const char *subtype = slash + 1;
  std::int32_t flag = kTypeIndex.IndexOf(subtype);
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
  // The three tables share no word, so the order of the searches decides
  // nothing but the work: most bare parameters are TYPE words.
  if (FindType(text, b)) return;
  if (FindValueKind(text, b)) return;
  FindEncoding(text, b);
}

std::int16_t MatchType(const char *text, ProcBlock *b) { return FindType(text, b) ? 0 : -1; }

std::int16_t MatchValueKind(const char *text, ProcBlock *b) {
  return FindValueKind(text, b) ? 0 : -1;
}

std::int16_t MatchEncoding(const char *text, ProcBlock *b) {
  return FindEncoding(text, b) ? 0 : -1;
}
