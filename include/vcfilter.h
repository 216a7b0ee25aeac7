/*
 * vcfilter.h -- the C interface of the vCard filter: the integrator's manual.
 *
 * The filter is a library that renders vCard files for a document viewer or
 * converter (the host).  The host drives it through the entry points below;
 * the filter reads the file through an I/O object that the host supplies
 * and describes each card as formatted text by calling output routines that
 * the host has registered in numbered slots.  It writes no files, shows
 * nothing and keeps no settings.  This header is plain C99 and C++; a host
 * written in C needs nothing else (the spill store of the base64 stream,
 * IOCreate, is declared in orvut.h and lives in the host's utility library).
 *
 * Call order.  A host renders a file in this order:
 *
 *   1. VwGetRtns to fill its routine table, and VwGetInfo as it needs;
 *   2. VwAllocProc for a per-stream block;
 *   3. VwLocalUp with the file's I/O object: it hands back the input block
 *      and resets every output slot, so routines are registered after it;
 *   4. VwSetSoRtn for each output routine, and VwSetUser;
 *   5. VwStreamOpen with the input block: it checks that the text begins
 *      with a BEGIN:VCARD line;
 *   6. for every card: VwStreamSection, VwStreamTell, then VwStreamRead
 *      until the card is done (OutBreak kind VW_BREAK_CARD when another
 *      card follows, VW_BREAK_DOCUMENT at the end of the file);
 *   7. to keep a point it can return to, after any VwStreamRead: VwStreamTell
 *      then VwGetData; to return to it: VwSetData, VwStreamSeek, then
 *      VwStreamRead;
 *   8. VwLocalDown, which hands back the I/O object, and VwFreeProc.
 *
 * For an embedded object (an inline base64 PHOTO, LOGO, SOUND or KEY) that a
 * read announced, the host may call VwDoSpecial at any time between two
 * reads, before VwLocalDown: it hands back an I/O object that decodes the
 * object's bytes (see VwDoSpecial for what it shares with the reader).
 *
 * Stopping.  At the end of every property paragraph the filter calls
 * OutBreak with kind VW_BREAK_PARAGRAPH; an answer whose low 16 bits are 1
 * asks it to stop there, and VwStreamRead returns.  Everything the filter
 * needs in order to go on is then in the block's first VW_SAVE_AREA_SIZE
 * bytes (the save area) and in the input position that VwStreamTell records
 * there: the host may copy the save area out and later back in to resume at
 * that point, in the same block or in one opened afresh on the same file
 * (after its first VwStreamSection, which defines the style sheet: the
 * sheet is not part of the save area).
 * The save area holds positions, codes, flags and counts only, never a
 * reference or a text, so a copy may be kept anywhere, even on disk.
 *
 * Calling convention: every routine here, the host's output routines and the
 * I/O object routines use the C calling convention (__cdecl on 32-bit
 * Windows), in which the caller removes the arguments.  That is what lets one
 * empty routine stand in for routines of any shape: it can be called with any
 * number of arguments and leaves the stack as it found it.
 *
 * Arguments: numeric arguments from the host (information type, slot
 * number, file type, interface version, seek mode) count only in their low
 * 16 bits.  Every entry point that works on a stream takes the block as its
 * last argument; the block is the filter's whole state for that stream.
 *
 * Result codes are small signed numbers: 0 success, VW_FAILURE (-1) failure,
 * VW_NOT_A_VCARD (-2) from VwStreamOpen, and the stream codes VW_NO_INFO (-7)
 * and VW_END_OF_DATA (-9) of the base64 object.  VwGetInfo returns 1 when it
 * has written an item and 0 when it has not.  No entry point reports an
 * error in any other way, and none writes a message.
 *
 * Memory: the filter takes all of its memory from Windows global memory
 * (a stand-in with the same calls on other systems) and never allocates
 * while it reads: the block, the input block and each base64 stream are the
 * only allocations, each released by the call that ends its life.
 *
 * Threads: the filter creates no threads and takes no locks.  Calls for one
 * block must not overlap; calls for different blocks are independent.  The
 * filter calls the host's routines on the thread that called the entry
 * point, from within that call, one at a time.
 */
#ifndef VCFILTER_H
#define VCFILTER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VW_CALL __cdecl
#else
#define VW_CALL
#endif

#if defined(VW_BUILDING_FILTER)
#if defined(_WIN32)
#define VW_API
#else
#define VW_API __attribute__((visibility("default")))
#endif
#else
#define VW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Constants of the host interface ------------------------------------ */

