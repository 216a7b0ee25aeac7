// The driver: calls the filter in the framework's calling order, hands every
// output call straight to the drive's sink, answers OutBreak as the options
// say, keeps and restores the resumable point after a stop, and reads
// embedded objects through VwDoSpecial in bounded chunks.
#include <cstring>
#include <string>
#include <vector>

#include "host/vcfhost.h"

namespace vcfhost {
namespace {

// The host's context, reached through the two user values.
struct Context {
  OutputSink *sink = nullptr;
  OutputSink *side = nullptr;  // object bytes, save points
  int stopEvery = 0;
  int paragraphBreaks = 0;   // OutBreak kind 1 since the start (or the last kept stop)
  int objectContexts = 0;    // GetObjectContext calls so far
  int nextObjectNumber = 1;  // number of the next object announced
  // Set during one VwStreamRead, cleared before the next.
  bool stopAnswered = false;
  bool cardEnded = false;
  bool documentEnded = false;
  std::vector<AnnouncedObject> announced;  // objects announced during this read
  // From the last OutCommand 193, until an OutEmbeddedObject takes it.
  bool rangePending = false;
  std::int32_t rangeStart = -1;
  std::int32_t rangeEnd = -1;
  // The filter handed back user values other than the ones registered.
  bool userMismatch = false;
  std::size_t count = 0;  // calls so far, output and host
};

Context *From(VwUser u1, VwUser u2) {
  Context *c = reinterpret_cast<Context *>(u1);
  if (u2 != u1) c->userMismatch = true;
  ++c->count;
  return c;
}

int32_t VW_CALL HostOutChar(int32_t ch, VwUser u1, VwUser u2) {
  OutputSink *sink = From(u1, u2)->sink;
  if (sink->plainText != nullptr && ch >= 0x20 && ch < 0x7F && ch != '(' && ch != '=' &&
      sink->plainText->size() < sink->plainLimit)
    sink->plainText->push_back(static_cast<char>(ch));
  else
    sink->Char(ch);
  return 0;
}
int32_t VW_CALL HostOutSpecial(int32_t code, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->Special(code);
  return 0;
}
int32_t VW_CALL HostOutCharHeight(int32_t height, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->CharHeight(height);
  return 0;
}
int32_t VW_CALL HostOutTabStop(const VwTabStop *tab, VwUser u1, VwUser u2) {
  const VwTabStop none{};
  From(u1, u2)->sink->TabStop(tab != nullptr ? *tab : none);
  return 0;
}
int32_t VW_CALL HostOutBreak(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
  Context *c = From(u1, u2);
  c->sink->Break(kind, zero);
  if (kind == VW_BREAK_CARD) c->cardEnded = true;
  if (kind == VW_BREAK_DOCUMENT) c->documentEnded = true;
  if (kind != VW_BREAK_PARAGRAPH) return 0;
  ++c->paragraphBreaks;
  const bool stop = c->stopEvery > 0 ? c->paragraphBreaks % c->stopEvery == 0
                                     : c->sink->AnswerParagraphBreak(c->paragraphBreaks) != 0;
  if (stop) c->stopAnswered = true;
  return stop ? 1 : 0;
}
int32_t VW_CALL HostOutSectionStart(int32_t a, int32_t b, int32_t c, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->SectionStart(a, b, c);
  return 0;
}
int32_t VW_CALL HostReportFailure(int32_t zero, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->ReportFailure(zero);
  return VW_FAILURE;  // handed back as the result of VwDoSpecial
}
int32_t VW_CALL HostOutEmbeddedObject(const VwEmbeddedObject *obj, VwUser u1, VwUser u2) {
  Context *c = From(u1, u2);
  const VwEmbeddedObject none{};
  c->sink->EmbeddedObject(obj != nullptr ? *obj : none);
  AnnouncedObject a;
  a.number = c->nextObjectNumber++;
  a.hasRange = c->rangePending;
  a.start = c->rangeStart;
  a.end = c->rangeEnd;
  a.context = obj != nullptr ? obj->words[VW_OBJECT_CONTEXT_WORD] : 0;
  c->rangePending = false;
  c->announced.push_back(a);
  return 0;
}
int32_t VW_CALL HostOutStyleBegin(int32_t marker, int32_t styleId, const VwStyleRecord *style,
                                  VwUser u1, VwUser u2) {
  const VwStyleRecord none{};
  From(u1, u2)->sink->StyleBegin(marker, styleId, style != nullptr ? *style : none);
  return 0;
}
int32_t VW_CALL HostOutStyleEnd(int32_t marker, int32_t styleId, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->StyleEnd(marker, styleId);
  return 0;
}
// Stores the 1-based number of this call in the document.
int32_t VW_CALL HostGetObjectContext(int32_t *context, VwUser u1, VwUser u2) {
  Context *c = From(u1, u2);
  c->sink->GetObjectContext();
  ++c->objectContexts;
  if (context != nullptr) *context = c->objectContexts;
  return 0;
}
int32_t VW_CALL HostOutStringById(int32_t id, VwUser u1, VwUser u2) {
  From(u1, u2)->sink->StringById(id);
  return 0;
}
int32_t VW_CALL HostOutCommand(int32_t code, int32_t a, int32_t b, int32_t c, VwUser u1,
                               VwUser u2) {
  Context *x = From(u1, u2);
  x->sink->Command(code, a, b, c);
  if (code == VW_CMD_OBJECT_DATA) {
    x->rangePending = true;
    x->rangeStart = b;
    x->rangeEnd = c;
  }
  return 0;
}

struct SlotRoutine {
  int slot;
  VwRoutine routine;
};

template <typename Fn>
VwRoutine AsRoutine(Fn f) {
  return reinterpret_cast<VwRoutine>(f);
}

// Every slot the filter calls, with the host's routine for it.
const SlotRoutine kSlots[] = {
    {VW_SO_CHAR, AsRoutine(HostOutChar)},
    {VW_SO_SPECIAL, AsRoutine(HostOutSpecial)},
    {VW_SO_CHARHEIGHT, AsRoutine(HostOutCharHeight)},
    {VW_SO_TABSTOP, AsRoutine(HostOutTabStop)},
    {VW_SO_BREAK, AsRoutine(HostOutBreak)},
    {VW_SO_SECTIONSTART, AsRoutine(HostOutSectionStart)},
    {VW_SO_REPORTFAILURE, AsRoutine(HostReportFailure)},
    {VW_SO_EMBEDDEDOBJECT, AsRoutine(HostOutEmbeddedObject)},
    {VW_SO_STYLEBEGIN, AsRoutine(HostOutStyleBegin)},
    {VW_SO_STYLEEND, AsRoutine(HostOutStyleEnd)},
    {VW_SO_GETOBJECTCONTEXT, AsRoutine(HostGetObjectContext)},
    {VW_SO_STRINGBYID, AsRoutine(HostOutStringById)},
    {VW_SO_COMMAND, AsRoutine(HostOutCommand)},
};

void HostEvent(Context *c, const char *name) {
  ++c->count;
  c->sink->HostCall(name, false, 0);
}
int HostEvent(Context *c, const char *name, int result) {
  ++c->count;
  c->sink->HostCall(name, true, result);
  return result;
}

// Reads one object's decoded bytes through the stream VwDoSpecial hands out
// and passes them on a chunk at a time.  The total can never exceed the
// length of the base64 text it decodes.
bool ReadObject(const FilterApi &api, VwProcBlock *block, const AnnouncedObject &obj, Context *c,
                std::string *error) {
  const std::string which = "embedded object " + std::to_string(obj.number);
  if (!obj.hasRange) {
    *error = which + " was announced without its data range (no OutCommand 193 before it)";
    return false;
  }
  if (api.table.DoSpecial == nullptr) {
    *error = "the filter's routine table has no VwDoSpecial at this interface version";
    return false;
  }
  IoObject *stream = nullptr;
  const int32_t rc = api.table.DoSpecial(0, obj.start, &stream, obj.end, 0, 0, block);
  HostEvent(c, "VwDoSpecial", rc);
  if (rc != 0 || stream == nullptr) {
    *error =
        "the filter could not open " + which + " (VwDoSpecial result " + std::to_string(rc) + ")";
    return false;
  }
  const long long span = static_cast<long long>(obj.end) - obj.start + 1;
  const unsigned long long limit = (span > 0 ? static_cast<unsigned long long>(span) : 0) + 64;
  static constexpr std::uint32_t kChunk = 65536;
  std::vector<unsigned char> buffer(kChunk);
  unsigned long long total = 0;
  bool ok = true;
  c->side->ObjectBegin(obj);
  for (;;) {
    uint32_t count = 0;
    const int32_t r = stream->Read(stream, buffer.data(), kChunk, &count);
    if (r == VW_END_OF_DATA) break;
    if (r != 0) {
      *error = "reading " + which + " failed (result " + std::to_string(r) + ")";
      ok = false;
      break;
    }
    if (count == 0) break;
    if (count > kChunk || total + count > limit) {
      *error = which + ": the stream yields more bytes than its base64 text can hold";
      ok = false;
      break;
    }
    total += count;
    if (!c->side->ObjectBytes(buffer.data(), count, error)) {
      ok = false;
      break;
    }
  }
  stream->Close(stream);
  c->side->ObjectEnd(ok);
  return ok;
}

}  // namespace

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
  RecordingSink recorder(&result);
  Context ctx;
  ctx.sink = options.sink != nullptr ? options.sink : &recorder;
  ctx.side = options.sideSink != nullptr ? options.sideSink : ctx.sink;
  ctx.stopEvery = options.stopEvery;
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
  const VwUser self = reinterpret_cast<VwUser>(&ctx);
  t.SetUser(self, self, block);

