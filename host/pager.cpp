// Paging: the index of save points, its file format, rendering one page from
// its save point, and the check that every page rendered alone is the page
// rendered in sequence.
#include "host/pager.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace vcfhost {
namespace {

// The index file, all numbers little-endian:
//   8 bytes  magic "VCFIDX\r\n"
//   u32      format version (1)
//   u32      page size (paragraphs per page, >= 1)
//   u64      size of the document in bytes
//   u64      DocumentHash of the document
//   u32      bytes of one save area (5120)
//   u32      number of save points
//   per save point: u32 flags (bit 0: the card ended there), u32 objects
//            announced before it, the save area
//   u64      FNV-1a of every byte before it
constexpr char kMagic[8] = {'V', 'C', 'F', 'I', 'D', 'X', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 4 + 4;
constexpr std::size_t kPointSize = 4 + 4 + VW_SAVE_AREA_SIZE;
constexpr std::uint32_t kFlagCardEnded = 1;
// More points than this is no index of a document below 4 GiB.
constexpr std::uint64_t kMaxPoints = 0xFFFFFFFFull / 2;

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

void Put32(std::string *out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string *out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t Get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint64_t Get64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(Get32(b, at + 4)) << 32 | Get32(b, at);
}

bool SameCall(const OutputCall &a, const OutputCall &b) {
  return a.slot == b.slot && a.args == b.args && a.record == b.record && a.recordArg == b.recordArg;
}

std::string TraceLine(const OutputCall &c) {
  Event e;
  e.out = c;
  std::string t = FormatTrace({e}, false);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The first difference between two lists of output calls; empty if none.
std::string Difference(const std::vector<OutputCall> &expected,
                       const std::vector<OutputCall> &got) {
  const std::size_t n = std::min(expected.size(), got.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!SameCall(expected[i], got[i]))
      return "output call " + std::to_string(i + 1) + ": expected \"" + TraceLine(expected[i]) +
             "\", got \"" + TraceLine(got[i]) + "\"";
  if (expected.size() != got.size())
    return std::to_string(expected.size()) + " output calls expected, " +
           std::to_string(got.size()) + " made" +
           (got.size() > n ? "; the first extra one is \"" + TraceLine(got[n]) + "\""
                           : "; the first missing one is \"" + TraceLine(expected[n]) + "\"");
  return {};
}

}  // namespace

std::uint64_t DocumentHash(std::string_view bytes) { return Fnv1a(bytes); }

std::string IndexPathFor(const std::string &documentPath) { return documentPath + ".vcfidx"; }

std::string SerializeIndex(const PageIndex &index) {
  std::string out(kMagic, sizeof kMagic);
  Put32(&out, kVersion);
  Put32(&out, static_cast<std::uint32_t>(index.pageSize));
  Put64(&out, index.documentSize);
  Put64(&out, index.documentHash);
  Put32(&out, VW_SAVE_AREA_SIZE);
  Put32(&out, static_cast<std::uint32_t>(index.points.size()));
  for (const SavePoint &p : index.points) {
    Put32(&out, p.cardEnded ? kFlagCardEnded : 0);
    Put32(&out, static_cast<std::uint32_t>(p.objectsBefore));
    std::string area(reinterpret_cast<const char *>(p.saveArea.data()),
                     std::min<std::size_t>(p.saveArea.size(), VW_SAVE_AREA_SIZE));
    area.resize(VW_SAVE_AREA_SIZE, '\0');
    out += area;
  }
  Put64(&out, Fnv1a(out));
  return out;
}

bool ParseIndex(std::string_view b, PageIndex *index, std::string *error) {
  auto fail = [&](const std::string &why) {
    *error = "not a usable page index: " + why;
    return false;
  };
  if (b.size() < kHeaderSize + 8) return fail("too short");
  if (std::memcmp(b.data(), kMagic, sizeof kMagic) != 0) return fail("wrong magic");
  const std::uint32_t version = Get32(b, 8);
  if (version != kVersion)
    return fail("format version " + std::to_string(version) + ", expected " +
                std::to_string(kVersion));
  if (Fnv1a(b.substr(0, b.size() - 8)) != Get64(b, b.size() - 8)) return fail("checksum mismatch");
  const std::uint32_t pageSize = Get32(b, 12);
  if (pageSize < 1 || pageSize > 0x7FFFFFFF) return fail("page size out of range");
  if (Get32(b, 32) != VW_SAVE_AREA_SIZE) return fail("save areas of another size");
  const std::uint64_t count = Get32(b, 36);
  if (count > kMaxPoints || kHeaderSize + count * kPointSize + 8 != b.size())
    return fail("its length does not match its count of save points");
  PageIndex parsed;
  parsed.pageSize = static_cast<int>(pageSize);
  parsed.documentSize = Get64(b, 16);
  parsed.documentHash = Get64(b, 24);
  std::size_t at = kHeaderSize;
  std::uint32_t objects = 0;
  for (std::uint64_t i = 0; i < count; ++i, at += kPointSize) {
    SavePoint p;
    const std::uint32_t flags = Get32(b, at);
    if ((flags & ~kFlagCardEnded) != 0) return fail("unknown flags");
    p.cardEnded = (flags & kFlagCardEnded) != 0;
    const std::uint32_t before = Get32(b, at + 4);
    if (before < objects || before > 0x7FFFFFFF) return fail("object counts out of order");
    objects = before;
    p.objectsBefore = static_cast<std::int32_t>(before);
    p.saveArea.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      b.begin() + static_cast<std::ptrdiff_t>(at + 8 + VW_SAVE_AREA_SIZE));
    parsed.points.push_back(std::move(p));
  }
  *index = std::move(parsed);
  return true;
}

bool BuildPageIndex(const FilterApi &api, IoObject *io, std::uint64_t documentSize,
                    std::uint64_t documentHash, int pageSize, bool extractObjects, PageIndex *index,
                    DriveResult *full, std::string *error) {
  DriveOptions o;
  o.stopEvery = pageSize;
  o.keepSavePoints = true;
  o.extractObjects = extractObjects;
  *full = Drive(api, io, o);
  if (!full->ok) {
    *error = full->error;
    return false;
  }
  index->pageSize = pageSize;
  index->documentSize = documentSize;
  index->documentHash = documentHash;
  index->points = full->savePoints;
  return true;
}

DriveResult RenderPage(const FilterApi &api, IoObject *io, const PageIndex &index, int page,
                       bool extractObjects) {
  DriveOptions o;
  o.stopEvery = index.pageSize;
  o.keepSavePoints = true;
  o.maxStops = 1;
  o.extractObjects = extractObjects;
  if (page < 1 || page > index.PageCount()) {
    DriveResult r;
    r.error = "no page " + std::to_string(page) + ": the document has " +
              std::to_string(index.PageCount()) + (index.PageCount() == 1 ? " page" : " pages");
    return r;
  }
  if (page > 1) o.resumeFrom = &index.points[static_cast<std::size_t>(page) - 2];
  return Drive(api, io, o);
}

std::vector<Event> PageEvents(const DriveResult &full, int page) {
  const std::size_t k = static_cast<std::size_t>(page);
  const std::size_t from = page <= 1 ? 0 : full.savePoints[k - 2].eventIndex;
  const std::size_t to =
      k - 1 < full.savePoints.size() ? full.savePoints[k - 1].eventIndex : full.events.size();
  return std::vector<Event>(full.events.begin() + static_cast<std::ptrdiff_t>(from),
                            full.events.begin() + static_cast<std::ptrdiff_t>(to));
}

namespace {

// Output calls held compactly, as 32-bit words: the slot, the number of
// arguments, the arguments, the record's argument position, the number of
// record words, the record words.
void AppendCall(std::vector<std::int32_t> *w, const OutputCall &c) {
  w->push_back(c.slot);
  w->push_back(static_cast<std::int32_t>(c.args.size()));
  w->insert(w->end(), c.args.begin(), c.args.end());
  w->push_back(c.recordArg);
  w->push_back(static_cast<std::int32_t>(c.record.size()));
  w->insert(w->end(), c.record.begin(), c.record.end());
}

std::vector<OutputCall> DecodeCalls(const std::vector<std::int32_t> &w, std::size_t from,
                                    std::size_t to) {
  std::vector<OutputCall> calls;
  std::size_t i = from;
  auto take = [&](std::size_t n) {
    std::vector<std::int32_t> v(w.begin() + static_cast<std::ptrdiff_t>(i),
                                w.begin() + static_cast<std::ptrdiff_t>(i + n));
    i += n;
    return v;
  };
  while (i < to) {
    OutputCall c;
    c.slot = w[i++];
    c.args = take(static_cast<std::size_t>(w[i++]));
    c.recordArg = w[i++];
    c.record = take(static_cast<std::size_t>(w[i++]));
    calls.push_back(std::move(c));
  }
  return calls;
}

}  // namespace

bool CheckResume(const FilterApi &api, IoObject *io, int pageSize, unsigned seed,
                 std::string *report, int *pages) {
  // The rendering with stops, held as words; offsets[i] is where the calls
  // from event i on begin.
  std::vector<std::int32_t> words;
  std::vector<std::size_t> offsets;
  DriveOptions paged;
  paged.stopEvery = pageSize;
  paged.keepSavePoints = true;
  paged.extractObjects = true;
  paged.onEvent = [&](const Event &e) {
    offsets.push_back(words.size());
    if (!e.isHostCall) AppendCall(&words, e.out);
  };
  const DriveResult full = Drive(api, io, paged);
  offsets.push_back(words.size());
  if (!full.ok) {
    *report = "rendering with stops failed: " + full.error;
    return false;
  }
  PageIndex index;
  index.pageSize = pageSize;
  index.points = full.savePoints;
  if (pages != nullptr) *pages = index.PageCount();

  // Without stops the same calls must come, one after the other.
  std::size_t at = 0, calls = 0;
  std::string diff;
  std::vector<std::int32_t> one;
  DriveOptions plain;
  plain.onEvent = [&](const Event &e) {
    if (e.isHostCall || !diff.empty()) return;
    one.clear();
    AppendCall(&one, e.out);
    ++calls;
    if (at + one.size() > words.size() ||
        !std::equal(one.begin(), one.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) {
      diff = "output call " + std::to_string(calls) + ": expected \"" +
             (at < words.size() ? TraceLine(DecodeCalls(words, at, words.size()).front())
                                : std::string("(none)")) +
             "\", got \"" + TraceLine(e.out) + "\"";
      return;
    }
    at += one.size();
  };
  const DriveResult whole = Drive(api, io, plain);
  if (!whole.ok) {
    *report = "rendering without stops failed: " + whole.error;
    return false;
  }
  if (diff.empty() && at != words.size())
    diff = "it ends after " + std::to_string(calls) + " output calls, before \"" +
           TraceLine(DecodeCalls(words, at, words.size()).front()) + "\"";
  if (!diff.empty()) {
    *report = "rendering without stops differs from rendering with stops every " +
              std::to_string(pageSize) + " paragraphs: " + diff;
    return false;
  }

  std::vector<int> order(static_cast<std::size_t>(index.PageCount()));
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  for (int page : order) {
    const std::size_t k = static_cast<std::size_t>(page);
    const std::string which =
        "page " + std::to_string(page) + " of " + std::to_string(index.PageCount());
    const DriveResult alone = RenderPage(api, io, index, page, true);
    if (!alone.ok) {
      *report = which + " rendered from its save point failed: " + alone.error;
      return false;
    }
    const std::size_t firstEvent = page <= 1 ? 0 : full.savePoints[k - 2].eventIndex;
    const std::size_t endEvent =
        k - 1 < full.savePoints.size() ? full.savePoints[k - 1].eventIndex : full.eventCount;
    const std::size_t end =
        alone.savePoints.empty() ? alone.events.size() : alone.savePoints[0].eventIndex;
    std::vector<std::int32_t> got;
    for (std::size_t i = alone.resumeStart; i < end && i < alone.events.size(); ++i)
      if (!alone.events[i].isHostCall) AppendCall(&got, alone.events[i].out);
    const std::size_t from = offsets[firstEvent], to = offsets[endEvent];
    if (got.size() != to - from ||
        !std::equal(got.begin(), got.end(), words.begin() + static_cast<std::ptrdiff_t>(from))) {
      diff = Difference(DecodeCalls(words, from, to), DecodeCalls(got, 0, got.size()));
      *report = which + " rendered from its save point differs: " + diff;
      return false;
    }
    // The objects announced on the page decode to the same bytes.
    const std::size_t before =
        page <= 1 ? 0 : static_cast<std::size_t>(full.savePoints[k - 2].objectsBefore);
    for (std::size_t i = 0; i < alone.objects.size(); ++i) {
      const std::size_t n = before + i;
      if (n >= full.objects.size() || alone.objects[i].bytes != full.objects[n].bytes) {
        *report = which + ": embedded object " + std::to_string(n + 1) +
                  " decodes differently from its save point";
        return false;
      }
    }
  }
  return true;
}

}  // namespace vcfhost
