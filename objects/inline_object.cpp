// Inline objects: an inline base64 value is announced to the host as an
// embedded object with the file range of its text, and VwDoSpecial later
// hands the host a stream that decodes that range.
#include <cstring>

#include "input/input_stream.h"
#include "objects/objects.h"
#include "output/host_calls.h"
#include "parse/parse.h"
#include "values/values.h"

namespace {

// The embedded-object record: fixed words, and the host's context in word 33.
constexpr std::int32_t kObjectRecordSize = 160;
constexpr int kObjectGroupFirst = 12;  // four groups of five words, 12..31
constexpr int kObjectGroupWords = 5;
constexpr int kObjectGroups = 4;

void FillObjectRecord(VwEmbeddedObject *record, std::int32_t context) {
  std::memset(record, 0, sizeof *record);
  std::int32_t *w = record->words;
  w[0] = kObjectRecordSize;
  w[2] = 1;
  for (int g = 0; g < kObjectGroups; ++g) w[kObjectGroupFirst + g * kObjectGroupWords + 2] = 1;
  w[32] = 4;
  w[VW_OBJECT_CONTEXT_WORD] = context;
  w[34] = -1;
}

// The decoding window of a new stream.  False, with nothing held, when the
// memory cannot be had.
bool AttachWindow(Base64Stream *s) {
  HGLOBAL handle = nullptr;
  auto *window = static_cast<std::uint8_t *>(AllocLocked(GMEM_MOVEABLE, kWindowSize, &handle));
  if (window == nullptr) return false;
  s->windowHandle = handle;
  s->window = window;
  return true;
}

enum DataForm { kNotData, kDataText, kDataBase64 };

// Reads the head of a data: URI, data:<media type>[;parameters][;base64],
// up to its ",".  The media type, lowered, goes to mediaType.
DataForm ReadDataHead(ProcBlock *b, char *mediaType) {
  std::uint8_t c = 0;
  std::int16_t eol = NextChar(&c, b);
  while (!eol && IsBlank(c)) eol = NextChar(&c, b);
  for (const char *scheme = "data:"; *scheme != '\0'; ++scheme) {
    if (eol || LowerKeywordByte(c) != static_cast<std::uint8_t>(*scheme)) return kNotData;
    eol = NextChar(&c, b);
  }
  char head[kTextSize];
  int length = 0;
  for (; !eol && c != ','; eol = NextChar(&c, b)) {
    if (length < kTextSize - 1) head[length++] = static_cast<char>(LowerKeywordByte(c));
  }
  head[length] = '\0';
  if (eol) return kDataText;  // no data at all: shown as written
  int typeLength = 0;
  while (head[typeLength] != '\0' && head[typeLength] != ';') {
    mediaType[typeLength] = head[typeLength];
    ++typeLength;
  }
  mediaType[typeLength] = '\0';
  constexpr char kBase64[] = ";base64";
  constexpr int kBase64Length = sizeof kBase64 - 1;
  const bool base64 =
      length >= kBase64Length && SameText(head + length - kBase64Length, kBase64) == 0;
  return base64 ? kDataBase64 : kDataText;
}

}  // namespace

ModernObjectForm ExamineModernObject(ProcBlock *b, bool mayBeReference) {
  WorkArea &w = b->work;
  const bool plain = w.encoding == kEnc7Bit || w.encoding == kEnc8Bit;
  const bool inlineOrUri = w.valueKind == kKindInline || w.valueKind == kKindUrl;
  if (!plain || !inlineOrUri) return kObjectAsWritten;
  const std::uint32_t valueStart = NextCharPosition(b);
  char mediaType[kTextSize];
  const DataForm form = ReadDataHead(b, mediaType);
  if (form == kDataBase64) {
    MatchMediaType(mediaType, b);
    return kObjectData;
  }
  b->save.pushbackPending = 0;
  SeekInput(w.input, valueStart);
  // 4.0 writes URIs in these properties: a value with no ENCODING is one.
  const bool reference = form == kDataText || w.encoding == kEnc7Bit;
  return mayBeReference && reference ? kObjectReference : kObjectAsWritten;
}

bool LocateInlineData(Position *start, Position *end, ProcBlock *b) {
  *start = kNoPosition;
  *end = kNoPosition;
  // The text may begin after blanks or on an indented continuation line.  A
  // line break that is not followed by a blank ends the value there: an
  // empty value, whose next line is the next property.  NextChar folds the
  // usual breaks itself; a break it hands back as an ordinary character
  // (blanks of a fold that run into another break) is resolved here.
  std::uint8_t c = 0;
  for (;;) {
    if (NextChar(&c, b) != 0) return false;
    if (IsBlank(c)) continue;
    if (IsLineBreak(c)) {
      if (ResolveLineBreak(&c, b) != 0) return false;
      continue;
    }
    break;
  }
  // c was the last byte taken from the file, held or not.
  *start = static_cast<Position>(TellInput(b->work.input) - 1u);
  SkipValueAgain(b);
  // SkipValue has read the run of line breaks and holds the first character
  // of the next line: the last line-break byte lies just before it.
  *end = static_cast<Position>(TellInput(b->work.input) - 2u);
  return true;
}

void EmitInlineObject(Position start, Position end, ProcBlock *b) {
  std::int32_t context = 0;
  GetObjectContext(b, &context);
  OutCommand(b, VW_CMD_OBJECT_DATA, 256, start, end);
  OutCommand(b, VW_CMD_OBJECT_DATA_END, 0, 0, 0);
  VwEmbeddedObject record;
  FillObjectRecord(&record, context);
  OutEmbeddedObject(b, &record);
}

extern "C" VW_API std::int32_t VW_CALL VwDoSpecial(std::int32_t, std::int32_t start,
                                                   IoObject **objectOut, std::int32_t end,
                                                   std::int32_t, std::int32_t, VwProcBlock *block) {
  ProcBlock *b = Block(block);
  if (b->work.input == nullptr) return ReportFailure(b);  // no stream opened
  HGLOBAL handle = nullptr;
  auto *s = static_cast<Base64Stream *>(AllocLocked(GMEM_MOVEABLE, kBase64StreamSize, &handle));
  if (s == nullptr) return ReportFailure(b);
  std::memset(s, 0, kBase64StreamSize);
  *objectOut = &s->routines;
  s->routines.Close = IOB64CompressClose;
  s->routines.Read = IOB64CompressRead;
  s->routines.Seek = IOB64CompressSeek;
  s->routines.Tell = IOB64CompressTell;
  s->routines.GetInfo = IOB64CompressGetInfo;
  s->input = b->work.input;
  s->ownHandle = handle;
  if (AttachWindow(s) && IOB64Init(&s->routines, start, end, block) == VW_OK) return VW_OK;
  // Close releases exactly what has been obtained: the window if it was,
  // the stream's own memory always.
  IOB64CompressClose(&s->routines);
  return ReportFailure(b);
}
