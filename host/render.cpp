// The render pipeline.  The format table says what each format is; Render
// sets up the format's sink over the output, the object store for what the
// drive reads, drives the document and completes the page.
#include "host/render.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/file_offset.h"
#include "host/html_writer.h"
#include "host/page_body.h"
#include "host/routine_table.h"
#include "host/trace.h"
#include "host/writers.h"

namespace vcfhost {
namespace {

namespace fs = std::filesystem;

enum class Kind { Text, Html, Trace };

struct FormatRow {
  FormatInfo info;
  Kind kind;
};

// Every output format.  A new one is a writer and a row here.
const FormatRow kFormats[] = {
    {{"text", ".txt", false}, Kind::Text},
    {{"html", ".html", true}, Kind::Html},
    {{"trace", ".trace", false}, Kind::Trace},
};

const FormatRow &RowOf(const FormatInfo *f) {
  for (const FormatRow &r : kFormats)
    if (&r.info == f) return r;
  return kFormats[0];
}

// A temporary file, made when it is first needed (most pages of a batch
// have no object) and removed when closed.
struct TempFile {
  std::FILE *f = nullptr;
  bool tried = false;
  std::FILE *Open() {
    if (!tried) f = std::tmpfile();
    tried = true;
    return f;
  }
  ~TempFile() {
    if (f != nullptr) std::fclose(f);
  }
};

// How much of an object's start is kept to tell its type and an image's
// size.
constexpr std::size_t kObjectPrefix = 256u << 10;

// What the drive reads of objects goes here (and the save points it keeps
// on to the request): into DIR/object-N.EXT when
// objects are extracted, and, for a page that shows them, into the spool
// that the page's marks are resolved from.  Spool records, in document
// order: u64 data length, the data (when kept), then the trailer: number,
// extracted, size, image width and height (-1: none), the first bytes (up to
// 16), the file written.
class ObjectStore : public OutputSink {
 public:
  ObjectStore(std::string dir, TempFile *spool, bool keepData,
              std::function<void(const SavePoint &)> onSavePoint)
      : dir_(std::move(dir)),
        spoolFile_(spool),
        keepData_(keepData),
        onSavePoint_(std::move(onSavePoint)) {}
  ~ObjectStore() override { DropPart(); }

  void KeepSavePoint(const SavePoint &p) override {
    if (onSavePoint_) onSavePoint_(p);
  }

  void ObjectBegin(const AnnouncedObject &o) override {
    number_ = o.number;
    size_ = 0;
    prefix_.clear();
    failed_ = false;
    if (!dir_.empty()) {
      part_ = (fs::path(dir_) / (".object-" + std::to_string(o.number) + ".part")).string();
      file_ = std::fopen(part_.c_str(), "wb");
      if (file_ == nullptr) failed_ = true;
    }
    if (spoolFile_ != nullptr && spool_ == nullptr) {
      spool_ = spoolFile_->Open();
      if (spool_ == nullptr) error_ = "cannot make a temporary file for the page";
    }
    if (spool_ != nullptr) {
      dataAt_ = TellFile(spool_);
      PutU64(0);
    }
  }

  bool ObjectBytes(const unsigned char *data, std::size_t n, std::string *error) override {
    if (prefix_.size() < kObjectPrefix)
      prefix_.append(reinterpret_cast<const char *>(data),
                     std::min(n, kObjectPrefix - prefix_.size()));
    size_ += n;
    if (file_ != nullptr && std::fwrite(data, 1, n, file_) != n) failed_ = true;
    if (spool_ != nullptr && keepData_ && std::fwrite(data, 1, n, spool_) != n) failed_ = true;
    if (failed_) {
      *error = dir_.empty() ? std::string("cannot keep an object: ") + std::strerror(errno)
                            : "cannot write " + part_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  void ObjectEnd(bool complete) override {
    const ObjectType type = DetectObjectType(prefix_);
    std::string file;
    if (file_ != nullptr) {
      const bool closed = std::fclose(file_) == 0;
      file_ = nullptr;
      file =
          (fs::path(dir_) / ("object-" + std::to_string(number_) + "." + type.extension)).string();
      std::error_code ec;
      if (complete && closed) fs::rename(part_, file, ec);
      if (!complete || !closed || ec) {
        error_ = "cannot write " + file + ": " + (ec ? ec.message() : std::strerror(errno));
        file.clear();
      }
      DropPart();
    }
    if (spool_ == nullptr) return;
    const std::int64_t end = TellFile(spool_);
    const std::uint64_t kept = keepData_ ? size_ : 0;
    SeekFile(spool_, dataAt_, SEEK_SET);
    PutU64(kept);
    SeekFile(spool_, end, SEEK_SET);
    int w = -1, h = -1;
    if (!ImageDimensions(prefix_, &w, &h)) w = h = -1;
    PutU64(static_cast<std::uint64_t>(number_));
    PutU64(complete ? 1 : 0);
    PutU64(size_);
    PutU64(static_cast<std::uint64_t>(static_cast<std::int64_t>(w)));
    PutU64(static_cast<std::uint64_t>(static_cast<std::int64_t>(h)));
    PutString(std::string_view(prefix_).substr(0, 16));
    PutString(file);
  }

  // An object file that could not be put in place.
  const std::string &Error() const { return error_; }

 private:
  void DropPart() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!part_.empty()) {
      std::error_code ec;
      fs::remove(part_, ec);
      part_.clear();
    }
  }
  void PutU64(std::uint64_t v) { std::fwrite(&v, sizeof v, 1, spool_); }
  void PutString(std::string_view s) {
    PutU64(s.size());
    std::fwrite(s.data(), 1, s.size(), spool_);
  }