enum {
  VW_OK = 0,
  VW_FAILURE = -1,     /* generic failure; wrong file type from VwStreamOpen */
  VW_NOT_A_VCARD = -2, /* VwStreamOpen: no BEGIN:VCARD line at the start */
  VW_NO_INFO = -7,     /* base64 object: GetInfo has nothing to tell */
  VW_END_OF_DATA = -9  /* base64 object: nothing left, or seek past the end */
};

enum {
  VW_FILE_TYPE_VCARD = 1141, /* the one file type the filter reads */
  VW_FORMAT_CODE_VCARD = 120,
  VW_FILE_INFO_SECOND = 0x30100,
  VW_SAVE_AREA_SIZE = 5120, /* bytes copied by VwGetData / VwSetData */
  VW_CLEARED_SIZE = 9624,   /* bytes of the block that VwStreamOpen clears */
  VW_SLOT_COUNT = 114,      /* output slots 1..114 */
  VW_ROUTINE_COUNT = 22,    /* entries of the routine table */
  VW_STYLE_MARKER = (int32_t)0xA008001C,
  VW_INFO_MARKER = 0x56434446 /* VwGetInfo type 12 */
};

/* VwGetInfo item types. */
enum {
  VW_ITEM_SAVE_AREA_SIZE = 1,    /* uint16_t VW_SAVE_AREA_SIZE */
  VW_ITEM_CLEARED_SIZE = 2,      /* uint16_t VW_CLEARED_SIZE */
  VW_ITEM_HOST_CONSTANT_3 = 3,   /* uint16_t VW_HOST_CONSTANT_3 */
  VW_ITEM_HOST_CONSTANT_4 = 4,   /* uint16_t VW_HOST_CONSTANT_4 */
  VW_ITEM_HOST_CONSTANT_5 = 5,   /* uint16_t VW_HOST_CONSTANT_5 */
  VW_ITEM_HOST_CONSTANT_6 = 6,   /* uint16_t VW_HOST_CONSTANT_6 */
  VW_ITEM_FILE_TYPES = 7,        /* uint16_t VW_FILE_TYPE_VCARD, the only type */
  VW_ITEM_BUILD_DATE = 8,        /* char[12] "Mmm dd yyyy" */
  VW_ITEM_BUILD_TIME = 9,        /* char[9] "hh:mm:ss" */
  VW_ITEM_HOST_CONSTANT_10 = 10, /* uint16_t VW_HOST_CONSTANT_10 */
  VW_ITEM_HOST_CONSTANT_11 = 11, /* uint16_t VW_HOST_CONSTANT_11 */
  VW_ITEM_MARKER = 12,           /* uint32_t VW_INFO_MARKER */
  VW_ITEM_HOST_CONSTANT_13 = 13  /* uint32_t VW_HOST_CONSTANT_13 */
};

/* Constants of the host interface that VwGetInfo reports, each under its
 * item type; the filter itself uses none of them. */
enum {
  VW_HOST_CONSTANT_3 = 1596,
  VW_HOST_CONSTANT_4 = 400,
  VW_HOST_CONSTANT_5 = 440,
  VW_HOST_CONSTANT_6 = 1,
  VW_HOST_CONSTANT_10 = 0,
  VW_HOST_CONSTANT_11 = 0,
  VW_HOST_CONSTANT_13 = 0
};

/* Output slot numbers (VwSetSoRtn). */
enum {
  VW_SO_CHAR = 1,
  VW_SO_SPECIAL = 2,
  VW_SO_CHARHEIGHT = 3,
  VW_SO_TABSTOP = 4,
  VW_SO_BREAK = 5,
  VW_SO_SECTIONSTART = 18,
  VW_SO_REPORTFAILURE = 20,
  VW_SO_EMBEDDEDOBJECT = 45,
  VW_SO_STYLEBEGIN = 49,
  VW_SO_STYLEEND = 50,
  VW_SO_GETOBJECTCONTEXT = 96,
  VW_SO_STRINGBYID = 97,
  VW_SO_COMMAND = 99
};

/* OutSpecial codes. */
enum { VW_SPECIAL_TAB = 1, VW_SPECIAL_LINE_END = 5, VW_SPECIAL_SEPARATOR = 6 };

/* OutBreak kinds. */
enum {
  VW_BREAK_PARAGRAPH = 1, /* answer 1 (low 16 bits) to ask for a stop */
  VW_BREAK_DOCUMENT = 2,
  VW_BREAK_CARD = 3 /* a card ends and another follows */
};

