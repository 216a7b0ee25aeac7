// vcfrender: renders vCard files through the filter library, as readable
// text, as an HTML page or as the trace of the filter's output calls; pages
// through a file by its save points; converts many files at once; extracts
// embedded objects.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/batch.h"
#include "host/document.h"
#include "host/html_writer.h"
#include "host/pager.h"
#include "host/vcfhost.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define VCF_ISATTY _isatty
#define VCF_FILENO _fileno
#else
#include <unistd.h>
#define VCF_ISATTY isatty
#define VCF_FILENO fileno
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char *kUsage =
    "usage: vcfrender [options] FILE\n"
    "       vcfrender -o OUTDIR [options] FILE...\n"
    "Renders vCard files through the vCard filter library.\n"
    "\n"
    "options:\n"
    "  --format text|html|trace\n"
    "                       text: the cards as readable text (default);\n"
    "                       html: one self-contained HTML page;\n"
    "                       trace: one line per output call of the filter,\n"
    "                       host calls into the filter on lines beginning with \"> \"\n"
    "  --lang en|de|fr      the language of the labels (default: from LC_ALL,\n"
    "                       LC_MESSAGES or LANG; English when none of these is known)\n"
    "  --labels FILE        take the label texts from FILE (lines of\n"
    "                       identifier<TAB>text) instead of the built-in ones\n"
    "  -o, --output-dir DIR convert every FILE into DIR, one output per input\n"
    "                       (its name with the format's extension)\n"
    "  -j, --jobs N         with -o: convert on N worker threads (default: one per core)\n"
    "  --page-size N        let the filter stop after every N paragraphs and keep\n"
    "                       the save point of each page in an index file\n"
    "  --page K             render page K alone from its save point\n"
    "  --index FILE         the index file (default: FILE.vcfidx beside the document)\n"
    "  --check-resume       render with stops (every --page-size paragraphs, default\n"
    "                       1), then every page again from its save point in a\n"
    "                       scrambled order; fail with the first difference\n"
    "  --seed N             the order of --check-resume (default 1)\n"
    "  --stop-every N       ask the filter to stop at every Nth paragraph end\n"
    "                       (N >= 1) and keep the point it stopped at\n"
    "  --restore            with --stop-every: restore the kept point before\n"
    "                       each resumed read\n"
    "  --objects DIR        write every embedded object to DIR/object-N.EXT\n"
    "                       (N from 1 in document order, EXT from its content)\n"
    "  --filter PATH        the filter library to load (default: the one beside\n"
    "                       vcfrender, else the one in " VCF_LIBDIR_FROM_BINDIR
    " from it)\n"
    "  --help               show this help and exit\n";