  std::string dir_;
  TempFile *spoolFile_;
  std::FILE *spool_ = nullptr;  // once opened
  bool keepData_;
  std::function<void(const SavePoint &)> onSavePoint_;
  int number_ = 0;
  std::uint64_t size_ = 0;
  std::string prefix_;
  std::string part_;
  std::FILE *file_ = nullptr;
  bool failed_ = false;
  std::int64_t dataAt_ = 0;
  std::string error_;
};

// Reads the spool back in order, for the marks of a page.
class SpoolReader : public ObjectBytes {
 public:
  explicit SpoolReader(std::FILE *spool) : spool_(spool) {
    if (spool_ != nullptr) SeekFile(spool_, 0, SEEK_SET);
  }

  // The record of object `number`, its data ready to Read; false when the
  // spool holds none (it was not read).
  bool Find(int number, ObjectInfo *info) {
    for (;;) {
      if (!recordValid_ && !Next()) return false;
      if (current_.number == number) {
        *info = current_;
        SeekFile(spool_, dataAt_, SEEK_SET);
        left_ = dataLength_;
        recordValid_ = false;
        resumeAt_ = afterRecord_;
        return true;
      }
      if (current_.number > number) return false;  // kept for a later mark
      recordValid_ = false;
    }
  }

  std::size_t Read(unsigned char *buffer, std::size_t n) override {
    if (n > left_) n = static_cast<std::size_t>(left_);
    const std::size_t got = n > 0 ? std::fread(buffer, 1, n, spool_) : 0;
    left_ -= got;
    if (got == 0) SeekFile(spool_, resumeAt_, SEEK_SET);
    return got;
  }

 private:
  bool Next() {
    if (spool_ == nullptr) return false;
    SeekFile(spool_, resumeAt_, SEEK_SET);
    std::uint64_t length = 0, number = 0, extracted = 0, size = 0, w = 0, h = 0;
    if (!GetU64(&length)) return false;
    dataAt_ = TellFile(spool_);
    dataLength_ = length;
    SeekFile(spool_, static_cast<std::int64_t>(length), SEEK_CUR);
    std::string first, file;
    if (!GetU64(&number) || !GetU64(&extracted) || !GetU64(&size) || !GetU64(&w) || !GetU64(&h) ||
        !GetString(&first) || !GetString(&file))
      return false;
    afterRecord_ = TellFile(spool_);
    resumeAt_ = afterRecord_;
    current_ = ObjectInfo{};
    current_.number = static_cast<int>(number);
    current_.extracted = extracted != 0;
    current_.size = size;
    current_.type = DetectObjectType(first);
    current_.hasDimensions = static_cast<std::int64_t>(w) >= 0;
    current_.width = static_cast<int>(static_cast<std::int64_t>(w));
    current_.height = static_cast<int>(static_cast<std::int64_t>(h));
    current_.file = std::move(file);
    recordValid_ = true;
    return true;
  }
  bool GetU64(std::uint64_t *v) { return std::fread(v, sizeof *v, 1, spool_) == 1; }
  bool GetString(std::string *s) {
    std::uint64_t n = 0;
    if (!GetU64(&n) || n > 4096) return false;
    s->resize(static_cast<std::size_t>(n));
    return n == 0 || std::fread(s->data(), 1, s->size(), spool_) == s->size();
  }