/* OutCommand codes. */
enum {
  VW_CMD_ATTRIBUTE = 8, /* attribute 2, 3 or 4; 1 on / 0 off */
  VW_CMD_TABS_BEGIN = 21,
  VW_CMD_TABS_END = 23,
  VW_CMD_APPLY_STYLE = 28,  /* operands 0, style identifier, 0 */
  VW_CMD_OBJECT_DATA = 193, /* operands 256, first position, end position */
  VW_CMD_OBJECT_DATA_END = 194
};

/* Label identifiers resolved by the host's string table. */
enum { VW_LABEL_FIRST = 79386, VW_LABEL_LAST = 79454 };

/* ---- Values passed between host and filter ------------------------------ */

/* The host's two user values, handed back as the last two arguments of every
 * output routine.  intptr_t lets a 64-bit host pass a pointer to its own
 * context; on a 32-bit build it is exactly the 32-bit value of the protocol. */
typedef intptr_t VwUser;

/* A routine reference of no particular shape (routine table, output slots). */
typedef void(VW_CALL *VwRoutine)(void);

typedef struct VwProcBlock VwProcBlock;   /* per-stream block, opaque */
typedef struct VwInputBlock VwInputBlock; /* buffered input, opaque */

/* ---- I/O object ---------------------------------------------------------- */

/* An I/O object: seven routine references, each taking the object itself
 * first and returning 0 on success.  Positions are 32-bit; the host's file
 * object takes a mode-0 position as an unsigned offset, so files up to 4 GiB
 * can be addressed.  Seek modes: 0 from the start, 1 from the current
 * position, 2 back from the end.
 *
 * The host's file object (VwLocalUp).  The filter reads it in stretches of
 * 2048 bytes and calls three of its routines:
 *   Read(self, buffer, 2048, &count): stores in count the number of bytes
 *     placed in buffer, 0 at the end of the file, and returns 0; a nonzero
 *     result counts as the end of the input for that read only, and the
 *     filter asks again at the next one;
 *   Seek(self, 0, position): the next Read reads from the position, counted
 *     from the start of the file; 0 on success;
 *   Tell(self, &position): stores the current position (result not
 *     examined).  The filter asks before every Read and seeks when the object
 *     is not where it expects, so the host may move the object between calls.
 * The filter never calls Close, Write or GetInfo of the file object and never
 * closes it: VwLocalDown hands it back.
 *
 * The base64 stream that VwDoSpecial hands out is an I/O object of the same
 * shape, whose routines the host calls (see the IOB64 routines at the end). */
typedef struct IoObject IoObject;
typedef int32_t(VW_CALL *IoCloseFn)(IoObject *self);
typedef int32_t(VW_CALL *IoReadFn)(IoObject *self, void *buffer, uint32_t size, uint32_t *count);
typedef int32_t(VW_CALL *IoWriteFn)(IoObject *self, const void *buffer, uint32_t size,
                                    uint32_t *count);
typedef int32_t(VW_CALL *IoSeekFn)(IoObject *self, int32_t mode, int32_t position);
typedef int32_t(VW_CALL *IoTellFn)(IoObject *self, int32_t *position);
typedef int32_t(VW_CALL *IoGetInfoFn)(IoObject *self, int32_t type, void *out);

struct IoObject {
  IoCloseFn Close;
  IoReadFn Read;
  IoWriteFn Write;
  IoSeekFn Seek;
  IoTellFn Tell;
  IoGetInfoFn GetInfo;
  VwRoutine Reserved; /* neither called nor filled by the filter */
};

/* ---- Records passed to the host (valid only during the call) ------------ */

/* Every record that the filter passes to an output routine lives in the
 * calling operation and is valid only until the routine returns: the host
 * copies what it keeps.  A record with a size field begins with its own size
 * in bytes. */

/* The style record of OutStyleBegin. */
typedef struct VwStyleRecord {
  int32_t size; /* 28 */
  int32_t styleId;
  int32_t kind; /* 0 character style, 1 paragraph style */
  int32_t fixed0;
  int32_t fixedMinus1a;
  int32_t fixedMinus1b;
  int32_t fixed0b;
} VwStyleRecord;

enum { VW_STYLE_CHARACTER = 0, VW_STYLE_PARAGRAPH = 1 };

/* The tab-stop record of OutTabStop, inside a paragraph style. */
typedef struct VwTabStop {
  int32_t kind; /* 1 or 2 */
  int32_t zero1;
  int32_t zero2;
  int32_t position; /* in twips: 360, 2160 or 2340 */
} VwTabStop;

/* The embedded-object record: forty 32-bit words.  Word 0 is its size (160);
 * word VW_OBJECT_CONTEXT_WORD is the value the host stored through
 * GetObjectContext just before. */
