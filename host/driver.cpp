// The driver: calls the filter in the framework's order, records every output
// call, answers OutBreak as the options say, keeps and restores the resumable
// point after a stop, and reads embedded objects through VwDoSpecial.
#include <cstring>
#include <optional>
#include <functional>
#include <vector>

#include "host/vcfhost.h"

namespace vcfhost {
namespace {

// The host's context, reached through the two user values.
struct Recorder {
  std::vector<Event> *events = nullptr;
  std::vector<AnnouncedObject> *objects = nullptr;
  int stopEvery = 0;
  int paragraphBreaks = 0;    // OutBreak kind 1, counted over the whole document
  int objectContexts = 0;     // GetObjectContext calls so far
  int firstObjectNumber = 1;  // number of the first object announced
  // Set during one VwStreamRead, cleared before the next.
  bool stopAnswered = false;
  bool cardEnded = false;
  bool documentEnded = false;
  std::vector<std::size_t> announcedThisRead;  // indexes into *objects
  // From the last OutCommand 193, until an OutEmbeddedObject takes it.
  bool rangePending = false;
  std::int32_t rangeStart = -1;
  std::int32_t rangeEnd = -1;
  // The filter handed back user values other than the ones registered.
  bool userMismatch = false;
  // Where events go: to `sink` when it is set, else into *events.
  const std::function<void(const Event &)> *sink = nullptr;
  std::size_t count = 0;  // events so far
};

void Store(Recorder *r, Event &&e) {
  ++r->count;
  if (r->sink != nullptr && *r->sink)
    (*r->sink)(e);
  else
    r->events->push_back(std::move(e));
}

Recorder *From(VwUser u1, VwUser u2) {
  Recorder *r = reinterpret_cast<Recorder *>(u1);
  if (u2 != u1) r->userMismatch = true;
  return r;
}

void Record(Recorder *r, int slot, std::vector<std::int32_t> args,
            std::vector<std::int32_t> record = {}, int recordArg = -1) {
  Event e;
  e.out.slot = slot;
  e.out.args = std::move(args);
  e.out.record = std::move(record);
  e.out.recordArg = recordArg;
  Store(r, std::move(e));
}

template <typename T>
std::vector<std::int32_t> Words(const T *record) {
  static_assert(sizeof(T) % sizeof(std::int32_t) == 0);
  std::vector<std::int32_t> w(sizeof(T) / sizeof(std::int32_t));
  if (record != nullptr) std::memcpy(w.data(), record, sizeof(T));
  return w;
}

int32_t VW_CALL HostOutChar(int32_t ch, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_CHAR, {ch});
  return 0;
}
int32_t VW_CALL HostOutSpecial(int32_t code, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_SPECIAL, {code});
  return 0;
}
int32_t VW_CALL HostOutCharHeight(int32_t height, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_CHARHEIGHT, {height});
  return 0;
}
int32_t VW_CALL HostOutTabStop(const VwTabStop *tab, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_TABSTOP, {}, Words(tab), 0);
  return 0;
}
int32_t VW_CALL HostOutBreak(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
  Recorder *r = From(u1, u2);
  Record(r, VW_SO_BREAK, {kind, zero});
  if (kind == VW_BREAK_CARD) r->cardEnded = true;
  if (kind == VW_BREAK_DOCUMENT) r->documentEnded = true;
  if (kind != VW_BREAK_PARAGRAPH) return 0;
  ++r->paragraphBreaks;
  if (r->stopEvery > 0 && r->paragraphBreaks % r->stopEvery == 0) {
    r->stopAnswered = true;
    return 1;
  }
  return 0;
}
int32_t VW_CALL HostOutSectionStart(int32_t a, int32_t b, int32_t c, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_SECTIONSTART, {a, b, c});
  return 0;
}
int32_t VW_CALL HostReportFailure(int32_t zero, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_REPORTFAILURE, {zero});
  return VW_FAILURE;  // handed back as the result of VwDoSpecial
}
int32_t VW_CALL HostOutEmbeddedObject(const VwEmbeddedObject *obj, VwUser u1, VwUser u2) {
  Recorder *r = From(u1, u2);
  Record(r, VW_SO_EMBEDDEDOBJECT, {}, Words(obj), 0);
  AnnouncedObject a;
  a.number = static_cast<int>(r->objects->size()) + r->firstObjectNumber;
  a.hasRange = r->rangePending;
  a.start = r->rangeStart;
  a.end = r->rangeEnd;
  a.context = obj != nullptr ? obj->words[VW_OBJECT_CONTEXT_WORD] : 0;
  r->rangePending = false;
  r->objects->push_back(std::move(a));
  r->announcedThisRead.push_back(r->objects->size() - 1);
  return 0;
}
int32_t VW_CALL HostOutStyleBegin(int32_t marker, int32_t styleId, const VwStyleRecord *style,
                                  VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_STYLEBEGIN, {marker, styleId}, Words(style), 2);
  return 0;
}
int32_t VW_CALL HostOutStyleEnd(int32_t marker, int32_t styleId, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_STYLEEND, {marker, styleId});
  return 0;
}
// Stores the 1-based number of this call in the document.
int32_t VW_CALL HostGetObjectContext(int32_t *context, VwUser u1, VwUser u2) {
  Recorder *r = From(u1, u2);
  Record(r, VW_SO_GETOBJECTCONTEXT, {});
  ++r->objectContexts;
  if (context != nullptr) *context = r->objectContexts;
  return 0;
}
int32_t VW_CALL HostOutStringById(int32_t id, VwUser u1, VwUser u2) {
  Record(From(u1, u2), VW_SO_STRINGBYID, {id});
  return 0;
}
int32_t VW_CALL HostOutCommand(int32_t code, int32_t a, int32_t b, int32_t c, VwUser u1,
                               VwUser u2) {
  Recorder *r = From(u1, u2);
  Record(r, VW_SO_COMMAND, {code, a, b, c});
  if (code == VW_CMD_OBJECT_DATA) {
    r->rangePending = true;
    r->rangeStart = b;
    r->rangeEnd = c;
  }
  return 0;
}