  std::FILE *spool_;
  ObjectInfo current_;
  bool recordValid_ = false;
  std::int64_t dataAt_ = 0, afterRecord_ = 0, resumeAt_ = 0;
  std::uint64_t dataLength_ = 0, left_ = 0;
};

// Copies the body into `out`, each object mark replaced by what the writer
// makes of the object, each late mark by its text.
bool ResolveObjectMarks(PageBody &body, std::FILE *spool, PageWriter &writer, Output &out) {
  SpoolReader objects(spool);
  return body.CopyInto(out, [&](const PageMark &mark, Output &to) {
    if (mark.late) {
      writer.WriteLate(mark.number, to);
      return;
    }
    ObjectInfo info;
    info.number = mark.number;
    const bool found = objects.Find(mark.number, &info);
    writer.WriteObject(info, found ? &objects : nullptr, to);
    if (found) {
      unsigned char rest[4096];
      while (objects.Read(rest, sizeof rest) > 0) {
      }
    }
  });
}

// The trace as a render's sink: nothing for a stream the filter refuses.
// Its own routines reach it directly, as they reach the document builder.
class RenderTrace final : public TraceSink {
 public:
  RenderTrace(Output *out, LabelUse *labels) : TraceSink(out, true), labels_(*labels) {}
  void HostCall(const char *name, bool hasResult, int result) override {
    if (!opened_) {
      opened_ = std::strcmp(name, "VwStreamOpen") == 0 && result == 0;
      if (!opened_) return;
    }
    TraceSink::HostCall(name, hasResult, result);
  }
  void StringById(std::int32_t id) override {
    labels_.Text(id);
    TraceSink::StringById(id);
  }
  bool RegisterOwnRoutines(VwSetSoRtnFn setSoRtn, VwProcBlock *block) override {
    routine_table::RegisterSlots<RenderTrace>(setSoRtn, block);
    return true;
  }

 private:
  LabelUse &labels_;
  bool opened_ = false;
};

// Feeds recorded calls through a render's sinks, and the recorded objects
// where the drive read them (after each VwDoSpecial).
class ReplayObjects : public ForwardSink {
 public:
  ReplayObjects(OutputSink *calls, OutputSink *objects, const DriveResult &drive)
      : ForwardSink(calls), objects_(*objects), drive_(drive) {}
  void HostCall(const char *name, bool hasResult, int result) override {
    ForwardSink::HostCall(name, hasResult, result);
    if (std::strcmp(name, "VwDoSpecial") != 0 || next_ >= drive_.objects.size()) return;
    const AnnouncedObject &o = drive_.objects[next_++];
    objects_.ObjectBegin(o);
    std::string ignored;
    if (!o.bytes.empty())
      objects_.ObjectBytes(reinterpret_cast<const unsigned char *>(o.bytes.data()), o.bytes.size(),
                           &ignored);
    objects_.ObjectEnd(o.extracted);
  }

 private:
  OutputSink &objects_;
  const DriveResult &drive_;
  std::size_t next_ = 0;
};

// The drive's sink for a render: the format's sink for the calls, the
// object store for what is read, the save points to the request.
class Pipeline {
 public:
  Pipeline(const RenderRequest &request, const FileCharset *file, Output *out) : out_(*out) {
    static const LabelTable kEnglish = LabelTable::BuiltIn();
    labels_ = std::make_unique<LabelUse>(request.labels != nullptr ? *request.labels : kEnglish);
    kind_ = RowOf(request.format != nullptr ? request.format : &kFormats[0].info).kind;
    const bool showsObjects = kind_ != Kind::Trace;
    readObjects_ = request.readObjects || !request.objectsDir.empty() ||
                   (request.format != nullptr && request.format->readsObjects);
    // A page that shows what was read of its objects waits for them (and
    // HTML for its head) on disk.
    deferred_ = kind_ == Kind::Html || (showsObjects && readObjects_);
    if (deferred_) {
      body_ = std::make_unique<PageBody>();
      bodyOut_ = std::make_unique<Output>(body_.get());
    }
    if (readObjects_ && showsObjects) spool_ = std::make_unique<TempFile>();
    store_ = std::make_unique<ObjectStore>(request.objectsDir, spool_.get(), kind_ == Kind::Html,
                                           request.onSavePoint);
    Output *target = deferred_ ? bodyOut_.get() : &out_;
    switch (kind_) {
      case Kind::Trace:
        trace_ = std::make_unique<RenderTrace>(target, labels_.get());
        break;
      case Kind::Text: {
        TextOptions o;
        o.objectsRead = readObjects_;
        o.width = request.width;
        writer_.reset(NewTextWriter(target, o));
        break;
      }
      case Kind::Html: {
        HtmlOptions o;
        o.lang = request.lang;
        writer_.reset(NewHtmlWriter(target, o));
        break;
      }
    }
    if (writer_) builder_ = std::make_unique<DocumentBuilder>(labels_.get(), writer_.get(), file);
  }

