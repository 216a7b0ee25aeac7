// The filter's per-stream state: the ProcBlock with its save area, working
// area and host area, the InputBlock over the host's file object, and the
// base64 stream handed to the host for an inline object.
//
// The save area holds only positions, codes, flags and counts: the host may
// copy it out, keep it (even on disk) and copy it back to resume reading, so
// nothing in it may be a reference or a text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/globalmem.h"
#include "vcfilter.h"

// Every position is a signed 32-bit byte offset in the card file.
using Position = std::int32_t;
constexpr Position kNoPosition = -1;

// Encoding codes of a property (ENCODING parameter).
enum EncodingCode : std::int32_t {
  kEnc7Bit = 0,  // also: none given
  kEnc8Bit = 1,
  kEncQuotedPrintable = 2,
  kEncBase64 = 3,
  kEncExtension = 4,  // x- word, read as plain
};

// Value-kind codes of a property (VALUE parameter).
enum ValueKindCode : std::int32_t {
  kKindInline = 0,  // also: none given
  kKindUrl = 1,
  kKindContentId = 2,
  kKindExtension = 3,
};

// The TYPE flags of a property, in this fixed order; every copy of a set
// (card index, summary) relies on it.
enum TypeFlag : int {
  kTypeDom,
  kTypeIntl,
  kTypePostal,
  kTypeParcel,
  kTypeHome,
  kTypeWork,
  kTypePref,
  kTypeVoice,
  kTypeFax,
  kTypeMsg,
  kTypeCell,
  kTypePager,
  kTypeBbs,
  kTypeModem,
  kTypeCar,
  kTypeIsdn,
  kTypeVideo,
  kTypeAol,
  kTypeApplelink,
  kTypeAttmail,
  kTypeCis,
  kTypeEworld,
  kTypeInternet,
  kTypeIbmmail,
  kTypeMcimail,
  kTypePowershare,
  kTypeProdigy,
  kTypeTlx,
  kTypeX400,
  kTypeGif,
  kTypeCgm,
  kTypeWmf,
  kTypeBmp,
  kTypeMet,
  kTypePmb,
  kTypeDib,
  kTypePict,
  kTypeTiff,
  kTypePdf,
  kTypePs,
  kTypeJpeg,
  kTypeQtime,
  kTypeMpeg,
  kTypeMpeg2,
  kTypeAvi,
  kTypeWave,
  kTypeAiff,
  kTypePcm,
  kTypeX509,
  kTypePgp,
  kTypeWordCount,               // 50 TYPE words
  kTypeXType = kTypeWordCount,  // an extension TYPE value was given
  kTypeHasTypes,                // at least one TYPE value was recognised
  kTypeFlagCount,               // 52
};

static_assert(kTypeFlagCount <= 64, "the TYPE flags fit two words of bits");

struct TypeSet {
  std::int32_t flag[kTypeFlagCount];  // each 0 or 1
};

// The rules a card is read by, from its VERSION value.  Any other value, as
// a restored save area may hold, reads as 2.1.
enum CardVersion : std::int32_t {
  kVersion21 = 0,  // also: no VERSION, or any other value
  kVersion30 = 3,
  kVersion40 = 4,
};

// Character sets whose second byte of a character may be any ASCII byte,
// a backslash included, by the bytes that begin such a character.  Any other
// value reads as none.
enum LeadByteSet : std::int32_t {
  kLeadNone = 0,
  kLeadShiftJis = 1,   // Shift_JIS and its Windows form: 0x81..0x9F, 0xE0..0xFC
  kLeadDoubleByte = 2  // Big5, GBK, GB18030: 0x81..0xFE
};

constexpr int kIndexEntries = 10;  // TEL, EMAIL and URL kept in the card index
constexpr int kTextSize = 256;     // every text buffer: 255 characters + zero
constexpr int kComponentCount = 7;

// ---- ProcBlock ------------------------------------------------------------

