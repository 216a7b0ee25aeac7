// The reference host: loads the filter and drives it in the framework's
// calling order, handing every call to a sink as it is made (the render
// pipeline of render.h, or the recording host of the tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcfilter.h"

namespace vcfhost {

struct StreamContext;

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

// An I/O object over bytes in memory (tests), over a file, or over the
// standard input.  Release with CloseHostIo.  A file object addresses
// positions up to 4 GiB - 1 and reports a failed Read beyond.  A file that
// cannot seek (a pipe, /dev/stdin on a pipe) is copied to a temporary file
// first, in chunks, and read from there; so is the standard input unless it
// is a regular file not yet read from.
IoObject *OpenMemoryIo(std::string bytes);
IoObject *OpenFileIo(const std::string &path, std::string *error);
IoObject *OpenStdinIo(std::string *error);
void CloseHostIo(IoObject *io);
// The bytes of one of these objects from `at` on, as far as the stretch it
// holds in memory reaches (a file's present window), where they lie: valid
// until the next call on the object.  Empty at the end; false for an object
// of another kind, past 4 GiB, or where the file cannot be read.  The
// object's position does not move.
bool ViewHostIo(IoObject *io, std::uint64_t at, std::string_view *bytes);
// Whether `io` is one of these objects (and so can be viewed).
bool IsHostIo(const IoObject *io);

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
  std::size_t eventIndex = 0;           // in the drive that kept it: calls before it
};

// One embedded object announced by the filter (OutCommand 193 followed by
// OutEmbeddedObject), numbered from 1 in document order.
struct AnnouncedObject {
  int number = 0;
  bool hasRange = false;  // false: no OutCommand 193 came before it
  std::int32_t start = -1;
  std::int32_t end = -1;
  std::int32_t context = 0;  // word 33 of the record
  bool extracted = false;    // (recorded drives) bytes holds the decoded data
  std::string bytes;
};

// A character of one byte: one that only adds its byte to the text it is
// in.  Bytes above 127 count: the filter hands on a value's bytes as they
// are, and most that are not ASCII are UTF-8 sequences.  What a byte says
// of its paragraph (a "(" that may open a type list, a "=" of raw
// parameters) the sink finds in the paragraph's bytes once it ends, with
// one memchr, rather than a test for every character.
inline bool IsPlainChar(std::int32_t ch) { return static_cast<std::uint32_t>(ch) < 256; }

// Where a drive sends what happens, as it happens: the filter's output
// calls with their own arguments, the host's calls into the filter, the
// decoded bytes of every object read, and the save points kept.  Nothing is
// held by the driver; each routine sees its arguments only during the call.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Where a plain character (IsPlainChar) goes without a call of Char: the
  // sink's open text, written at plainAt while plainAt < plainEnd (then
  // Char is called).  A sink that sets them takes such characters as
  // written there; left null, every character is a call.
  char *plainAt = nullptr;
  char *plainEnd = nullptr;
  // The stream whose calls come here, set as the host's routines are
  // registered for it.
  StreamContext *stream = nullptr;
  virtual void Char(std::int32_t) {}
  virtual void Special(std::int32_t) {}
  virtual void CharHeight(std::int32_t) {}
  virtual void TabStop(const VwTabStop &) {}
  virtual void Break(std::int32_t, std::int32_t) {}
  virtual void SectionStart(std::int32_t, std::int32_t, std::int32_t) {}
  virtual void ReportFailure(std::int32_t) {}
  virtual void EmbeddedObject(const VwEmbeddedObject &) {}
  virtual void StyleBegin(std::int32_t, std::int32_t, const VwStyleRecord &) {}
  virtual void StyleEnd(std::int32_t, std::int32_t) {}
  virtual void GetObjectContext() {}
  virtual void StringById(std::int32_t) {}
  virtual void Command(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
  // A sink may put routines of its own in the filter's slots, made for its
  // type so that the calls reach it directly; false leaves the host's
  // routines for any sink, which call the functions above.
  virtual bool RegisterOwnRoutines(VwSetSoRtnFn, VwProcBlock *) { return false; }
  // A host call into the filter; `hasResult` false for the entry points
  // that give none.
  virtual void HostCall(const char *, bool, int) {}
  // The decoded bytes of an announced object, in chunks, after the
  // VwStreamRead that announced it.  ObjectEnd tells whether every byte
  // came; a false result of ObjectBytes ends the drive with `error`.
  virtual void ObjectBegin(const AnnouncedObject &) {}
  virtual bool ObjectBytes(const unsigned char *, std::size_t, std::string *) { return true; }
  virtual void ObjectEnd(bool) {}
  virtual void KeepSavePoint(const SavePoint &) {}
  // Answers OutBreak kind 1 when the drive's own stopEvery does not: 1
  // asks the filter to stop.  `count` is the paragraph ends so far.
  virtual int AnswerParagraphBreak(int) { return 0; }
};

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
  // Keep a save point at every stop (OutputSink::KeepSavePoint), and count
  // the stopEvery paragraph ends from the last stop: every page then ends
  // at its Nth paragraph end, whether it is rendered in sequence or alone.
  bool keepSavePoints = false;
  // Start from this point instead of the document's start: the stream is
  // opened, its first section defines the style sheet, then the point is
  // restored (VwSetData, VwStreamSeek) and reading goes on from there.
  const SavePoint *resumeFrom = nullptr;
  // End the drive after this many stops (0: read to the end).
  int maxStops = 0;
  // Where the calls go.  Null: Drive records them in DriveResult (the
  // recording host of the tests and fuzz targets).
  OutputSink *sink = nullptr;
  // Where object bytes and save points go when not to `sink`.
  OutputSink *sideSink = nullptr;
};