struct SlotRoutine {
  int slot;
  VwRoutine routine;
  const char *name;
};

template <typename Fn>
VwRoutine AsRoutine(Fn f) {
  return reinterpret_cast<VwRoutine>(f);
}

// Every slot the filter calls, with the host's routine for it.
const SlotRoutine kSlots[] = {
    {VW_SO_CHAR, AsRoutine(HostOutChar), "OutChar"},
    {VW_SO_SPECIAL, AsRoutine(HostOutSpecial), "OutSpecial"},
    {VW_SO_CHARHEIGHT, AsRoutine(HostOutCharHeight), "OutCharHeight"},
    {VW_SO_TABSTOP, AsRoutine(HostOutTabStop), "OutTabStop"},
    {VW_SO_BREAK, AsRoutine(HostOutBreak), "OutBreak"},
    {VW_SO_SECTIONSTART, AsRoutine(HostOutSectionStart), "OutSectionStart"},
    {VW_SO_REPORTFAILURE, AsRoutine(HostReportFailure), "ReportFailure"},
    {VW_SO_EMBEDDEDOBJECT, AsRoutine(HostOutEmbeddedObject), "OutEmbeddedObject"},
    {VW_SO_STYLEBEGIN, AsRoutine(HostOutStyleBegin), "OutStyleBegin"},
    {VW_SO_STYLEEND, AsRoutine(HostOutStyleEnd), "OutStyleEnd"},
    {VW_SO_GETOBJECTCONTEXT, AsRoutine(HostGetObjectContext), "GetObjectContext"},
    {VW_SO_STRINGBYID, AsRoutine(HostOutStringById), "OutStringById"},
    {VW_SO_COMMAND, AsRoutine(HostOutCommand), "OutCommand"},
};

// A host call into the filter; the entry points without a result code give
// none.
void HostEvent(Recorder *rec, const char *name, std::optional<int> result = std::nullopt) {
  Event e;
  e.isHostCall = true;
  e.host.name = name;
  e.host.hasResult = result.has_value();
  e.host.result = result.value_or(0);
  Store(rec, std::move(e));
}