enum { VW_OBJECT_WORDS = 40, VW_OBJECT_CONTEXT_WORD = 33 };
typedef struct VwEmbeddedObject {
  int32_t words[VW_OBJECT_WORDS];
} VwEmbeddedObject;

/* Filled by VwStreamOpen when the host passes one. */
typedef struct VwFileInfo {
  int32_t formatCode;  /* 120 */
  int32_t secondValue; /* 0x30100 */
  char typeName[32];   /* "vCard" (the filter writes 6 bytes) */
} VwFileInfo;

/* ---- Output routines, one typedef per shape ----------------------------- */

/* The host registers one routine per slot with VwSetSoRtn; a slot it leaves
 * unset holds the empty routine and is not called at all.  Every call passes
 * the routine's own arguments and then the two user values of VwSetUser.
 * Every argument is 32 bits wide, records by reference.  Output routines are
 * called only from within VwStreamSection, VwStreamRead and VwDoSpecial.
 *
 * Of the host's answers the filter examines only three: that of OutBreak
 * kind VW_BREAK_PARAGRAPH, that of ReportFailure and the value that
 * GetObjectContext stores.  Every other routine may return anything; 0 is
 * the natural answer.  The routines, by slot:
 *
 * VW_SO_CHAR (1), OutChar(ch): one character of text, 0..255, widened
 *   without sign: a byte of the card passed on unchanged (quoted-printable
 *   decoded), or of the few texts of the filter's own, such as the
 *   parentheses around a type list.  The filter converts no character set:
 *   the bytes are those of the card.  A tab is never sent as a character
 *   (see OutSpecial).
 * VW_SO_SPECIAL (2), OutSpecial(code): VW_SPECIAL_TAB (1) a tab, the way a
 *   value reaches its column; VW_SPECIAL_LINE_END (5) the end of a line
 *   within the paragraph; VW_SPECIAL_SEPARATOR (6) a word separator, after
 *   each word of a type list and between the parts of a name.  A line break inside a value arrives
 * as a line end and two tabs, so every line of a value starts in the value column. VW_SO_CHARHEIGHT
 * (3), OutCharHeight(height): the character height of the style being defined, 44, 32, 28 or 24
 * (the four heading styles); only between OutStyleBegin and OutStyleEnd. VW_SO_TABSTOP (4),
 * OutTabStop(tab): one tab stop of the paragraph style being defined, between OutCommand
 * VW_CMD_TABS_BEGIN and VW_CMD_TABS_END. VW_SO_BREAK (5), OutBreak(kind, 0): VW_BREAK_PARAGRAPH (1)
 * ends a paragraph: answer 1 (in the low 16 bits) to ask the filter to stop at this point, anything
 * else to let it go on.  VW_BREAK_CARD (3): the card ends and another follows; the host starts a
 * new section with VwStreamSection.  VW_BREAK_DOCUMENT (2): the file ends.  The answers to kinds 2
 * and 3 are not examined. VW_SO_SECTIONSTART (18), OutSectionStart(0, 0, 0): a section (one card)
 *   begins; the first call of every VwStreamSection.
 * VW_SO_REPORTFAILURE (20), ReportFailure(0): VwDoSpecial could not make the
 *   object's stream; the answer becomes the result of VwDoSpecial, so it
 *   should be nonzero.
 * VW_SO_EMBEDDEDOBJECT (45), OutEmbeddedObject(obj): an embedded object
 *   whose data OutCommand VW_CMD_OBJECT_DATA has just described (see
 *   VwEmbeddedObject).
 * VW_SO_STYLEBEGIN (49), OutStyleBegin(VW_STYLE_MARKER, id, style): begins
 *   the definition of style id (0..8) of the section's style sheet; the
 *   calls up to OutStyleEnd with the same id are its contents.
 * VW_SO_STYLEEND (50), OutStyleEnd(VW_STYLE_MARKER, id): ends it.
 * VW_SO_GETOBJECTCONTEXT (96), GetObjectContext(&context): store a 32-bit
 *   value through the reference; the filter hands it back unchanged in word
 *   VW_OBJECT_CONTEXT_WORD of the embedded-object record that follows.
 * VW_SO_STRINGBYID (97), OutStringById(id): emit the host's text for the
 *   label identifier id, VW_LABEL_FIRST..VW_LABEL_LAST.  The filter holds no
 *   label texts: every label of the document (property names, the parts of
 *   a name or an address, type words) arrives this way.
 * VW_SO_COMMAND (99), OutCommand(code, a, b, c): VW_CMD_ATTRIBUTE sets
 *   character attribute a (2, 3 or 4) on (b = 1) or off (b = 0) in the style
 *   being defined; VW_CMD_TABS_BEGIN and VW_CMD_TABS_END enclose the tab
 *   stops of a paragraph style; VW_CMD_APPLY_STYLE puts what follows in
 *   style b of the sheet; VW_CMD_OBJECT_DATA (256, first, end) gives the file
 *   positions of the base64 text of the object announced next, to be passed
 *   to VwDoSpecial; VW_CMD_OBJECT_DATA_END ends that description.
 *
 * The style sheet is defined once per opened stream, by the first
 * VwStreamSection: nine styles with the identifiers 0 to 8, seven character
 * styles (0 labels, 1 values, 2 labels of the rows of a structured value,
 * 3 to 6 the four headings of the summary block) and two paragraph styles
 * (7 structured values, 8 every other property).  Each later paragraph and
 * run of text is put in one of them with VW_CMD_APPLY_STYLE.
 */