int Fail(const std::string &message) {
  std::fprintf(stderr, "vcfrender: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string &message) {
  std::fprintf(stderr, "vcfrender: %s (see vcfrender --help)\n", message.c_str());
  return 2;
}

bool ParseCount(const std::string &text, int *out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string DefaultFilterPath(const char *argv0) {
#if defined(_WIN32)
  const char *name = "vcfilter.dll";
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  fs::path self = n > 0 ? fs::path(std::string(buffer, n)) : fs::path(argv0);
#else
  const char *name = "libvcfilter.so";
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
#endif
  // Beside vcfrender in the build tree (and on Windows); in an installed tree
  // the library directory holds it.
  fs::path dir = self.parent_path();
  std::error_code missing;
  if (!fs::exists(dir / name, missing)) dir = dir / VCF_LIBDIR_FROM_BINDIR;
  return (dir / name).lexically_normal().string();
}

bool ReadWholeFile(const std::string &path, std::string *text, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

// The language of the environment's locale: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty, as its language code
// ("de_DE.UTF-8" -> "de"); "en" when it names none the host ships.
std::string LanguageFromEnvironment() {
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string lang;
    for (const char *p = v; *p != '\0' && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p)
      lang += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    vcfhost::LabelTable ignored;
    return vcfhost::LabelTable::BuiltIn(lang, &ignored) ? lang : "en";
  }
  return "en";
}

void ReportMissingLabels(const std::set<std::int32_t> &missing, const std::string &table) {
  if (missing.empty()) return;
  std::string ids;
  for (std::int32_t id : missing) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  std::fprintf(stderr, "vcfrender: the label table %s has no text for %s %s: shown in brackets\n",
               table.c_str(), missing.size() == 1 ? "identifier" : "identifiers", ids.c_str());
}

bool WriteOutput(const std::string &out) {
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
}

// Copies a temporary file, from its start, to the output.
bool CopyToOutput(std::FILE *f) {
  if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  std::string chunk(65536, '\0');
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
    if (n == 0) return std::ferror(f) == 0;
    if (!WriteOutput(chunk.substr(0, n))) return false;
  }
}

// Writes an object under a temporary name in the same directory and renames
// it into place, so that a failed write leaves nothing under the final name.
bool WriteObjectFile(const fs::path &dir, const std::string &name, const std::string &bytes,
                     std::string *error) {
  return vcfhost::WriteFileAtomically((dir / name).string(), bytes, error);
}

// The page index of the document: the one in the index file when it is
// valid and belongs to this document (and to `pageSize`, when that is
// given), else built by rendering the document with stops and written to
// the index file.  `full` gets that rendering when there was one.
bool ObtainIndex(const vcfhost::FilterApi &api, IoObject *io, const std::string &document,
                 const std::string &indexPath, int pageSize, vcfhost::PageIndex *index,
                 vcfhost::DriveResult *full, bool *rendered, std::string *error) {
  *rendered = false;
  const std::uint64_t size = document.size();
  const std::uint64_t hash = vcfhost::DocumentHash(document);
  std::string bytes, why;
  std::error_code ec;
  if (fs::exists(indexPath, ec) && ReadWholeFile(indexPath, &bytes, &why)) {
    vcfhost::PageIndex loaded;
    if (!vcfhost::ParseIndex(bytes, &loaded, &why)) {
      why = indexPath + ": " + why;
    } else if (loaded.documentSize != size || loaded.documentHash != hash) {
      why = indexPath + " belongs to another version of the document";
    } else if (pageSize == 0 || loaded.pageSize == pageSize) {
      *index = std::move(loaded);
      return true;
    } else {
      why.clear();  // another page size: simply built anew
    }
  } else {
    why.clear();
  }
  if (pageSize == 0) {
    *error = (why.empty() ? "no page index " + indexPath : why) + ": give --page-size to build it";
    return false;
  }
  if (!why.empty()) std::fprintf(stderr, "vcfrender: %s; building it again\n", why.c_str());
  if (!vcfhost::BuildPageIndex(api, io, size, hash, pageSize, true, index, full, error))
    return false;
  *rendered = true;
  std::string werror;
  if (!vcfhost::WriteFileAtomically(indexPath, vcfhost::SerializeIndex(*index), &werror))
    std::fprintf(stderr, "vcfrender: the page index is not kept: %s\n", werror.c_str());
  return true;
}

}  // namespace

