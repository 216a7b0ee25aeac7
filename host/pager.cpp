// Paging: the index of save points, its file format, rendering one page from
// its save point, and the check that every page rendered alone is the page
// rendered in sequence.
#include "host/pager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>

#include "host/file_offset.h"
#include "host/trace.h"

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

std::string TraceLine(const OutputCall &c) {
  Event e;
  e.out = c;
  std::string t = FormatTrace({e}, false);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

}  // namespace

std::uint64_t DocumentHash(std::string_view bytes) { return Fnv1a(bytes); }
std::uint64_t DocumentHash(std::string_view piece, std::uint64_t before) {
  return Fnv1a(piece, before);
}

std::string IndexPathFor(const std::string &documentPath) { return documentPath + ".vcfidx"; }

namespace {

std::string IndexHeader(int pageSize, std::uint64_t size, std::uint64_t hash, std::size_t count) {
  std::string out(kMagic, sizeof kMagic);
  Put32(&out, kVersion);
  Put32(&out, static_cast<std::uint32_t>(pageSize));
  Put64(&out, size);
  Put64(&out, hash);
  Put32(&out, VW_SAVE_AREA_SIZE);
  Put32(&out, static_cast<std::uint32_t>(count));
  return out;
}

std::string IndexPoint(const SavePoint &p) {
  std::string out;
  Put32(&out, p.cardEnded ? kFlagCardEnded : 0);
  Put32(&out, static_cast<std::uint32_t>(p.objectsBefore));
  std::string area(reinterpret_cast<const char *>(p.saveArea.data()),
                   std::min<std::size_t>(p.saveArea.size(), VW_SAVE_AREA_SIZE));
  area.resize(VW_SAVE_AREA_SIZE, '\0');
  return out + area;
}

// Where an index's bytes come from, in order.
class IndexBytes {
 public:
  virtual ~IndexBytes() = default;
  virtual bool Read(char *buffer, std::size_t n) = 0;
};

class StringBytes : public IndexBytes {
 public:
  explicit StringBytes(std::string_view b) : b_(b) {}
  bool Read(char *buffer, std::size_t n) override {
    if (n > b_.size() - at_) return false;
    std::memcpy(buffer, b_.data() + at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

class FileBytes : public IndexBytes {
 public:
  explicit FileBytes(std::FILE *f) : f_(f) {}
  bool Read(char *buffer, std::size_t n) override { return std::fread(buffer, 1, n, f_) == n; }

 private:
  std::FILE *f_;
};

// Reads and checks an index of `total` bytes: everything it reads (the
// magic, the version, every size and count, the checksum over the whole).
// Each point goes to `keep` with the page that starts there.
template <typename Keep>
bool ReadIndex(IndexBytes &in, std::uint64_t total, PageIndex *index, Keep keep,
               std::string *error) {
  auto fail = [&](const std::string &why) {
    *error = "not a usable page index: " + why;
    return false;
  };
  if (total < kHeaderSize + 8) return fail("too short");
  std::string header(kHeaderSize, '\0');
  if (!in.Read(header.data(), header.size())) return fail("too short");
  const std::string_view b = header;
  if (std::memcmp(b.data(), kMagic, sizeof kMagic) != 0) return fail("wrong magic");
  const std::uint32_t version = Get32(b, 8);
  if (version != kVersion)
    return fail("format version " + std::to_string(version) + ", expected " +
                std::to_string(kVersion));
  const std::uint64_t count = Get32(b, 36);
  const bool sized = count <= kMaxPoints && kHeaderSize + count * kPointSize + 8 == total;
  // Every byte counts for the checksum, which is checked before the rest.
  std::uint64_t hash = Fnv1a(header);
  std::string why;
  std::uint32_t objects = 0;
  std::string point(kPointSize, '\0');
  for (std::uint64_t i = 0; sized && i < count; ++i) {
    if (!in.Read(point.data(), point.size())) return fail("too short");
    hash = Fnv1a(point, hash);
    if (!why.empty()) continue;
    const std::uint32_t flags = Get32(point, 0);
    const std::uint32_t before = Get32(point, 4);
    if ((flags & ~kFlagCardEnded) != 0) {
      why = "unknown flags";
    } else if (before < objects || before > 0x7FFFFFFF) {
      why = "object counts out of order";
    } else {
      objects = before;
      SavePoint p;
      p.cardEnded = (flags & kFlagCardEnded) != 0;
      p.objectsBefore = static_cast<std::int32_t>(before);
      p.saveArea.assign(point.begin() + 8, point.end());
      keep(static_cast<int>(i) + 2, std::move(p));
    }
  }
  if (!sized) {
    std::uint64_t left = total - kHeaderSize - 8;
    std::string chunk(65536, '\0');
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      if (!in.Read(chunk.data(), n)) return fail("too short");
      hash = Fnv1a(std::string_view(chunk.data(), n), hash);
      left -= n;
    }
  }
  std::string sum(8, '\0');
  if (!in.Read(sum.data(), sum.size()) || Get64(sum, 0) != hash) return fail("checksum mismatch");
  const std::uint32_t pageSize = Get32(b, 12);
  if (pageSize < 1 || pageSize > 0x7FFFFFFF) return fail("page size out of range");
  if (Get32(b, 32) != VW_SAVE_AREA_SIZE) return fail("save areas of another size");
  if (!sized) return fail("its length does not match its count of save points");
  if (!why.empty()) return fail(why);
  index->pageSize = static_cast<int>(pageSize);
  index->documentSize = Get64(b, 16);
  index->documentHash = Get64(b, 24);
  index->pointCount = static_cast<int>(count);
  return true;
}

}  // namespace

std::string SerializeIndex(const PageIndex &index) {
  std::string out =
      IndexHeader(index.pageSize, index.documentSize, index.documentHash, index.points.size());
  for (const SavePoint &p : index.points) out += IndexPoint(p);
  Put64(&out, Fnv1a(out));
  return out;
}

bool ParseIndex(std::string_view b, PageIndex *index, std::string *error) {
  StringBytes in(b);
  PageIndex parsed;
  if (!ReadIndex(
          in, b.size(), &parsed, [&](int, SavePoint p) { parsed.points.push_back(std::move(p)); },
          error))
    return false;
  *index = std::move(parsed);
  return true;
}

bool ReadIndexFile(const std::string &path, int page, PageIndex *index, std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::int64_t total = -1;
  if (SeekFile(f, 0, SEEK_END) == 0) total = TellFile(f);
  std::rewind(f);
  PageIndex parsed;
  FileBytes in(f);
  bool ok = total >= 0;
  if (!ok) *error = "cannot read " + path;
  ok = ok && ReadIndex(
                 in, static_cast<std::uint64_t>(total), &parsed,
                 [&](int k, SavePoint p) {
                   if (k == page) parsed.points.push_back(std::move(p));
                 },
                 error);
  std::fclose(f);
  if (ok) *index = std::move(parsed);
  return ok;
}

IndexFileWriter::~IndexFileWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

bool IndexFileWriter::Open(const std::string &path, int pageSize, std::uint64_t size,
                           std::uint64_t hash) {
  path_ = path;
  temp_ = path + ".tmp";
  pageSize_ = pageSize;
  size_ = size;
  hash_ = hash;
  file_ = std::fopen(temp_.c_str(), "w+b");
  return file_ != nullptr && Write(IndexHeader(pageSize, size, hash, 0));
}

void IndexFileWriter::Add(const SavePoint &p) {
  if (file_ != nullptr && Write(IndexPoint(p))) ++count_;
}

bool IndexFileWriter::Write(const std::string &bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  failed_ = true;
  return false;
}

bool IndexFileWriter::Close(std::string *error) {
  if (file_ == nullptr) {
    *error = "cannot write " + temp_ + ": " + std::strerror(errno);
    return false;
  }
  // The count in the header, then the checksum over everything before it.
  const std::string header = IndexHeader(pageSize_, size_, hash_, count_);
  bool ok = !failed_ && SeekFile(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
            std::fflush(file_) == 0 && SeekFile(file_, 0, SEEK_SET) == 0;
  std::uint64_t hash = Fnv1a({});
  std::string chunk(65536, '\0');
  while (ok) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file_);
    if (n == 0) break;
    hash = Fnv1a(std::string_view(chunk.data(), n), hash);
  }
  std::string sum;
  Put64(&sum, hash);
  ok = ok && SeekFile(file_, 0, SEEK_END) == 0 &&
       std::fwrite(sum.data(), 1, sum.size(), file_) == sum.size();
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp_, path_, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp_, ec);
    *error = "cannot write " + path_ + ": " + (ec ? ec.message() : std::strerror(errno));
    return false;
  }
  return true;
}