// Reads one object's decoded bytes through the stream VwDoSpecial hands out.
// The total can never exceed the length of the base64 text it decodes.
bool ReadObject(const FilterApi &api, VwProcBlock *block, AnnouncedObject *obj, Recorder *rec,
                std::string *error) {
  const std::string which = "embedded object " + std::to_string(obj->number);
  if (!obj->hasRange) {
    *error = which + " was announced without its data range (no OutCommand 193 before it)";
    return false;
  }
  if (api.table.DoSpecial == nullptr) {
    *error = "the filter's routine table has no VwDoSpecial at this interface version";
    return false;
  }
  IoObject *stream = nullptr;
  const int32_t rc = api.table.DoSpecial(0, obj->start, &stream, obj->end, 0, 0, block);
  HostEvent(rec, "VwDoSpecial", rc);
  if (rc != 0 || stream == nullptr) {
    *error =
        "the filter could not open " + which + " (VwDoSpecial result " + std::to_string(rc) + ")";
    return false;
  }
  const long long span = static_cast<long long>(obj->end) - obj->start + 1;
  const unsigned long long limit = (span > 0 ? static_cast<unsigned long long>(span) : 0) + 64;
  std::vector<unsigned char> buffer(65536);
  std::string bytes;
  bool ok = true;
  for (;;) {
    uint32_t count = 0;
    const int32_t r =
        stream->Read(stream, buffer.data(), static_cast<uint32_t>(buffer.size()), &count);
    if (r == VW_END_OF_DATA) break;
    if (r != 0) {
      *error = "reading " + which + " failed (result " + std::to_string(r) + ")";
      ok = false;
      break;
    }
    if (count == 0) break;
    if (count > buffer.size() || bytes.size() + count > limit) {
      *error = which + ": the stream yields more bytes than its base64 text can hold";
      ok = false;
      break;
    }
    bytes.append(reinterpret_cast<const char *>(buffer.data()), count);
  }
  stream->Close(stream);
  if (!ok) return false;
  obj->bytes = std::move(bytes);
  obj->extracted = true;
  return true;
}

}  // namespace

const char *SlotName(int slot) {
  for (const SlotRoutine &s : kSlots)
    if (s.slot == slot) return s.name;
  return "UnknownSlot";
}