struct DriveResult {
  int openResult = 0;  // VwStreamOpen's result
  bool ok = false;     // false: error holds why (not a vCard, protocol fault, ...)
  std::string error;
  // Recorded drives (no sink) only: every call, the objects, the points.
  std::vector<Event> events;
  std::vector<AnnouncedObject> objects;
  std::vector<SavePoint> savePoints;
  int reads = 0;  // VwStreamRead calls made
  // With resumeFrom: the first call after the set-up (the style sheet and
  // the restoring lie before it).
  std::size_t resumeStart = 0;
  // Calls made (output and host); plain characters that the sink took in
  // place (OutputSink::plainAt) are none of them.
  std::size_t eventCount = 0;
};

// The recording host: keeps every call of a drive as an Event (tests, fuzz
// targets, the resume check).  `answer`, when set, answers paragraph breaks
// the drive's stopEvery leaves alone.
class RecordingSink : public OutputSink {
 public:
  explicit RecordingSink(DriveResult *into) : into_(into) {}
  void Char(std::int32_t ch) override { Out(VW_SO_CHAR, {ch}); }
  void Special(std::int32_t code) override { Out(VW_SO_SPECIAL, {code}); }
  void CharHeight(std::int32_t h) override { Out(VW_SO_CHARHEIGHT, {h}); }
  void TabStop(const VwTabStop &t) override;
  void Break(std::int32_t kind, std::int32_t zero) override { Out(VW_SO_BREAK, {kind, zero}); }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Out(VW_SO_SECTIONSTART, {a, b, c});
  }
  void ReportFailure(std::int32_t zero) override { Out(VW_SO_REPORTFAILURE, {zero}); }
  void EmbeddedObject(const VwEmbeddedObject &o) override;
  void StyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord &s) override;
  void StyleEnd(std::int32_t marker, std::int32_t id) override {
    Out(VW_SO_STYLEEND, {marker, id});
  }
  void GetObjectContext() override { Out(VW_SO_GETOBJECTCONTEXT, {}); }
  void StringById(std::int32_t id) override { Out(VW_SO_STRINGBYID, {id}); }
  void Command(std::int32_t code, std::int32_t a, std::int32_t b, std::int32_t c) override {
    Out(VW_SO_COMMAND, {code, a, b, c});
  }
  void HostCall(const char *name, bool hasResult, int result) override;
  void ObjectBegin(const AnnouncedObject &o) override;
  bool ObjectBytes(const unsigned char *data, std::size_t n, std::string *) override;
  void ObjectEnd(bool complete) override;
  void KeepSavePoint(const SavePoint &p) override { into_->savePoints.push_back(p); }
  int AnswerParagraphBreak(int count) override { return answer ? answer(count) : 0; }
  std::function<int(int)> answer;

 private:
  void Out(int slot, std::vector<std::int32_t> args, std::vector<std::int32_t> record = {},
           int recordArg = -1);
  DriveResult *into_;
};

// Drives one document through the filter in the framework's calling order.
DriveResult Drive(const FilterApi &api, IoObject *io, const DriveOptions &options);

// The trace of recorded calls, one line each, exactly as `vcfrender
// --format trace` writes them (host calls only when withHostCalls).
std::string FormatTrace(const std::vector<Event> &events, bool withHostCalls);

// Hands recorded calls to a sink as a drive would have made them.
void Replay(const std::vector<Event> &events, OutputSink *sink, std::size_t from = 0,
            std::size_t to = SIZE_MAX);

}  // namespace vcfhost
