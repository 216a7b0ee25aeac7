/*
 * vcfilter_exports.h -- every name that the filter library exports, and
 * nothing else, one name a line.
 *
 * This list is the only one: the build makes the Windows module definition
 * file from it, the host's loader looks the names up from it, and the export
 * checks of the Linux library and of the Windows DLL compare the library's
 * export table with it.  Add a name here and nowhere else.
 *
 * The file is an X-macro list with no include guard.  Define the three
 * macros, include it, undefine them:
 *
 *   VW_ENTRY(name, member)  an entry point that VwGetRtns also stores in the
 *                           routine table, as VwRoutineTable.member;
 *   VW_EXPORT(name)         an entry point the routine table does not hold;
 *   VW_EMPTY(name)          a name of the empty routine, which the library
 *                           exports under each of these names (and never
 *                           under a name of its own).
 *
 * Keep one entry a line, starting in the first column: the build and the
 * check scripts read the names with a line pattern.
 */
VW_EXPORT(VwGetRtns)
VW_ENTRY(VwStreamOpen, StreamOpen)
VW_ENTRY(VwStreamSection, StreamSection)
VW_ENTRY(VwStreamRead, StreamRead)
VW_ENTRY(VwStreamTell, StreamTell)
VW_ENTRY(VwStreamSeek, StreamSeek)
VW_ENTRY(VwGetInfo, GetInfo)
VW_ENTRY(VwGetData, GetData)
VW_ENTRY(VwSetData, SetData)
VW_ENTRY(VwLocalUp, LocalUp)
VW_ENTRY(VwLocalDown, LocalDown)
VW_ENTRY(VwAllocProc, AllocProc)
VW_ENTRY(VwFreeProc, FreeProc)
VW_ENTRY(VwSetUser, SetUser)
VW_ENTRY(VwSetSoRtn, SetSoRtn)
VW_ENTRY(VwDoSpecial, DoSpecial)
VW_EMPTY(VwStreamClose)
VW_EMPTY(VwStreamReadRecord)
VW_EMPTY(VwGetSectionData)
VW_EMPTY(VwSetSectionData)
VW_EXPORT(IOB64Init)
VW_EXPORT(IOB64CompressRead)
VW_EXPORT(IOB64CompressSeek)
VW_EXPORT(IOB64CompressTell)
VW_EXPORT(IOB64CompressClose)
VW_EXPORT(IOB64CompressGetInfo)