typedef int32_t(VW_CALL *VwOutCharFn)(int32_t ch, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutSpecialFn)(int32_t code, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutCharHeightFn)(int32_t height, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutTabStopFn)(const VwTabStop *tab, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutBreakFn)(int32_t kind, int32_t zero, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutSectionStartFn)(int32_t a, int32_t b, int32_t c, VwUser u1,
                                              VwUser u2);
typedef int32_t(VW_CALL *VwReportFailureFn)(int32_t zero, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutEmbeddedObjectFn)(const VwEmbeddedObject *obj, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutStyleBeginFn)(int32_t marker, int32_t styleId,
                                            const VwStyleRecord *style, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutStyleEndFn)(int32_t marker, int32_t styleId, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwGetObjectContextFn)(int32_t *context, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutStringByIdFn)(int32_t id, VwUser u1, VwUser u2);
typedef int32_t(VW_CALL *VwOutCommandFn)(int32_t code, int32_t a, int32_t b, int32_t c, VwUser u1,
                                         VwUser u2);

/* ---- Entry points --------------------------------------------------------- */

typedef struct VwRoutineTable VwRoutineTable;

typedef int16_t(VW_CALL *VwStreamOpenFn)(VwInputBlock *input, int32_t fileType, int32_t reserved,
                                         VwFileInfo *fileInfo, VwProcBlock *block);
typedef int16_t(VW_CALL *VwStreamSectionFn)(void *stream, VwProcBlock *block);
typedef int16_t(VW_CALL *VwStreamReadFn)(void *stream, VwProcBlock *block);
typedef int16_t(VW_CALL *VwStreamTellFn)(void *stream, VwProcBlock *block);
typedef int16_t(VW_CALL *VwStreamSeekFn)(void *stream, VwProcBlock *block);
typedef int32_t(VW_CALL *VwGetInfoFn)(void *out, int32_t type);
typedef void(VW_CALL *VwGetDataFn)(void *dest, VwProcBlock *block);
typedef void(VW_CALL *VwSetDataFn)(const void *src, VwProcBlock *block);
typedef void(VW_CALL *VwLocalUpFn)(IoObject *io, VwInputBlock **inputOut, VwProcBlock *block);
typedef void(VW_CALL *VwLocalDownFn)(VwInputBlock *input, IoObject **ioOut);
typedef VwProcBlock *(VW_CALL *VwAllocProcFn)(void);
typedef void(VW_CALL *VwFreeProcFn)(VwProcBlock *block);
typedef void(VW_CALL *VwSetUserFn)(VwUser value1, VwUser value2, VwProcBlock *block);
typedef VwRoutine(VW_CALL *VwSetSoRtnFn)(int32_t slot, VwRoutine routine, VwProcBlock *block);
typedef int32_t(VW_CALL *VwDoSpecialFn)(int32_t unused1, int32_t start, IoObject **objectOut,
                                        int32_t end, int32_t unused5, int32_t unused6,
                                        VwProcBlock *block);
typedef VwRoutineTable *(VW_CALL *VwGetRtnsFn)(VwRoutineTable *table, int32_t version);

/* Filled by VwGetRtns.  Entries 1..18 are always written; entry 19 only for
 * an interface version of 19 or more; entries 20..22 (null) only for 22 or
 * more.  Entries 15 and 18 hold the empty routine, 16 and 17 null. */