DriveResult Drive(const FilterApi &api, IoObject *io, const DriveOptions &options) {
  DriveResult result;
  const VwRoutineTable &t = api.table;
  if (t.AllocProc == nullptr || t.LocalUp == nullptr || t.SetSoRtn == nullptr ||
      t.StreamOpen == nullptr || t.StreamRead == nullptr || t.StreamSection == nullptr ||
      t.StreamTell == nullptr || t.StreamSeek == nullptr || t.GetData == nullptr ||
      t.SetData == nullptr || t.LocalDown == nullptr || t.FreeProc == nullptr ||
      t.SetUser == nullptr) {
    result.error = "the filter's routine table is incomplete";
    return result;
  }
  Recorder rec;
  rec.events = &result.events;
  rec.objects = &result.objects;
  rec.stopEvery = options.stopEvery;
  rec.sink = &options.onEvent;
  const SavePoint *resume = options.resumeFrom;
  if (resume != nullptr && resume->saveArea.size() != VW_SAVE_AREA_SIZE) {
    result.error = "the save point to resume from is not a whole save area";
    return result;
  }

  VwProcBlock *block = t.AllocProc();
  if (block == nullptr) {
    result.error = "the filter could not allocate its stream block";
    return result;
  }
  VwInputBlock *input = nullptr;
  t.LocalUp(io, &input, block);
  if (input == nullptr) {
    t.FreeProc(block);
    result.error = "the filter could not set up its input";
    return result;
  }
  for (const SlotRoutine &s : kSlots) t.SetSoRtn(s.slot, s.routine, block);
  const VwUser self = reinterpret_cast<VwUser>(&rec);
  t.SetUser(self, self, block);

  VwFileInfo info{};
  result.openResult = t.StreamOpen(input, options.fileType, 0, &info, block);
  HostEvent(&rec, "VwStreamOpen", result.openResult);
  std::vector<unsigned char> saved(VW_SAVE_AREA_SIZE);

  bool ok = true;
  std::string error;
  if (result.openResult == VW_NOT_A_VCARD) {
    ok = false;
    error = "not a vCard: the text does not begin with a BEGIN:VCARD line";
  } else if (result.openResult != 0) {
    ok = false;
    error = "the filter refused the stream (VwStreamOpen result " +
            std::to_string(result.openResult) + ")";
  }
  bool documentDone = !ok;
  // Resuming: the first section of the fresh stream defines the style sheet
  // (it is not part of the save area), then the point is restored.  The
  // card it lies in goes on, unless it ended there.
  bool startSection = true;
  if (ok && resume != nullptr) {
    HostEvent(&rec, "VwStreamSection", t.StreamSection(nullptr, block));
    std::memcpy(saved.data(), resume->saveArea.data(), VW_SAVE_AREA_SIZE);
    t.SetData(saved.data(), block);
    HostEvent(&rec, "VwSetData");
    const int seek = t.StreamSeek(nullptr, block);
    HostEvent(&rec, "VwStreamSeek", seek);
    if (seek != 0) {
      ok = false;
      documentDone = true;
      error = "the filter could not reposition its input (VwStreamSeek result " +
              std::to_string(seek) + ")";
    }
    startSection = resume->cardEnded;
    rec.objectContexts = resume->objectsBefore;
    rec.firstObjectNumber = resume->objectsBefore + 1;
    result.resumeStart = rec.count;
  }
  int stops = 0;
  while (!documentDone) {
    if (startSection) {
      HostEvent(&rec, "VwStreamSection", t.StreamSection(nullptr, block));
      HostEvent(&rec, "VwStreamTell", t.StreamTell(nullptr, block));
    }
    startSection = true;
    bool cardDone = false;
    int readsThisCard = 0;
    while (!cardDone) {
      if (readsThisCard >= options.maxReads) {
        ok = false;
        error =
            "protocol fault: a card did not end after " + std::to_string(readsThisCard) + " reads";
        break;
      }
      ++readsThisCard;
      rec.stopAnswered = rec.cardEnded = rec.documentEnded = false;
      rec.announcedThisRead.clear();
      HostEvent(&rec, "VwStreamRead", t.StreamRead(nullptr, block));
      ++result.reads;
      if (rec.userMismatch) {
        ok = false;
        error =
            "protocol fault: an output routine received user values other than the "
            "registered ones";
        break;
      }
      const bool finished = rec.cardEnded || rec.documentEnded;
      if (!finished && !rec.stopAnswered) {
        ok = false;
        error =
            "protocol fault: VwStreamRead returned without ending the card "
            "(no OutBreak kind 2 or 3) and without a requested stop";
        break;
      }
      const bool haveObjects = options.extractObjects && !rec.announcedThisRead.empty();
      // A page ends at a stop unless the document ended with it.
      const bool pageEnds = rec.stopAnswered && !rec.documentEnded;
      const std::size_t pageEnd = rec.count;
      // Keep the resumable point: after a stop, and before reading objects,
      // which move the filter's input.
      const bool keep =
          haveObjects || (!finished && rec.stopAnswered) || (pageEnds && options.keepSavePoints);
      if (keep) {
        HostEvent(&rec, "VwStreamTell", t.StreamTell(nullptr, block));
        t.GetData(saved.data(), block);
        HostEvent(&rec, "VwGetData");
      }
      if (pageEnds) {
        ++stops;
        if (options.keepSavePoints) {
          rec.paragraphBreaks = 0;  // the next page counts its own paragraphs
          SavePoint p;
          p.saveArea = saved;
          p.cardEnded = rec.cardEnded;
          p.objectsBefore = rec.objectContexts;
          p.eventIndex = pageEnd;
          result.savePoints.push_back(std::move(p));
        }
      }
      if (haveObjects) {
        for (std::size_t i : rec.announcedThisRead) {
          if (!ReadObject(api, block, &result.objects[i], &rec, &error)) {
            ok = false;
            break;
          }
        }
        if (!ok) break;
      }
      if (haveObjects || (keep && options.restore)) {
        t.SetData(saved.data(), block);
        HostEvent(&rec, "VwSetData");
        const int seek = t.StreamSeek(nullptr, block);
        HostEvent(&rec, "VwStreamSeek", seek);
        if (seek != 0) {
          ok = false;
          error = "the filter could not reposition its input (VwStreamSeek result " +
                  std::to_string(seek) + ")";
          break;
        }
      }
      if (options.onEvent && (options.onObjects || !options.extractObjects)) {
        // Streaming: the objects of this read go to their consumer (or,
        // not being read, to nobody), so memory stays flat however long
        // the document is.
        if (options.onObjects && !result.objects.empty()) options.onObjects(result.objects);
        rec.firstObjectNumber += static_cast<int>(result.objects.size());
        result.objects.clear();
      }
      if (rec.documentEnded) {
        documentDone = true;
        cardDone = true;
      } else if (rec.cardEnded) {
        cardDone = true;
      }
      if (pageEnds && options.maxStops > 0 && stops >= options.maxStops) {
        documentDone = true;
        cardDone = true;
      }
    }
    if (!ok) documentDone = true;
  }

  IoObject *back = nullptr;
  t.LocalDown(input, &back);
  t.FreeProc(block);
  if (ok && back != io) {
    ok = false;
    error = "protocol fault: VwLocalDown handed back another I/O object";
  }
  result.ok = ok;
  result.error = error;
  result.eventCount = rec.count;
  return result;
}

}  // namespace vcfhost