struct SaveArea {
  std::int32_t parseState;
  Position savedPos;
  std::int32_t outputPass;
  std::int32_t pushbackPending;
  std::uint8_t pushbackChar;
  Position paramStart;
  Position valueStart;
  Position tokenStart;
  std::int16_t passCount;
  // Card index.
  Position telPos[kIndexEntries];
  Position emailPos[kIndexEntries];
  Position urlPos[kIndexEntries];
  std::int32_t telEncoding[kIndexEntries];
  std::int32_t emailEncoding[kIndexEntries];
  std::int32_t urlEncoding[kIndexEntries];
  std::int32_t fnEncoding;
  std::int32_t titleEncoding;
  std::int32_t labelEncoding;  // of the LABEL the summary shows
  TypeSet telTypes[kIndexEntries];
  TypeSet emailTypes[kIndexEntries];
  Position fnPos;
  Position nPos;
  Position titlePos;
  Position orgPos;
  Position intlLabelPos;
  Position domLabelPos;
  Position intlAdrPos;
  Position domAdrPos;
  // Encodings of the structured summary values, so that a quoted-printable
  // N, ORG or ADR is decoded in the summary too.
  std::int32_t nEncoding;
  std::int32_t orgEncoding;
  std::int32_t intlAdrEncoding;
  std::int32_t domAdrEncoding;
  // The version the index pass found in the card's VERSION line: it
  // chooses the rules by which the whole card is read (CardVersion).
  std::int32_t cardVersion;
  // A character set declared in the card whose double-byte characters may
  // end in the byte of a backslash (LeadByteSet): such a byte is no escape.
  std::int32_t cardLeadBytes;
};

struct InputBlock;

// A property header as the index pass cut it, so that the output pass takes
// its fields instead of cutting and matching it again.  Only headers that
// the simple rules cut are kept (see TakeSimpleHeader): on one line, wholly
// buffered, without blanks, and without an extension TYPE word.
struct HeaderRecord {
  Position lineStart;         // the header's first byte
  Position valueStart;        // the byte after its ":"
  Position paramStart;        // the save area's paramStart at the ":"
  std::uint32_t typeBits[2];  // TYPE flag n in bit n % 32 of word n / 32
  std::uint8_t nameStart;     // the name's first byte, from lineStart
  std::uint8_t nameLength;
  std::uint8_t encoding;
  std::uint8_t valueKind;
  std::uint8_t paramKind;
  std::uint8_t propertyRow;  // as in the working area
};

constexpr int kHeaderRecords = 64;
constexpr std::int32_t kNoPropertyRow = 255;

// The records of the card being read, in the order of their lines, in the
// working area, which a host never saves.  A record describes the bytes at
// its position in the stream's file, whatever save area the host restores:
// a line is taken from its record only where a line starts at that very
// position.  A new card empties the table; a header without a record is cut
// by the tokenizer as ever.
struct HeaderTable {
  std::int32_t count;
  std::int32_t next;  // where the output pass looks first
  HeaderRecord record[kHeaderRecords];
};

// Where the index pass's skips of base64 values of a 2.1 card ended: an
// object's body runs over many lines, and the output pass, which must pass
// over it to find its end, goes there at once.  A note, like a header record,
// describes the bytes at its position in the stream's file, whatever save
// area the host restores: the skip from the value that begins at valueStart
// ended with the byte before `after` held.
struct SkipNote {
  Position valueStart;
  Position after;
};

constexpr int kSkipNotes = 8;

struct SkipNotes {
  std::int32_t count;
  SkipNote note[kSkipNotes];
};

struct WorkArea {
  InputBlock *input;
  char propName[kTextSize];
  char components[kComponentCount][kTextSize];
  std::int32_t paramKind;
  TypeSet types;
  // The same flags as bits, flag n in bit n % 32 of word n / 32, as the
  // header records keep them.
  std::uint32_t typeBits[2];
  char xTypeName[kTextSize];
  // The property's row in the dispatch table, once found by its name: 0
  // while not looked up, else the row's number plus one, or
  // kNoPropertyRow for a name outside the table.
  std::int32_t propertyRow;
  std::int32_t valueKind;
  std::int32_t encoding;
  std::int32_t atEof;
  std::int32_t cardDone;
  std::int32_t stopRequested;
  std::int32_t styleCount;
  std::int32_t styleLabel;
  std::int32_t styleComponentLabel;
  std::int32_t styleValue;
  std::int32_t styleStructured;
  std::int32_t styleProperty;
  std::int32_t styleHeading1;
  std::int32_t styleHeading2;
  std::int32_t styleHeading3;
  std::int32_t styleHeading4;
  HeaderTable headers;
  SkipNotes skips;
};