// Renders a document while the filter reads it: each card is written once
// the next one begins and an object is dropped once its card is written, so
// memory stays flat however long the file is.  An HTML page's head (title
// and style sheet) depends on every card, so its body goes to a temporary
// file first.  Nothing is written for a file the filter refuses.
static int StreamDocument(const vcfhost::FilterApi &api, IoObject *io, const std::string &file,
                          vcfhost::DriveOptions options, vcfhost::OutputFormat format,
                          const vcfhost::LabelTable &labels, const std::string &tableName,
                          const vcfhost::RenderSettings &settings) {
  const bool trace = format == vcfhost::OutputFormat::Trace;
  const bool html = format == vcfhost::OutputFormat::Html;
  vcfhost::DocumentBuilder builder(labels);
  builder.SetDeclared(settings.declared);
  std::set<std::int32_t> missing;
  std::string pending;
  bool opened = false;
  bool firstCard = true;
  bool writeFailed = false;
  // HTML: the objects still to be shown, and the page in pieces.
  std::vector<vcfhost::AnnouncedObject> held;
  vcfhost::HtmlOptions htmlOptions;
  htmlOptions.lang = settings.lang;
  htmlOptions.objects = &held;
  std::unique_ptr<vcfhost::HtmlStream> page;
  std::FILE *body = html ? std::tmpfile() : nullptr;
  if (html && body == nullptr) return Fail("cannot make a temporary file for the page");
  struct BodyCloser {
    std::FILE *f;
    ~BodyCloser() {
      if (f != nullptr) std::fclose(f);
    }
  } closeBody{body};
  auto flush = [&](bool force) {
    if (!opened || writeFailed || (!force && pending.size() < 65536)) return;
    const bool written =
        body != nullptr ? std::fwrite(pending.data(), 1, pending.size(), body) == pending.size()
                        : WriteOutput(pending);
    if (!written) writeFailed = true;
    pending.clear();
  };
  auto writeSection = [&](const vcfhost::Document &doc, const vcfhost::Section &section) {
    if (!html) {
      pending += vcfhost::WriteTextSection(doc, section, &firstCard);
      return;
    }
    if (!page) page = std::make_unique<vcfhost::HtmlStream>(doc, htmlOptions);
    pending += page->Card(section);
  };
  auto dropShownObjects = [&](const vcfhost::Document &doc) {
    std::size_t n = 0;
    while (n < held.size() && held[n].number <= doc.objectsDropped) ++n;
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(n));
    htmlOptions.objectsBefore = held.empty() ? doc.objectsDropped : held.front().number - 1;
  };
  auto writeCompleteSections = [&]() {
    const vcfhost::Document &doc = builder.Current();
    for (std::size_t i = 0; i + 1 < doc.sections.size(); ++i) writeSection(doc, doc.sections[i]);
    builder.DropCompleteSections();
    dropShownObjects(builder.Current());
  };
  options.extractObjects = html;
  // Only the page shows objects (inline, from the bytes read for them);
  // the other formats keep none, so that nothing grows with the document.
  if (html) {
    options.onObjects = [&](std::vector<vcfhost::AnnouncedObject> &objects) {
      if (held.empty() && !objects.empty()) htmlOptions.objectsBefore = objects.front().number - 1;
      for (vcfhost::AnnouncedObject &o : objects) held.push_back(std::move(o));
    };
  }
  options.onEvent = [&](const vcfhost::Event &e) {
    if (e.isHostCall && e.host.name == "VwStreamOpen") opened = e.host.result == 0;
    if (!e.isHostCall && e.out.slot == VW_SO_STRINGBYID && !e.out.args.empty() &&
        !labels.Has(e.out.args[0]))
      missing.insert(e.out.args[0]);
    if (trace) {
      vcfhost::AppendTraceLine(e, true, &pending);
    } else if (!e.isHostCall) {
      if (e.out.slot == VW_SO_SECTIONSTART) writeCompleteSections();
      builder.Take(e.out);
    }
    flush(false);
  };
  const vcfhost::DriveResult result = vcfhost::Drive(api, io, options);
  if (!trace && opened) {
    const vcfhost::Document &doc = builder.Complete();
    for (const vcfhost::Section &section : doc.sections) writeSection(doc, section);
  }
  flush(true);
  if (html && opened && !writeFailed && result.ok) {
    if (!page) page = std::make_unique<vcfhost::HtmlStream>(builder.Current(), htmlOptions);
    writeFailed = !WriteOutput(page->Head()) || !CopyToOutput(body) || !WriteOutput(page->Tail());
  }
  if (!result.ok) return Fail(file + ": " + result.error);
  ReportMissingLabels(missing, tableName);
  return writeFailed ? Fail("cannot write the output") : 0;
}