  OutputSink *Calls() { return trace_ ? static_cast<OutputSink *>(trace_.get()) : builder_.get(); }
  OutputSink *Objects() { return store_.get(); }
  OutputSink *Side() { return store_.get(); }
  bool ReadsObjects() const { return readObjects_; }

  // Completes the page after the drive.
  void Finish(RenderReport *report) {
    if (builder_) builder_->Finish();
    if (store_ && !store_->Error().empty() && report->ok) {
      report->ok = false;
      report->error = store_->Error();
    }
    report->missingLabels = labels_->Missing();
    if (!deferred_) {
      if (!out_.Flush() && report->ok) {
        report->ok = false;
        report->outputFailed = true;
        report->error = "cannot write the output";
      }
      return;
    }
    if (!report->ok || !report->opened) return;
    writer_->End(*bodyOut_);
    bodyOut_->Flush();
    if (!body_->Error().empty()) {
      report->ok = false;
      report->error = body_->Error();
      return;
    }
    if (writer_->HasHead()) writer_->Head(out_);
    const bool copied = ResolveObjectMarks(*body_, spool_ ? spool_->f : nullptr, *writer_, out_);
    if (!out_.Flush() || !copied) {
      report->ok = false;
      report->outputFailed = true;
      report->error = "cannot write the output";
    }
  }

 private:
  Output &out_;
  Kind kind_ = Kind::Text;
  bool readObjects_ = false;
  bool deferred_ = false;
  std::unique_ptr<LabelUse> labels_;
  std::unique_ptr<PageBody> body_;
  std::unique_ptr<TempFile> spool_;
  std::unique_ptr<Output> bodyOut_;
  std::unique_ptr<ObjectStore> store_;
  std::unique_ptr<RenderTrace> trace_;
  std::unique_ptr<PageWriter> writer_;
  std::unique_ptr<DocumentBuilder> builder_;
};

bool ShowsValues(const RenderRequest &request) {
  return RowOf(request.format != nullptr ? request.format : &kFormats[0].info).kind != Kind::Trace;
}

}  // namespace

const FormatInfo *FindFormat(std::string_view name) {
  for (const FormatRow &r : kFormats)
    if (name == r.info.name) return &r.info;
  return nullptr;
}

std::string FormatNames() {
  std::string names;
  const std::size_t n = sizeof kFormats / sizeof kFormats[0];
  for (std::size_t i = 0; i < n; ++i)
    names += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kFormats[i].info.name;
  return names;
}

std::string FormatChoices() {
  std::string names;
  for (const FormatRow &r : kFormats)
    names += (names.empty() ? "" : "|") + std::string(r.info.name);
  return names;
}

RenderReport Render(const FilterApi &api, IoObject *io, const RenderRequest &request, Output *out) {
  RenderReport report;
  // What the values are read in: the character set the file declares,
  // scanned for when a value first asks in the host's own objects, and
  // before the drive in any other.
  CharsetScan scan;
  const bool viewed = IsHostIo(io);
  if (ShowsValues(request) && !viewed) ScanCharsets(io, &scan);
  const FileCharset file = viewed ? FileCharset(io) : FileCharset(scan.Declared());
  Pipeline pipeline(request, &file, out);
  DriveOptions options = request.drive;
  options.extractObjects = pipeline.ReadsObjects();
  options.sink = pipeline.Calls();
  options.sideSink = pipeline.Side();
  const DriveResult drive = Drive(api, io, options);
  report.ok = drive.ok;
  report.error = drive.error;
  report.opened = drive.openResult == 0;
  report.calls = drive.eventCount;
  pipeline.Finish(&report);
  return report;
}

RenderReport RenderRecorded(const DriveResult &drive, const RenderRequest &request, Output *out) {
  RenderReport report;
  const FileCharset file(request.declared);
  Pipeline pipeline(request, &file, out);
  ReplayObjects replay(pipeline.Calls(), pipeline.Objects(), drive);
  Replay(drive.events, &replay);
  report.opened = drive.openResult == 0;
  report.ok = drive.ok;
  report.error = drive.error;
  pipeline.Finish(&report);
  return report;
}

}  // namespace vcfhost