struct VwRoutineTable {
  VwStreamOpenFn StreamOpen;       /*  1 */
  VwStreamSectionFn StreamSection; /*  2 */
  VwStreamReadFn StreamRead;       /*  3 */
  VwStreamTellFn StreamTell;       /*  4 */
  VwStreamSeekFn StreamSeek;       /*  5 */
  VwGetInfoFn GetInfo;             /*  6 */
  VwGetDataFn GetData;             /*  7 */
  VwSetDataFn SetData;             /*  8 */
  VwLocalUpFn LocalUp;             /*  9 */
  VwLocalDownFn LocalDown;         /* 10 */
  VwAllocProcFn AllocProc;         /* 11 */
  VwFreeProcFn FreeProc;           /* 12 */
  VwSetUserFn SetUser;             /* 13 */
  VwSetSoRtnFn SetSoRtn;           /* 14 */
  VwRoutine Entry15;               /* 15: the empty routine */
  VwRoutine Entry16;               /* 16: null */
  VwRoutine Entry17;               /* 17: null */
  VwRoutine Entry18;               /* 18: the empty routine */
  VwDoSpecialFn DoSpecial;         /* 19 */
  VwRoutine Entry20;               /* 20..22: null */
  VwRoutine Entry21;
  VwRoutine Entry22;
};

/* ---- Set-up --------------------------------------------------------------- */

VW_API VwRoutineTable *VW_CALL VwGetRtns(VwRoutineTable *table, int32_t version);
/*
 * Fills the host's routine table for its interface version (low 16 bits)
 * and returns the table.  Entries 1 to 18 are always written, entry 19
 * (VwDoSpecial) from version 19 on, entries 20 to 22 (null) from version 22
 * on; entries a version does not reach are left as the host had them.
 * May be called at any time, needs no block, and cannot fail.
 */

VW_API int32_t VW_CALL VwGetInfo(void *out, int32_t type);
/*
 * Writes the information item of the type (low 16 bits, VW_ITEM_...) to out
 * and returns 1; for a type outside 1..13 returns 0 and writes nothing.  Out
 * must have room for the item, at most 12 bytes:
 *   VW_ITEM_SAVE_AREA_SIZE (1): 16-bit VW_SAVE_AREA_SIZE, the bytes that
 *     VwGetData and VwSetData copy;
 *   VW_ITEM_CLEARED_SIZE (2): 16-bit VW_CLEARED_SIZE, the bytes of the block
 *     that VwStreamOpen clears;
 *   VW_ITEM_FILE_TYPES (7): the file types the filter reads, one 16-bit
 *     number each with no terminator: VW_FILE_TYPE_VCARD alone;
 *   VW_ITEM_BUILD_DATE (8): the filter's build date, 12 bytes, "Mmm dd yyyy"
 *     (a day below 10 with a leading space) and a zero byte;
 *   VW_ITEM_BUILD_TIME (9): its build time, 9 bytes, "hh:mm:ss" and a zero;
 *   VW_ITEM_MARKER (12): 32-bit VW_INFO_MARKER, the marker agreed with the
 *     host;
 *   types 3 to 6, 10 and 11 (16-bit) and 13 (32-bit): the constants
 *     VW_HOST_CONSTANT_n of the host interface, which the filter itself does
 *     not use.
 * Numbers are in the machine's byte order.  May be called at any time.
 */

VW_API VwProcBlock *VW_CALL VwAllocProc(void);
/*
 * Returns a new per-stream block (10096 bytes in a 32-bit build), zero-filled,
 * or null with nothing allocated when its memory cannot be had.  The block
 * lives until VwFreeProc; it belongs to one stream at a time.
 */

VW_API void VW_CALL VwFreeProc(VwProcBlock *block);
/*
 * Releases a block from VwAllocProc; a null block is ignored.  The block must
 * not be used afterwards.  Call it after VwLocalDown.
 */

VW_API void VW_CALL VwLocalUp(IoObject *io, VwInputBlock **inputOut, VwProcBlock *block);
/*
 * Attaches the host's I/O object for the file: creates the input block over
 * it and stores it in *inputOut, or null when its memory cannot be had.  In
 * both cases every output slot of the block is then reset to the empty
 * routine, so the host registers its routines after this call.  The I/O
 * object must stay valid until VwLocalDown.
 */

VW_API void VW_CALL VwLocalDown(VwInputBlock *input, IoObject **ioOut);
/*
 * Releases the input block and stores in *ioOut (when ioOut is not null) the
 * I/O object it was created over, null for a null input block.  The filter
 * does not close the I/O object: the host does.  Any base64 stream over the
 * file must be closed first, since it reads through this input block.
 */

VW_API VwRoutine VW_CALL VwSetSoRtn(int32_t slot, VwRoutine routine, VwProcBlock *block);
/*
 * Registers the host's output routine for a slot (low 16 bits, taken as a
 * signed number; VW_SO_...).  A null routine stands for the empty routine,
 * which is also what a slot holds until it is set.  For a slot outside
 * 1..VW_SLOT_COUNT nothing is stored.  Returns the routine as it would be
 * stored: routine, or the empty routine for null.  Call it after VwLocalUp;
 * the slots survive VwStreamOpen.
 */