int main(int argc, char **argv) {
#if defined(_WIN32)
  // The output is bytes, the same as on every other system: no CR before LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string formatName = "text";
  std::string objectsDir, labelsFile, filterPath, lang, outDir, indexPath;
  std::vector<std::string> files;
  vcfhost::DriveOptions options;
  int jobs = 0, pageSize = 0, page = 0, seed = 1;
  bool checkResume = false;
  files.reserve(static_cast<std::size_t>(argc));

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.erase(eq);
        inlineValue = true;
      }
    }
    auto takeValue = [&](std::string *out) {
      if (inlineValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    auto takeCount = [&](const char *name, int *out) {
      std::string n;
      if (!takeValue(&n)) return UsageError(std::string(name) + " needs a number");
      if (!ParseCount(n, out))
        return UsageError(std::string(name) + " needs a whole number of at least 1, not '" + n +
                          "'");
      return 0;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--format") {
      vcfhost::OutputFormat f;
      if (!takeValue(&formatName)) return UsageError("--format needs a value: text, html or trace");
      if (!vcfhost::ParseOutputFormat(formatName, &f))
        return UsageError("unknown format '" + formatName + "': use text, html or trace");
    } else if (arg == "--stop-every") {
      if (int rc = takeCount("--stop-every", &options.stopEvery)) return rc;
    } else if (arg == "--restore" && !inlineValue) {
      options.restore = true;
    } else if (arg == "--objects") {
      if (!takeValue(&objectsDir) || objectsDir.empty())
        return UsageError("--objects needs a directory");
    } else if (arg == "--labels") {
      if (!takeValue(&labelsFile) || labelsFile.empty()) return UsageError("--labels needs a file");
    } else if (arg == "--lang") {
      vcfhost::LabelTable ignored;
      if (!takeValue(&lang)) return UsageError("--lang needs a language: en, de or fr");
      if (!vcfhost::LabelTable::BuiltIn(lang, &ignored))
        return UsageError("no labels for language '" + lang + "': use en, de or fr");
    } else if (arg == "--filter") {
      if (!takeValue(&filterPath) || filterPath.empty())
        return UsageError("--filter needs a library path");
    } else if (arg == "-o" || arg == "--output-dir") {
      if (!takeValue(&outDir) || outDir.empty()) return UsageError(arg + " needs a directory");
    } else if (arg == "-j" || arg == "--jobs") {
      if (int rc = takeCount(arg.c_str(), &jobs)) return rc;
    } else if (arg == "--page-size") {
      if (int rc = takeCount("--page-size", &pageSize)) return rc;
    } else if (arg == "--page") {
      if (int rc = takeCount("--page", &page)) return rc;
    } else if (arg == "--index") {
      if (!takeValue(&indexPath) || indexPath.empty()) return UsageError("--index needs a file");
    } else if (arg == "--check-resume" && !inlineValue) {
      checkResume = true;
    } else if (arg == "--seed") {
      if (int rc = takeCount("--seed", &seed)) return rc;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(argv[i]) + "'");
    } else {
      files.push_back(std::move(arg));
    }
  }
  vcfhost::OutputFormat format = vcfhost::OutputFormat::Text;
  vcfhost::ParseOutputFormat(formatName, &format);
  if (files.empty()) return UsageError("no FILE given");
  const bool batch = !outDir.empty();
  const bool paging = pageSize > 0 || page > 0 || checkResume || !indexPath.empty();
  if (!batch && files.size() > 1)
    return UsageError("only one FILE can be rendered at a time without -o");
  if (!batch && jobs > 0) return UsageError("-j works with -o");
  if (batch && (paging || !objectsDir.empty() || options.stopEvery > 0 || options.restore))
    return UsageError("-o converts whole files: no paging, --stop-every or --objects with it");
  if (paging && options.stopEvery > 0)
    return UsageError("--stop-every and paging do not go together");

  if (lang.empty()) lang = LanguageFromEnvironment();
  vcfhost::LabelTable labels;
  vcfhost::LabelTable::BuiltIn(lang, &labels);
  std::string tableName = "for '" + lang + "'";
  std::string error;
  if (!labelsFile.empty()) {
    std::string text;
    if (!ReadWholeFile(labelsFile, &text, &error)) return Fail(error);
    if (!labels.Parse(text, &error)) return Fail(labelsFile + ": " + error);
    tableName = labelsFile;
  }
  vcfhost::RenderSettings settings;
  settings.format = format;
  settings.labels = &labels;
  settings.lang = lang;

  if (filterPath.empty()) filterPath = DefaultFilterPath(argv[0]);
  vcfhost::FilterApi api;
  if (!vcfhost::LoadFilterLibrary(filterPath, options.interfaceVersion, &api, &error))
    return Fail(error);

  if (batch) {
#if defined(__GLIBC__)
    // Every worker frees nearly all it allocated for a file before it
    // allocates as much again for the next.  Left to its defaults, the C
    // library may hand the freed top of a worker's heap back to the system
    // after every file and fault it in again, zeroed page by page, for the
    // next (seen: one madvise call per file, and twice the run time on small
    // cards).  Below these sizes memory stays with the heap that freed it;
    // the peak is what it was.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir))
      return Fail("cannot use " + outDir +
                  " for the output: " + (ec ? ec.message() : std::string("not a directory")));
    vcfhost::BatchOptions b;
    b.jobs = jobs;
    b.outDir = outDir;
    b.settings = settings;
    b.progress = VCF_ISATTY(VCF_FILENO(stderr)) ? stderr : nullptr;
    const vcfhost::BatchReport report = vcfhost::RunBatch(api, files, b);
    for (const std::string &e : report.errors) std::fprintf(stderr, "vcfrender: %s\n", e.c_str());
    ReportMissingLabels(report.missingLabels, tableName);
    if (report.failed > 0) {
      std::fprintf(stderr, "vcfrender: %d of %zu files failed\n", report.failed, files.size());
      return 1;
    }
    return 0;
  }

  const std::string &file = files[0];
  IoObject *io = vcfhost::OpenFileIo(file, &error);
  if (io == nullptr) return Fail(error);
  struct IoCloser {
    IoObject *io;
    ~IoCloser() { vcfhost::CloseHostIo(io); }
  } closer{io};

  // What the values are read in: the character sets the file declares.
  if (format != vcfhost::OutputFormat::Trace && !checkResume) {
    vcfhost::CharsetScan scan;
    vcfhost::ScanCharsets(io, &scan);
    settings.declared = scan.Declared();
  }

  std::set<std::int32_t> missing;
  if (checkResume) {
    int pages = 0;
    std::string report;
    if (!vcfhost::CheckResume(api, io, pageSize > 0 ? pageSize : 1, static_cast<unsigned>(seed),
                              &report, &pages))
      return Fail(file + ": " + report);
    std::printf("%s: %d %s, each rendered alone from its save point as in sequence\n", file.c_str(),
                pages, pages == 1 ? "page" : "pages");
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the output");
  }

  if (paging) {
    std::string document;
    if (!ReadWholeFile(file, &document, &error)) return Fail(error);
    if (indexPath.empty()) indexPath = vcfhost::IndexPathFor(file);
    vcfhost::PageIndex index;
    vcfhost::DriveResult full;
    bool rendered = false;
    if (!ObtainIndex(api, io, document, indexPath, pageSize, &index, &full, &rendered, &error))
      return Fail(file + ": " + error);
    vcfhost::DriveResult shown;
    if (page > 0) {
      if (page > index.PageCount())
        return Fail(file + ": no page " + std::to_string(page) + ": the document has " +
                    std::to_string(index.PageCount()) +
                    (index.PageCount() == 1 ? " page" : " pages"));
      shown = vcfhost::RenderPage(api, io, index, page, format == vcfhost::OutputFormat::Html);
      if (!shown.ok) return Fail(file + ": page " + std::to_string(page) + ": " + shown.error);
    } else if (rendered) {
      shown = std::move(full);
    } else {
      vcfhost::PageIndex ignored;
      if (!vcfhost::BuildPageIndex(api, io, 0, 0, index.pageSize, true, &ignored, &shown, &error))
        return Fail(file + ": " + error);
    }
    const std::string out = vcfhost::FormatDrive(shown, settings, &missing);
    ReportMissingLabels(missing, tableName);
    return WriteOutput(out) ? 0 : Fail("cannot write the output");
  }

  if (objectsDir.empty())
    return StreamDocument(api, io, file, options, format, labels, tableName, settings);

  options.extractObjects = !objectsDir.empty() || format == vcfhost::OutputFormat::Html;
  vcfhost::DriveResult result = vcfhost::Drive(api, io, options);
  if (!result.ok) return Fail(file + ": " + result.error);

  if (!objectsDir.empty()) {
    std::error_code ec;
    fs::create_directories(objectsDir, ec);
    if (ec || !fs::is_directory(objectsDir))
      return Fail("cannot use " + objectsDir +
                  " for objects: " + (ec ? ec.message() : std::string("not a directory")));
  }
  std::vector<std::string> written(result.objects.size());
  if (!objectsDir.empty()) {
    for (std::size_t k = 0; k < result.objects.size(); ++k) {
      const vcfhost::AnnouncedObject &o = result.objects[k];
      const vcfhost::ObjectType type = vcfhost::DetectObjectType(o.bytes);
      const std::string name = "object-" + std::to_string(o.number) + "." + type.extension;
      if (!WriteObjectFile(objectsDir, name, o.bytes, &error)) return Fail(error);
      written[k] = (fs::path(objectsDir) / name).string();
    }
  }

  std::string out;
  if (format == vcfhost::OutputFormat::Text && !objectsDir.empty()) {
    // The text names the file each object was written to.
    for (const vcfhost::Event &e : result.events)
      if (!e.isHostCall && e.out.slot == VW_SO_STRINGBYID && !e.out.args.empty() &&
          !labels.Has(e.out.args[0]))
        missing.insert(e.out.args[0]);
    vcfhost::Document doc = vcfhost::BuildDocument(result.events, labels);
    doc.declared = settings.declared;
    for (std::size_t k = 0; k < doc.objects.size() && k < result.objects.size(); ++k) {
      const vcfhost::AnnouncedObject &o = result.objects[k];
      doc.objects[k].extracted = true;
      doc.objects[k].size = o.bytes.size();
      doc.objects[k].kind = vcfhost::DetectObjectType(o.bytes).description;
      doc.objects[k].file = written[k];
    }
    out = vcfhost::WriteText(doc);
  } else {
    out = vcfhost::FormatDrive(result, settings, &missing);
  }
  ReportMissingLabels(missing, tableName);
  return WriteOutput(out) ? 0 : Fail("cannot write the output");
}
