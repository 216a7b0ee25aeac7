/*
 * vcfilter.h -- the C interface of the vCard filter.
 *
 * A host (a document viewer or converter) loads the filter library, fills a
 * routine table with VwGetRtns, obtains a per-stream block with VwAllocProc,
 * attaches the file's I/O object with VwLocalUp, registers its output
 * routines with VwSetSoRtn, opens the stream with VwStreamOpen and then, for
 * every card of the file, calls VwStreamSection, VwStreamTell and
 * VwStreamRead until the card is done.  The filter describes each card by
 * calling the host's output routines; it writes nothing itself.
 *
 * This header is plain C99 and C++; a host written in C needs nothing else
 * (the spill store of the base64 stream, IOCreate, is declared in orvut.h).
 *
 * Calling convention: every routine here, the host's output routines and the
 * I/O object routines use the C calling convention (__cdecl on 32-bit
 * Windows), in which the caller removes the arguments.  That is what lets one
 * empty routine stand in for routines of any shape: it can be called with any
 * number of arguments and leaves the stack as it found it.
 *
 * Result codes are small signed numbers: 0 success, VW_FAILURE (-1) failure,
 * VW_NOT_A_VCARD (-2) from VwStreamOpen, and the stream codes VW_NO_INFO (-7)
 * and VW_END_OF_DATA (-9) of the base64 object.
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
 * position, 2 back from the end. */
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

VW_API VwRoutineTable *VW_CALL VwGetRtns(VwRoutineTable *table, int32_t version);
VW_API int32_t VW_CALL VwGetInfo(void *out, int32_t type);
VW_API VwProcBlock *VW_CALL VwAllocProc(void);
VW_API void VW_CALL VwFreeProc(VwProcBlock *block);
VW_API void VW_CALL VwLocalUp(IoObject *io, VwInputBlock **inputOut, VwProcBlock *block);
VW_API void VW_CALL VwLocalDown(VwInputBlock *input, IoObject **ioOut);
VW_API VwRoutine VW_CALL VwSetSoRtn(int32_t slot, VwRoutine routine, VwProcBlock *block);
VW_API void VW_CALL VwSetUser(VwUser value1, VwUser value2, VwProcBlock *block);
VW_API void VW_CALL VwGetData(void *dest, VwProcBlock *block);
VW_API void VW_CALL VwSetData(const void *src, VwProcBlock *block);
VW_API int16_t VW_CALL VwStreamTell(void *stream, VwProcBlock *block);
VW_API int16_t VW_CALL VwStreamSeek(void *stream, VwProcBlock *block);
VW_API int16_t VW_CALL VwStreamOpen(VwInputBlock *input, int32_t fileType, int32_t reserved,
                                    VwFileInfo *fileInfo, VwProcBlock *block);
VW_API int16_t VW_CALL VwStreamRead(void *stream, VwProcBlock *block);
VW_API int16_t VW_CALL VwStreamSection(void *stream, VwProcBlock *block);
VW_API int32_t VW_CALL VwDoSpecial(int32_t unused1, int32_t start, IoObject **objectOut,
                                   int32_t end, int32_t unused5, int32_t unused6,
                                   VwProcBlock *block);

/* The empty routine, under its four exported names.  It accepts any
 * arguments and does nothing; call it through a VwRoutine. */
VW_API void VW_CALL VwStreamClose(void);
VW_API void VW_CALL VwStreamReadRecord(void);
VW_API void VW_CALL VwGetSectionData(void);
VW_API void VW_CALL VwSetSectionData(void);

/* The base64 I/O object handed out by VwDoSpecial.  The host calls it through
 * the routine entries of the IoObject it received (Close, Read, Seek, Tell,
 * GetInfo); the names are exported as well. */
VW_API int32_t VW_CALL IOB64Init(IoObject *stream, int32_t start, int32_t end, VwProcBlock *block);
VW_API int32_t VW_CALL IOB64CompressRead(IoObject *stream, void *buffer, uint32_t size,
                                         uint32_t *count);
VW_API int32_t VW_CALL IOB64CompressSeek(IoObject *stream, int32_t mode, int32_t offset);
VW_API int32_t VW_CALL IOB64CompressTell(IoObject *stream, int32_t *position);
VW_API int32_t VW_CALL IOB64CompressClose(IoObject *stream);
VW_API int32_t VW_CALL IOB64CompressGetInfo(IoObject *stream, int32_t type, void *out);

#ifdef __cplusplus
}
#endif

#endif /* VCFILTER_H */