DriveOptions PageDriveOptions(int pageSize, const PageIndex *index, int page) {
  DriveOptions o;
  o.stopEvery = pageSize;
  o.keepSavePoints = true;
  if (index != nullptr) {
    o.maxStops = 1;
    // A whole index holds every point; one read for a page, only its own.
    const bool whole = static_cast<int>(index->points.size()) >= index->PageCount() - 1;
    if (page > 1) o.resumeFrom = &index->points[whole ? static_cast<std::size_t>(page) - 2 : 0];
  }
  return o;
}

std::string NoSuchPage(const PageIndex &index, int page) {
  return "no page " + std::to_string(page) + ": the document has " +
         std::to_string(index.PageCount()) + (index.PageCount() == 1 ? " page" : " pages");
}

bool BuildPageIndex(const FilterApi &api, IoObject *io, std::uint64_t documentSize,
                    std::uint64_t documentHash, int pageSize, bool extractObjects, PageIndex *index,
                    DriveResult *full, std::string *error) {
  DriveOptions o = PageDriveOptions(pageSize, nullptr, 0);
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
  if (page < 1 || page > index.PageCount()) {
    DriveResult r;
    r.error = NoSuchPage(index, page);
    return r;
  }
  DriveOptions o = PageDriveOptions(index.pageSize, &index, page);
  o.extractObjects = extractObjects;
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

// Output calls are compared as 32-bit words: the slot, the number of
// arguments, the arguments, the record's argument position, the number of
// record words, the record words.
std::vector<OutputCall> DecodeCalls(const std::vector<std::int32_t> &w, std::size_t from,
                                    std::size_t to) {
  std::vector<OutputCall> calls;
  std::size_t i = from;
  auto take = [&](std::size_t n) {
    n = std::min(n, w.size() - i);
    std::vector<std::int32_t> v(w.begin() + static_cast<std::ptrdiff_t>(i),
                                w.begin() + static_cast<std::ptrdiff_t>(i + n));
    i += n;
    return v;
  };
  while (i + 4 <= to) {
    OutputCall c;
    c.slot = w[i++];
    c.args = take(static_cast<std::size_t>(w[i++]));
    c.recordArg = w[i++];
    c.record = take(static_cast<std::size_t>(w[i++]));
    calls.push_back(std::move(c));
  }
  return calls;
}

// Every output call of a drive as words, handed to Take one call at a
// time; host calls are left out.  Save points and object bytes go to the
// hooks.
class CallWords : public OutputSink {
 public:
  void Char(std::int32_t ch) override { Call(VW_SO_CHAR, {ch}); }
  void Special(std::int32_t c) override { Call(VW_SO_SPECIAL, {c}); }
  void CharHeight(std::int32_t h) override { Call(VW_SO_CHARHEIGHT, {h}); }
  void TabStop(const VwTabStop &t) override { Call(VW_SO_TABSTOP, {}, &t, sizeof t, 0); }
  void Break(std::int32_t k, std::int32_t z) override { Call(VW_SO_BREAK, {k, z}); }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Call(VW_SO_SECTIONSTART, {a, b, c});
  }
  void ReportFailure(std::int32_t z) override { Call(VW_SO_REPORTFAILURE, {z}); }
  void EmbeddedObject(const VwEmbeddedObject &o) override {
    Call(VW_SO_EMBEDDEDOBJECT, {}, &o, sizeof o, 0);
  }
  void StyleBegin(std::int32_t m, std::int32_t id, const VwStyleRecord &s) override {
    Call(VW_SO_STYLEBEGIN, {m, id}, &s, sizeof s, 2);
  }
  void StyleEnd(std::int32_t m, std::int32_t id) override { Call(VW_SO_STYLEEND, {m, id}); }
  void GetObjectContext() override { Call(VW_SO_GETOBJECTCONTEXT, {}); }
  void StringById(std::int32_t id) override { Call(VW_SO_STRINGBYID, {id}); }
  void Command(std::int32_t c, std::int32_t a, std::int32_t b, std::int32_t d) override {
    Call(VW_SO_COMMAND, {c, a, b, d});
  }
  void ObjectBegin(const AnnouncedObject &) override { hash_ = 0xcbf29ce484222325ull; }
  bool ObjectBytes(const unsigned char *d, std::size_t n, std::string *) override {
    hash_ = Fnv1a(std::string_view(reinterpret_cast<const char *>(d), n), hash_);
    return true;
  }
  void ObjectEnd(bool) override { objects.push_back(hash_); }
  std::vector<std::uint64_t> objects;  // FNV-1a of every object read, in order
  std::uint64_t words = 0;             // words so far
  std::vector<std::int32_t> call;      // the last call's words

 protected:
  virtual void Take() = 0;

 private:
  void Call(int slot, std::initializer_list<std::int32_t> args, const void *record = nullptr,
            std::size_t recordBytes = 0, int recordArg = -1) {
    call.clear();
    call.push_back(slot);
    call.push_back(static_cast<std::int32_t>(args.size()));
    call.insert(call.end(), args.begin(), args.end());
    call.push_back(recordArg);
    const std::size_t n = recordBytes / sizeof(std::int32_t);
    call.push_back(static_cast<std::int32_t>(n));
    const std::size_t at = call.size();
    call.resize(at + n);
    if (n > 0) std::memcpy(call.data() + at, record, n * sizeof(std::int32_t));
    Take();
    words += call.size();
  }
  std::uint64_t hash_ = 0;
};

