// The driver: calls the filter in the framework's calling order, hands every
// output call straight to the drive's sink, answers OutBreak as the options
// say, keeps and restores the resumable point after a stop, and reads
// embedded objects through VwDoSpecial in bounded chunks.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/routines.h"
#include "host/vcfhost.h"

namespace vcfhost {
namespace {

void HostEvent(StreamContext *c, const char *name) {
  ++c->count;
  c->sink->HostCall(name, false, 0);
}
int HostEvent(StreamContext *c, const char *name, int result) {
  ++c->count;
  c->sink->HostCall(name, true, result);
  return result;
}

// Reads one object's decoded bytes through the stream VwDoSpecial hands out
// and passes them on a chunk at a time.  The total can never exceed the
// length of the base64 text it decodes.
bool ReadObject(const FilterApi &api, VwProcBlock *block, const AnnouncedObject &obj,
                StreamContext *c, std::string *error) {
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
  // (not cleared: the stream fills what it hands on, and a page holds
  // thousands of photos)
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  unsigned long long total = 0;
  bool ok = true;
  c->side->ObjectBegin(obj);
  for (;;) {
    uint32_t count = 0;
    const int32_t r = stream->Read(stream, buffer.get(), kChunk, &count);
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
    if (!c->side->ObjectBytes(buffer.get(), count, error)) {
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
  StreamContext ctx;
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
  RegisterHostRoutines(t.SetSoRtn, t.SetUser, block, &ctx);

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
      ctx.BeginRead();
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