VW_API void VW_CALL VwSetUser(VwUser value1, VwUser value2, VwProcBlock *block);
/*
 * Stores the two user values that every call of an output routine passes
 * as its last two arguments, value1 first.  Any time after VwAllocProc; the
 * values survive VwStreamOpen.
 */

/* ---- The save area and the input position ------------------------------ */

VW_API void VW_CALL VwGetData(void *dest, VwProcBlock *block);
/*
 * Copies the save area, the block's first VW_SAVE_AREA_SIZE bytes, to dest.
 * With VwStreamTell just before, after a VwStreamRead has returned, the copy
 * is a point the host can return to.
 */

VW_API void VW_CALL VwSetData(const void *src, VwProcBlock *block);
/*
 * Copies VW_SAVE_AREA_SIZE bytes from src over the block's save area.  Follow
 * it with VwStreamSeek, then VwStreamRead, to resume at the point the copy
 * was taken.  The copy may come from another block open on the same file;
 * the filter trusts nothing in it: a damaged copy gives wrong output, never
 * a read outside the block or a hang.
 */

VW_API int16_t VW_CALL VwStreamTell(void *stream, VwProcBlock *block);
/*
 * Records the input position in the save area; stream is not used.  Result
 * 0, or VW_FAILURE when no stream has been opened on the block.  Call it
 * after VwStreamSection, before the first VwStreamRead of every card (the
 * reader restarts each card's output from it), and before VwGetData.
 */

VW_API int16_t VW_CALL VwStreamSeek(void *stream, VwProcBlock *block);
/*
 * Positions the input at the position recorded in the save area; stream is
 * not used.  Result 0, or VW_FAILURE when the host's I/O object failed to
 * seek (the next read seeks again) or no stream has been opened.  Call it
 * after VwSetData, and after reading a base64 stream, before the next
 * VwStreamRead.
 */

/* ---- Reading ---------------------------------------------------------------- */

VW_API int16_t VW_CALL VwStreamOpen(VwInputBlock *input, int32_t fileType, int32_t reserved,
                                    VwFileInfo *fileInfo, VwProcBlock *block);
/*
 * Opens the stream of the input block from VwLocalUp, for the file type the
 * host identified (low 16 bits; only VW_FILE_TYPE_VCARD is read).  reserved
 * is not used.  Clears the block's first VW_CLEARED_SIZE bytes (the slots and
 * user values are kept), fills fileInfo when it is not null, and checks that
 * the text begins with a BEGIN:VCARD line (blank lines and blanks before it,
 * any letter case).
 * Results: 0, the stream is open; VW_NOT_A_VCARD, the text does not begin
 * with BEGIN:VCARD (the block is prepared and fileInfo filled, but there is
 * nothing to read); VW_FAILURE, another file type or a null input block
 * (nothing was done).  Call it once, right after VwLocalUp and the
 * registration of the output routines, before the first VwStreamSection.
 */

VW_API int16_t VW_CALL VwStreamSection(void *stream, VwProcBlock *block);
/*
 * Starts a section, one card: calls OutSectionStart, clears the card's index
 * and pass counts and, the first time after VwStreamOpen, defines the style
 * sheet (OutStyleBegin ... OutStyleEnd for the styles 0 to 8).  stream is
 * not used.  Result 0, always.  Call it before the first VwStreamRead of
 * every card: at the start and after each OutBreak of kind VW_BREAK_CARD.
 */

VW_API int16_t VW_CALL VwStreamRead(void *stream, VwProcBlock *block);
/*
 * Reads the current card and describes it through the output routines: a
 * summary block (the name as the largest heading, then title, organisation,
 * address, telephones, e-mail addresses and URLs), then every property in
 * file order, each one paragraph ending with OutBreak kind
 * VW_BREAK_PARAGRAPH.  It returns when the host's answer to such a break
 * asks for a stop (a stop asked for inside the summary takes effect when the
 * summary ends), or when the card ends: with OutBreak VW_BREAK_CARD if
 * another card follows, else with VW_BREAK_DOCUMENT.  After a stop the next
 * call goes on where it stopped.  Once the card is done, a further call only
 * sends VW_BREAK_DOCUMENT again, until VwStreamSection starts the next card.
 * stream is not used.  Result 0 in every case; bad input never makes it fail
 * or hang: it renders what it can.  Call it after VwStreamSection and
 * VwStreamTell (or VwSetData and VwStreamSeek); a block with no open stream
 * reads nothing.
 */