// The calls of the drive with stops, and its save points, kept on disk.
class SpoolWords : public CallWords {
 public:
  std::FILE *file = std::tmpfile();
  std::FILE *pointFile = std::tmpfile();
  std::size_t points = 0;
  ~SpoolWords() override {
    if (file != nullptr) std::fclose(file);
    if (pointFile != nullptr) std::fclose(pointFile);
  }

  // Each point after the count of words before it.
  void KeepSavePoint(const SavePoint &p) override {
    std::string record;
    Put64(&record, words);
    record += IndexPoint(p);
    if (std::fwrite(record.data(), 1, record.size(), pointFile) == record.size()) ++points;
  }

  // Point k (0-based) and the words before it.
  bool Point(std::size_t k, SavePoint *p, std::uint64_t *before) {
    std::string record(8 + kPointSize, '\0');
    if (SeekFile(pointFile, static_cast<std::int64_t>(k * record.size()), SEEK_SET) != 0 ||
        std::fread(record.data(), 1, record.size(), pointFile) != record.size())
      return false;
    *before = Get64(record, 0);
    p->cardEnded = (Get32(record, 8) & kFlagCardEnded) != 0;
    p->objectsBefore = static_cast<std::int32_t>(Get32(record, 12));
    p->saveArea.assign(record.begin() + 16, record.end());
    return true;
  }