struct HostArea {
  VwRoutine slots[VW_SLOT_COUNT];  // slot n at index n - 1
  VwUser user1;
  VwUser user2;
  HGLOBAL ownHandle;
  void *spare;  // keeps the area at 118 references: 472 bytes on 32 bits
};

constexpr std::size_t kSaveAreaSize = VW_SAVE_AREA_SIZE;
constexpr std::size_t kClearedSize = VW_CLEARED_SIZE;

static_assert(sizeof(WorkArea) <= kClearedSize - kSaveAreaSize,
              "the working area's fields, header records included, fit its 4504 bytes");

struct ProcBlock {
  SaveArea save;
  std::uint8_t saveUnused[kSaveAreaSize - sizeof(SaveArea)];
  WorkArea work;
  std::uint8_t workUnused[kClearedSize - kSaveAreaSize - sizeof(WorkArea)];
  HostArea host;
};

static_assert(offsetof(ProcBlock, work) == kSaveAreaSize, "save area is 5120 bytes");
static_assert(offsetof(ProcBlock, host) == kClearedSize, "working area ends at byte 9624");
static_assert(sizeof(HostArea) == 118 * sizeof(void *), "host area layout");
static_assert(sizeof(void *) != 4 || sizeof(ProcBlock) == 10096, "ProcBlock is 10096 bytes");
static_assert(sizeof(void *) != 4 || sizeof(HostArea) == 472, "host area is 472 bytes");
static_assert(offsetof(SaveArea, parseState) == 0 && offsetof(SaveArea, savedPos) == 4 &&
                  offsetof(SaveArea, outputPass) == 8 &&
                  offsetof(SaveArea, pushbackPending) == 12 &&
                  offsetof(SaveArea, pushbackChar) == 16 && offsetof(SaveArea, paramStart) == 20 &&
                  offsetof(SaveArea, passCount) == 32 && offsetof(SaveArea, telPos) == 36,
              "save area field order");

static_assert(sizeof(SaveArea) <= kSaveAreaSize, "the save area's fields fit its 5120 bytes");

// 3.0 and 4.0 cards unfold, quote, list and escape by their own rules.
inline bool IsModernCard(const ProcBlock *b) {
  return b->save.cardVersion == kVersion30 || b->save.cardVersion == kVersion40;
}

inline ProcBlock *Block(VwProcBlock *b) { return reinterpret_cast<ProcBlock *>(b); }

// ---- InputBlock -------------------------------------------------------------

constexpr std::int32_t kInputBufferSize = 2048;

struct InputBlock {
  std::int16_t bytesLeft;  // below 0: the next read refills
  std::int32_t fillCount;
  std::uint32_t bufferStart;
  std::uint8_t buffer[kInputBufferSize];
  std::uint8_t *cursor;
  IoObject *io;
  HGLOBAL ownHandle;
};

static_assert(offsetof(InputBlock, buffer) == 12, "InputBlock field order");
static_assert(sizeof(void *) != 4 || sizeof(InputBlock) == 2072, "InputBlock is 2072 bytes");

inline InputBlock *Input(VwInputBlock *in) { return reinterpret_cast<InputBlock *>(in); }

// ---- Base64Stream -------------------------------------------------------------

struct RangeRecord {
  std::int32_t rangeStart;
  std::int32_t rangeLength;
  std::int32_t rangeEnd;
};
static_assert(sizeof(RangeRecord) == 12, "range record is 12 bytes");

constexpr std::uint32_t kWindowSize = 65536;

struct Base64Stream {
  IoObject routines;  // must come first: the host calls through it
  InputBlock *input;
  HGLOBAL ownHandle;
  HGLOBAL windowHandle;
  std::uint8_t *window;
  HGLOBAL rangeHandle;
  RangeRecord *range;
  std::uint32_t windowStart;
  std::uint32_t windowFill;
  IoObject *spill;
  std::int32_t readPos;
  // A base64 group left unfinished at the end of a chunk, continued by the
  // next chunk: up to three 6-bit values and their count.
  std::uint8_t carry[3];
  std::uint8_t carryCount;
};

// The stream's memory: 144 bytes on the 32-bit build, the rest zero.
constexpr std::size_t kBase64StreamSize = sizeof(void *) == 4 ? 144 : sizeof(Base64Stream);
static_assert(sizeof(Base64Stream) <= kBase64StreamSize, "Base64Stream fits 144 bytes");
static_assert(offsetof(Base64Stream, routines) == 0, "the routine table comes first");