  VwFileInfo info{};
  result.openResult =
      HostEvent(&ctx, "VwStreamOpen", t.StreamOpen(input, options.fileType, 0, &info, block));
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
  // Resumes the filter from `saved`: false (with the error) when it cannot
  // reposition its input.
  auto restore = [&] {
    t.SetData(saved.data(), block);
    HostEvent(&ctx, "VwSetData");
    const int seek = HostEvent(&ctx, "VwStreamSeek", t.StreamSeek(nullptr, block));
    if (seek == 0) return true;
    error = "the filter could not reposition its input (VwStreamSeek result " +
            std::to_string(seek) + ")";
    return false;
  };
  // Resuming: the first section of the fresh stream defines the style sheet
  // (it is not part of the save area), then the point is restored.  The
  // card it lies in goes on, unless it ended there.
  bool startSection = true;
  if (ok && resume != nullptr) {
    HostEvent(&ctx, "VwStreamSection", t.StreamSection(nullptr, block));
    std::memcpy(saved.data(), resume->saveArea.data(), VW_SAVE_AREA_SIZE);
    if (!restore()) {
      ok = false;
      documentDone = true;
    }
    startSection = resume->cardEnded;
    ctx.objectContexts = resume->objectsBefore;
    ctx.nextObjectNumber = resume->objectsBefore + 1;
    result.resumeStart = ctx.count;
  }
  int stops = 0;
  while (!documentDone) {
    if (startSection) {
      HostEvent(&ctx, "VwStreamSection", t.StreamSection(nullptr, block));
      HostEvent(&ctx, "VwStreamTell", t.StreamTell(nullptr, block));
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
      ctx.stopAnswered = ctx.cardEnded = ctx.documentEnded = false;
      ctx.announced.clear();
      HostEvent(&ctx, "VwStreamRead", t.StreamRead(nullptr, block));
      ++result.reads;
      if (ctx.userMismatch) {
        ok = false;
        error =
            "protocol fault: an output routine received user values other than the "
            "registered ones";
        break;
      }
      const bool finished = ctx.cardEnded || ctx.documentEnded;
      if (!finished && !ctx.stopAnswered) {
        ok = false;
        error =
            "protocol fault: VwStreamRead returned without ending the card "
            "(no OutBreak kind 2 or 3) and without a requested stop";
        break;
      }
      const bool haveObjects = options.extractObjects && !ctx.announced.empty();
      // A page ends at a stop unless the document ended with it.
      const bool pageEnds = ctx.stopAnswered && !ctx.documentEnded;
      const std::size_t pageEnd = ctx.count;
      // Keep the resumable point: after a stop, and before reading objects,
      // which move the filter's input.
      const bool keep =
          haveObjects || (!finished && ctx.stopAnswered) || (pageEnds && options.keepSavePoints);
      if (keep) {
        HostEvent(&ctx, "VwStreamTell", t.StreamTell(nullptr, block));
        t.GetData(saved.data(), block);
        HostEvent(&ctx, "VwGetData");
      }
      if (pageEnds) {
        ++stops;
        if (options.keepSavePoints) {
          ctx.paragraphBreaks = 0;  // the next page counts its own paragraphs
          SavePoint p;
          p.saveArea = saved;
          p.cardEnded = ctx.cardEnded;
          p.objectsBefore = ctx.objectContexts;
          p.eventIndex = pageEnd;
          ctx.side->KeepSavePoint(p);
        }
      }
      if (haveObjects) {
        for (const AnnouncedObject &o : ctx.announced) {
          if (!ReadObject(api, block, o, &ctx, &error)) {
            ok = false;
            break;
          }
        }
        if (!ok) break;
      }
      if ((haveObjects || (keep && options.restore)) && !restore()) {
        ok = false;
        break;
      }
      if (ctx.documentEnded) {
        documentDone = true;
        cardDone = true;
      } else if (ctx.cardEnded) {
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
  result.eventCount = ctx.count;
  return result;
}

}  // namespace vcfhost