 protected:
  void Take() override {
    if (file != nullptr) std::fwrite(call.data(), sizeof(std::int32_t), call.size(), file);
  }
};

// Compares the calls of a drive with the spooled ones from `from` on, up to
// `to` (or to the spool's end); the first difference is kept.
class CompareWords : public CallWords {
 public:
  CompareWords(std::FILE *spool, std::uint64_t from, std::uint64_t to)
      : spool_(spool), at_(from), to_(to) {
    SeekFile(spool_, static_cast<std::int64_t>(from * sizeof(std::int32_t)), SEEK_SET);
  }
  std::string diff;
  std::size_t calls = 0;
  bool counting = true;  // false: calls before the part compared (set-up)

  // The call the spool holds next, as a trace line; "(none)" at its end.
  std::string Expected() {
    std::vector<std::int32_t> w(4);
    if (at_ + 4 > to_ || std::fread(w.data(), sizeof(std::int32_t), 2, spool_) != 2)
      return "(none)";
    const std::size_t nargs = static_cast<std::size_t>(std::max(0, w[1]));
    w.resize(2 + nargs + 2);
    if (std::fread(w.data() + 2, sizeof(std::int32_t), nargs + 2, spool_) != nargs + 2)
      return "(none)";
    const std::size_t nrec = static_cast<std::size_t>(std::max(0, w[3 + nargs]));
    w.resize(w.size() + nrec);
    if (std::fread(w.data() + 4 + nargs, sizeof(std::int32_t), nrec, spool_) != nrec)
      return "(none)";
    return TraceLine(DecodeCalls(w, 0, w.size()).front());
  }
  // The first difference, or, when every call matched but the spool holds
  // more, where the drive stopped short; empty when the two are the same.
  const std::string &Difference() {
    if (diff.empty() && at_ != to_)
      diff =
          "it ends after " + std::to_string(calls) + " output calls, before \"" + Expected() + "\"";
    return diff;
  }