/* ---- Embedded objects -------------------------------------------------------- */

VW_API int32_t VW_CALL VwDoSpecial(int32_t unused1, int32_t start, IoObject **objectOut,
                                   int32_t end, int32_t unused5, int32_t unused6,
                                   VwProcBlock *block);
/*
 * Hands the host an I/O object that decodes the base64 text of an embedded
 * object: start and end are the two file positions that OutCommand
 * VW_CMD_OBJECT_DATA gave for it; the other numeric arguments are not used.
 * Stores the object in *objectOut and returns 0; when its memory cannot be
 * had, or no stream is open on the block, returns the answer of the
 * host's ReportFailure (and *objectOut is not valid).  The host reads the
 * object through its routines (Read, Seek, Tell, GetInfo) and releases it
 * with its Close, before VwLocalDown.
 * When: between two VwStreamRead calls, never from within an output
 * routine.  The object reads through the block's input block and moves it:
 * until the host has read all it wants, it makes no VwStreamRead or
 * VwStreamSeek on the block and opens no second object.  So the host keeps
 * a point before (VwStreamTell, VwGetData) and returns to it after
 * (VwSetData, VwStreamSeek) before it reads on.
 */

/* The empty routine, under its four exported names (the routine table's
 * entries 15 and 18 hold it too).  It accepts any arguments, does nothing
 * and yields no result; call it through a VwRoutine. */
VW_API void VW_CALL VwStreamClose(void);
VW_API void VW_CALL VwStreamReadRecord(void);
VW_API void VW_CALL VwGetSectionData(void);
VW_API void VW_CALL VwSetSectionData(void);

/* ---- The base64 stream --------------------------------------------------- */

/* The I/O object that VwDoSpecial hands out.  The host calls it through the
 * routine entries of the IoObject it received (Close, Read, Seek, Tell,
 * GetInfo; Write and the seventh entry are null); the names are exported as
 * well.  It yields the bytes that the base64 text of the object's file range
 * decodes to: bytes outside the base64 alphabet are passed over, and there
 * are no decoding errors.  Decoding is lazy, and every position already
 * decoded can be read again: the decoded bytes are kept in a 64 KB window,
 * and an object larger than that moves its older bytes to a byte store made
 * with the host's IOCreate (orvut.h), whose failures the stream hands on.
 * Results: 0 success; VW_FAILURE; VW_END_OF_DATA, nothing left to read or a
 * seek beyond the end; VW_NO_INFO from GetInfo; any other value, a failure
 * of the byte store handed on unchanged.  With a result other than 0 and
 * VW_END_OF_DATA the count of a read is not reliable. */

VW_API int32_t VW_CALL IOB64Init(IoObject *stream, int32_t start, int32_t end, VwProcBlock *block);
/*
 * Sets a new stream up over the file positions start to end and positions
 * the input block at start; block is not used.  Result 0, or VW_FAILURE when
 * memory cannot be had.  VwDoSpecial calls it; a host has no need to.
 */

VW_API int32_t VW_CALL IOB64CompressRead(IoObject *stream, void *buffer, uint32_t size,
                                         uint32_t *count);
/*
 * Copies up to size decoded bytes from the stream's position into buffer,
 * stores their number in *count and moves the position past them.  A read
 * that reaches the end delivers what is left with result 0; every read after
 * that delivers 0 bytes with VW_END_OF_DATA.
 */

VW_API int32_t VW_CALL IOB64CompressSeek(IoObject *stream, int32_t mode, int32_t offset);
/*
 * Sets the stream's position: mode (low 16 bits) 0 to offset, 1 to the
 * position plus offset, 2 to the decoded length less offset (which decodes
 * the whole object first); any other mode counts from the start.  Result 0;
 * VW_FAILURE for a target below 0 and VW_END_OF_DATA for one beyond the end,
 * both leaving the position where it was.
 */

VW_API int32_t VW_CALL IOB64CompressTell(IoObject *stream, int32_t *position);
/* Stores the stream's position in *position; result 0. */

VW_API int32_t VW_CALL IOB64CompressClose(IoObject *stream);
/*
 * Releases the stream and everything it holds, the byte store included;
 * result 0.  The stream must not be used afterwards.
 */

VW_API int32_t VW_CALL IOB64CompressGetInfo(IoObject *stream, int32_t type, void *out);
/* Has nothing to tell: VW_NO_INFO for every call, nothing written. */

#ifdef __cplusplus
}
#endif

#endif /* VCFILTER_H */
