// The reference host: loads the filter, drives it in the framework's calling
// order, records every output call and turns the calls into a trace, a text
// document and extracted objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcfilter.h"

namespace vcfhost {

// The filter's entry points as the host reaches them: by name from a loaded
// library, or taken from a statically linked filter (tests).
struct FilterApi {
  VwGetRtnsFn GetRtns = nullptr;
  VwRoutineTable table{};  // filled by GetRtns
  // Entry points found by name that are not in the routine table.
  VwRoutine NoOp[4] = {};   // VwStreamClose, VwStreamReadRecord,
                            // VwGetSectionData, VwSetSectionData
  void *library = nullptr;  // handle of the loaded library (kept loaded); null when static
};

// Loads the filter library at `path` by name and fills `api` through
// VwGetRtns(interfaceVersion).  False with a message on failure.
bool LoadFilterLibrary(const std::string &path, int interfaceVersion, FilterApi *api,
                       std::string *error);

// An I/O object over bytes in memory (tests) or over a file.  Release with
// CloseHostIo.  A file object addresses positions up to 4 GiB - 1 and reports
// a failed Read beyond.
IoObject *OpenMemoryIo(std::string bytes);
IoObject *OpenFileIo(const std::string &path, std::string *error);
void CloseHostIo(IoObject *io);

// One call the filter made of a host output routine: the slot and its own
// arguments (user values dropped); record arguments as their 32-bit words.
// `args` holds the plain arguments in order; when the routine takes a record,
// `recordArg` is the argument position the record stands at (so the routine's
// arguments are args[0..recordArg-1], the record, args[recordArg..]).
struct OutputCall {
  int slot = 0;
  std::vector<std::int32_t> args;
  std::vector<std::int32_t> record;  // words of a record argument, if any
  int recordArg = -1;                // which argument the record replaces
};

// A host call into the filter, with its result code when it has one.
struct HostCall {
  std::string name;
  bool hasResult = false;
  int result = 0;
};

// Everything one document produced, in order.
struct Event {
  bool isHostCall = false;
  OutputCall out;
  HostCall host;
};

// A point the filter can be resumed from: its save area after a stop and
// what the host does next.
struct SavePoint {
  std::vector<unsigned char> saveArea;  // VW_SAVE_AREA_SIZE bytes from VwGetData
  bool cardEnded = false;               // the card ended there: a section starts next
  std::int32_t objectsBefore = 0;       // embedded objects announced before it
  std::size_t eventIndex = 0;           // in the drive that kept it: events before it
};

struct AnnouncedObject;

struct DriveOptions {
  int interfaceVersion = 22;
  int stopEvery = 0;     // answer 1 to every Nth OutBreak kind 1 (0: never)
  bool restore = false;  // restore the saved copy before resuming
  int fileType = VW_FILE_TYPE_VCARD;
  // Read the decoded bytes of every announced embedded object through
  // VwDoSpecial after the VwStreamRead that announced it.
  bool extractObjects = false;
  // Guard against a filter that never finishes a card: more VwStreamRead
  // calls than this for one card is an error.  (Documents of any number of
  // cards are fine.)
  int maxReads = 10000000;
  // Keep a save point at every stop (DriveResult::savePoints), and count
  // the stopEvery paragraph ends from the last stop: every page then ends
  // at its Nth paragraph end, whether it is rendered in sequence or alone.
  bool keepSavePoints = false;
  // Start from this point instead of the document's start: the stream is
  // opened, its first section defines the style sheet, then the point is
  // restored (VwSetData, VwStreamSeek) and reading goes on from there.
  const SavePoint *resumeFrom = nullptr;
  // End the drive after this many stops (0: read to the end).
  int maxStops = 0;
  // When set, every event goes to this routine as it happens instead of
  // into DriveResult::events (a long document need not be held whole).
  std::function<void(const Event &)> onEvent;
  // With onEvent: the objects announced (and, with extractObjects, read)
  // during each VwStreamRead go to this routine after that read instead of
  // into DriveResult::objects; it may move them away.
  std::function<void(std::vector<AnnouncedObject> &)> onObjects;
};

// One embedded object announced by the filter (OutCommand 193 followed by
// OutEmbeddedObject), numbered from 1 in document order.
struct AnnouncedObject {
  int number = 0;
  bool hasRange = false;  // false: no OutCommand 193 came before it
  std::int32_t start = -1;
  std::int32_t end = -1;
  std::int32_t context = 0;  // word 33 of the record
  bool extracted = false;    // bytes holds the decoded data
  std::string bytes;
};

struct DriveResult {
  int openResult = 0;  // VwStreamOpen's result
  bool ok = false;     // false: error holds why (not a vCard, protocol fault, ...)
  std::string error;
  std::vector<Event> events;
  std::vector<AnnouncedObject> objects;
  int reads = 0;                      // VwStreamRead calls made
  std::vector<SavePoint> savePoints;  // with keepSavePoints
  // With resumeFrom: the first event after the set-up (the style sheet and
  // the restoring lie before it).
  std::size_t resumeStart = 0;
  std::size_t eventCount = 0;  // events recorded or handed to onEvent
};

// Drives one document through the filter in the framework's calling order.
DriveResult Drive(const FilterApi &api, IoObject *io, const DriveOptions &options);

// The trace: one line per event, exactly as `vcfrender --format trace`.
std::string FormatTrace(const std::vector<Event> &events, bool withHostCalls);
// The trace line of one event, appended to text (nothing for a host call
// when withHostCalls is false).
void AppendTraceLine(const Event &e, bool withHostCalls, std::string *text);

// Name of the output routine of a slot, as in the trace ("OutChar", ...).
const char *SlotName(int slot);

}  // namespace vcfhost