 protected:
  void Take() override {
    if (!counting || !diff.empty()) return;
    ++calls;
    got_.resize(call.size());
    const std::int64_t here = TellFile(spool_);
    const bool same =
        at_ + call.size() <= to_ &&
        std::fread(got_.data(), sizeof(std::int32_t), call.size(), spool_) == call.size() &&
        got_ == call;
    if (!same) {
      SeekFile(spool_, here, SEEK_SET);
      diff = "output call " + std::to_string(calls) + ": expected \"" + Expected() + "\", got \"" +
             TraceLine(DecodeCalls(call, 0, call.size()).front()) + "\"";
      return;
    }
    at_ += call.size();
  }

 private:
  std::FILE *spool_;
  std::uint64_t at_, to_;
  std::vector<std::int32_t> got_;
};

// Lets the comparison count from the first call after the resumed
// filter's input is repositioned.
class ResumeGate : public ForwardSink {
 public:
  explicit ResumeGate(CompareWords *c) : ForwardSink(c), compare_(*c) {}
  void HostCall(const char *name, bool hasResult, int result) override {
    ForwardSink::HostCall(name, hasResult, result);
    if (std::strcmp(name, "VwStreamSeek") == 0) compare_.counting = true;
  }

 private:
  CompareWords &compare_;
};

}  // namespace

bool CheckResume(const FilterApi &api, IoObject *io, int pageSize, unsigned seed,
                 std::string *report, int *pages) {
  // The rendering with stops, its calls on disk.
  SpoolWords paged;
  if (paged.file == nullptr || paged.pointFile == nullptr) {
    *report = "cannot make a temporary file";
    return false;
  }
  DriveOptions withStops = PageDriveOptions(pageSize, nullptr, 0);
  withStops.extractObjects = true;
  withStops.sink = &paged;
  const DriveResult full = Drive(api, io, withStops);
  std::fflush(paged.file);
  if (!full.ok) {
    *report = "rendering with stops failed: " + full.error;
    return false;
  }
  std::fflush(paged.pointFile);
  PageIndex index;
  index.pageSize = pageSize;
  index.pointCount = static_cast<int>(paged.points);
  if (pages != nullptr) *pages = index.PageCount();

  // Without stops the same calls must come, one after the other.
  {
    CompareWords plain(paged.file, 0, paged.words);
    DriveOptions o;
    o.sink = &plain;
    const DriveResult whole = Drive(api, io, o);
    if (!whole.ok) {
      *report = "rendering without stops failed: " + whole.error;
      return false;
    }
    if (!plain.Difference().empty()) {
      *report = "rendering without stops differs from rendering with stops every " +
                std::to_string(pageSize) + " paragraphs: " + plain.diff;
      return false;
    }
  }

  std::vector<int> order(static_cast<std::size_t>(index.PageCount()));
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  for (int page : order) {
    const std::size_t k = static_cast<std::size_t>(page);
    const std::string which =
        "page " + std::to_string(page) + " of " + std::to_string(index.PageCount());
    // The page's own point, and where it and the next page begin.
    std::uint64_t from = 0, to = paged.words;
    SavePoint start, next;
    index.points.clear();
    if (page > 1) {
      paged.Point(k - 2, &start, &from);
      index.points.push_back(start);
    }
    if (k - 1 < paged.points) paged.Point(k - 1, &next, &to);
    CompareWords alone(paged.file, from, to);
    // The set-up of a page alone (its style sheet, the restoring) is not
    // part of the page.
    alone.counting = page <= 1;
    DriveOptions o = PageDriveOptions(pageSize, &index, page);
    o.extractObjects = true;
    ResumeGate gate(&alone);
    o.sink = &gate;
    o.sideSink = &alone;
    const DriveResult r = Drive(api, io, o);
    if (!r.ok) {
      *report = which + " rendered from its save point failed: " + r.error;
      return false;
    }
    if (!alone.Difference().empty()) {
      *report = which + " rendered from its save point differs: " + alone.diff;
      return false;
    }
    // The objects read on the page decode to the same bytes.
    const std::size_t before = page <= 1 ? 0 : static_cast<std::size_t>(start.objectsBefore);
    for (std::size_t i = 0; i < alone.objects.size(); ++i) {
      const std::size_t n = before + i;
      if (n >= paged.objects.size() || alone.objects[i] != paged.objects[n]) {
        *report = which + ": embedded object " + std::to_string(n + 1) +
                  " decodes differently from its save point";
        return false;
      }
    }
  }
  return true;
}

}  // namespace vcfhost
