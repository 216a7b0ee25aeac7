// The recording host, and recorded calls handed on again (to the trace, to
// the document pipeline) as the drive made them.
#include "host/trace.h"

#include <algorithm>

namespace vcfhost {
namespace {

// Copies a record's raw bytes into 32-bit words so that records of different types fit one event
// field. FromWords reverses it. T must be trivially copyable, and the assert keeps the division
// exact, so no trailing bytes are lost.
template <typename T>
std::vector<std::int32_t> Words(const T &record) {
  static_assert(sizeof(T) % sizeof(std::int32_t) == 0);
  std::vector<std::int32_t> w(sizeof(T) / sizeof(std::int32_t));
  std::memcpy(w.data(), &record, sizeof(T));
  return w;
}

template <typename T>
T FromWords(const std::vector<std::int32_t> &w) {
  T record{};
  // The smaller size wins: for a 12-byte record and two words, 8 bytes are copied and the last 4
  // stay zero. Surplus words are ignored.
  std::memcpy(&record, w.data(), std::min(sizeof(T), w.size() * sizeof(std::int32_t)));
  return record;
}

}  // namespace

// recordArg is the record's position in the argument list: 0 when it comes first, 2 in StyleBegin,
// where marker and id precede it. Replay does not read it, since each case there fixes the
// position itself.
void RecordingSink::Out(int slot, std::vector<std::int32_t> args, std::vector<std::int32_t> record,
                        int recordArg) {
  Event e;
  e.out.slot = slot;
  e.out.args = std::move(args);
  e.out.record = std::move(record);
  e.out.recordArg = recordArg;
  into_->events.push_back(std::move(e));
}

void RecordingSink::TabStop(const VwTabStop &t) { Out(VW_SO_TABSTOP, {}, Words(t), 0); }
void RecordingSink::EmbeddedObject(const VwEmbeddedObject &o) {
  Out(VW_SO_EMBEDDEDOBJECT, {}, Words(o), 0);
}
void RecordingSink::StyleBegin(std::int32_t marker, std::int32_t id, const VwStyleRecord &s) {
  Out(VW_SO_STYLEBEGIN, {marker, id}, Words(s), 2);
}

// Host calls go into the same list as output calls, which keeps their relative order for Replay.
void RecordingSink::HostCall(const char *name, bool hasResult, int result) {
  Event e;
  e.isHostCall = true;
  e.host.name = name;
  e.host.hasResult = hasResult;
  e.host.result = result;
  into_->events.push_back(std::move(e));
}

void RecordingSink::ObjectBegin(const AnnouncedObject &o) {
  into_->objects.push_back(o);
  // Bytes arrive through ObjectBytes, which appends, so the stored copy must start empty or
  // content already in o would be duplicated.
  into_->objects.back().bytes.clear();
}
// Appends to the newest object, so ObjectBegin must come first: back() on an empty list is
// undefined. The same holds for ObjectEnd.
bool RecordingSink::ObjectBytes(const unsigned char *data, std::size_t n, std::string *) {
  into_->objects.back().bytes.append(reinterpret_cast<const char *>(data), n);
  return true;
}
void RecordingSink::ObjectEnd(bool complete) { into_->objects.back().extracted = complete; }

// Replays the half-open range [from, to), with to clamped to the list's size. If from is at or
// past the clamped end, nothing is sent.
void Replay(const std::vector<Event> &events, OutputSink *sink, std::size_t from, std::size_t to) {
  to = std::min(to, events.size());
  for (std::size_t i = from; i < to; ++i) {
    const Event &e = events[i];
    if (e.isHostCall) {
      sink->HostCall(e.host.name.c_str(), e.host.hasResult, e.host.result);
      continue;
    }
    const OutputCall &c = e.out;
    // An argument that was not recorded reads as 0, so a short list never indexes out of bounds.
    auto arg = [&](std::size_t k) { return k < c.args.size() ? c.args[k] : 0; };
    switch (c.slot) {
      case VW_SO_CHAR:
        sink->Char(arg(0));
        break;
      case VW_SO_SPECIAL:
        sink->Special(arg(0));
        break;
      case VW_SO_CHARHEIGHT:
        sink->CharHeight(arg(0));
        break;
      case VW_SO_TABSTOP:
        sink->TabStop(FromWords<VwTabStop>(c.record));
        break;
      case VW_SO_BREAK:
        sink->Break(arg(0), arg(1));
        break;
      case VW_SO_SECTIONSTART:
        sink->SectionStart(arg(0), arg(1), arg(2));
        break;
      case VW_SO_REPORTFAILURE:
        sink->ReportFailure(arg(0));
        break;
      case VW_SO_EMBEDDEDOBJECT:
        sink->EmbeddedObject(FromWords<VwEmbeddedObject>(c.record));
        break;
      case VW_SO_STYLEBEGIN:
        sink->StyleBegin(arg(0), arg(1), FromWords<VwStyleRecord>(c.record));
        break;
      case VW_SO_STYLEEND:
        sink->StyleEnd(arg(0), arg(1));
        break;
      case VW_SO_GETOBJECTCONTEXT:
        sink->GetObjectContext();
        break;
      case VW_SO_STRINGBYID:
        sink->StringById(arg(0));
        break;
      case VW_SO_COMMAND:
        sink->Command(arg(0), arg(1), arg(2), arg(3));
        break;
      // A slot with no case is skipped and the replay goes on.
      default:
        break;
    }
  }
}

std::string FormatTrace(const std::vector<Event> &events, bool withHostCalls) {
  std::string text;
  {
    // The inner block destroys trace, then out, before text is returned, so anything their
    // destructors write to text is still included.
    Output out(&text);
    TraceSink trace(&out, withHostCalls);
    Replay(events, &trace);
  }
  return text;
}

}  // namespace vcfhost
