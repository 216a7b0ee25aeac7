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
#include "host/terminal.h"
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

// The help text; the formats and languages are those built in.
std::string Usage() {
  return "usage: vcfrender [options] FILE\n"
         "       vcfrender -o OUTDIR [options] FILE...\n"
         "Renders vCard files through the vCard filter library.  FILE - (or a pipe)\n"
         "reads the standard input.\n"
         "\n"
         "options:\n"
         "  --format " +
         vcfhost::FormatChoices() +
         "\n"
         "                       text: the cards as readable text (default);\n"
         "                       html: one self-contained HTML page;\n"
         "                       trace: one line per output call of the filter,\n"
         "                       host calls into the filter on lines beginning with \"> \"\n"
         "  --width N            wrap text at N columns (default: the terminal's width,\n"
         "                       80 when the output is no terminal; 0: no wrapping)\n"
         "  --lang LANG          the language of the labels: " +
         vcfhost::LabelTable::Languages() +
         "\n"
         "                       (default: from LC_ALL, LC_MESSAGES or LANG; English\n"
         "                       when none of these is known)\n"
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
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "vcfrender: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string &message) {
  std::fprintf(stderr, "vcfrender: %s (see vcfrender --help)\n", message.c_str());
  return 2;
}

// A whole number of at least `least`.
bool ParseCount(const std::string &text, int *out, int least = 1) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < least || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// The name of a FILE in messages: "-" is the standard input.
std::string Shown(const std::string &file) {
  return file == "-" ? std::string("the standard input") : file;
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

// The size and DocumentHash of the document, read in pieces through its
// file object (the standard input's is its copy).
bool HashDocument(IoObject *io, const std::string &name, std::uint64_t *size, std::uint64_t *hash,
                  std::string *error) {
  std::vector<char> chunk(65536);
  *size = 0;
  *hash = vcfhost::DocumentHash({});
  if (io->Seek(io, 0, 0) != VW_OK) {
    *error = "cannot read " + name;
    return false;
  }
  for (;;) {
    std::uint32_t n = 0;
    if (io->Read(io, chunk.data(), static_cast<std::uint32_t>(chunk.size()), &n) != VW_OK) {
      *error = "cannot read " + name;
      return false;
    }
    if (n == 0) return true;
    *hash = vcfhost::DocumentHash(std::string_view(chunk.data(), n), *hash);
    *size += n;
  }
}

// The page index of the document from the index file, with the point where
// `page` starts, when it is valid and belongs to this document (and to
// `pageSize`, when that is given).  False when there is none to take, with
// why when it was bad.
bool LoadIndex(const std::string &indexPath, std::uint64_t size, std::uint64_t hash, int pageSize,
               int page, vcfhost::PageIndex *index, std::string *why) {
  std::error_code ec;
  why->clear();
  if (!fs::exists(indexPath, ec)) return false;
  vcfhost::PageIndex loaded;
  if (!vcfhost::ReadIndexFile(indexPath, page, &loaded, why)) {
    *why = indexPath + ": " + *why;
    return false;
  }
  if (loaded.documentSize != size || loaded.documentHash != hash) {
    *why = indexPath + " belongs to another version of the document";
    return false;
  }
  if (pageSize != 0 && loaded.pageSize != pageSize) return false;  // simply built anew
  *index = std::move(loaded);
  return true;
}

// A render's end: the error, or the warning of missing labels.
int Finish(const std::string &file, const vcfhost::RenderReport &r, const std::string &table) {
  if (!r.ok) return Fail(r.outputFailed ? r.error : file + ": " + r.error);
  ReportMissingLabels(r.missingLabels, table);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  // The output is bytes, the same as on every other system: no CR before LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string formatName = "text";
  std::string objectsDir, labelsFile, filterPath, lang, outDir, indexPath;
  std::vector<std::string> files;
  vcfhost::DriveOptions options;
  int jobs = 0, pageSize = 0, page = 0, seed = 1, width = -1;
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
      std::fputs(Usage().c_str(), stdout);
      return 0;
    } else if (arg == "--format") {
      if (!takeValue(&formatName))
        return UsageError("--format needs a value: " + vcfhost::FormatNames());
      if (vcfhost::FindFormat(formatName) == nullptr)
        return UsageError("unknown format '" + formatName + "': use " + vcfhost::FormatNames());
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
      if (!takeValue(&lang))
        return UsageError("--lang needs a language: " + vcfhost::LabelTable::Languages());
      if (!vcfhost::LabelTable::BuiltIn(lang, &ignored))
        return UsageError("no labels for language '" + lang + "': use one of " +
                          vcfhost::LabelTable::Languages());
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
    } else if (arg == "--width") {
      std::string n;
      if (!takeValue(&n)) return UsageError("--width needs a number of columns");
      if (!ParseCount(n, &width, 0))
        return UsageError("--width needs a whole number of columns (0: no wrapping), not '" + n +
                          "'");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(argv[i]) + "'");
    } else {
      files.push_back(std::move(arg));
    }
  }
  const vcfhost::FormatInfo *format = vcfhost::FindFormat(formatName);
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
  for (const std::string &f : files)
    if (batch && f == "-")
      return UsageError("-o converts files: the standard input (-) cannot be one of them");
  if (files[0] == "-" && paging && !checkResume && indexPath.empty())
    return UsageError("paging the standard input needs --index FILE for its page index");
  // Text for a terminal fits its width; anything else (files of a batch
  // too) wraps at 80 columns.
  if (width < 0) {
    const int columns = batch ? 0 : vcfhost::TerminalColumns(stdout);
    width = columns > 0 ? columns : 80;
  }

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
  settings.width = width;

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

  const std::string file = Shown(files[0]);
  IoObject *io =
      files[0] == "-" ? vcfhost::OpenStdinIo(&error) : vcfhost::OpenFileIo(files[0], &error);
  if (io == nullptr) return Fail(error);
  struct IoCloser {
    IoObject *io;
    ~IoCloser() { vcfhost::CloseHostIo(io); }
  } closer{io};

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

  vcfhost::RenderRequest request;
  request.format = format;
  request.labels = &labels;
  request.lang = lang;
  request.width = width;
  request.objectsDir = objectsDir;
  request.drive.stopEvery = options.stopEvery;
  request.drive.restore = options.restore;
  if (!objectsDir.empty()) {
    std::error_code ec;
    fs::create_directories(objectsDir, ec);
    if (ec || !fs::is_directory(objectsDir))
      return Fail("cannot use " + objectsDir +
                  " for objects: " + (ec ? ec.message() : std::string("not a directory")));
  }
  vcfhost::Output out(stdout);
  if (!paging) return Finish(file, vcfhost::Render(api, io, request, &out), tableName);

  // Paging: the index from its file, or built by rendering the whole
  // document with stops (which is then the output, unless a page is asked
  // for).
  std::uint64_t size = 0, hash = 0;
  if (!HashDocument(io, file, &size, &hash, &error)) return Fail(error);
  if (indexPath.empty()) indexPath = vcfhost::IndexPathFor(files[0]);
  vcfhost::PageIndex index;
  std::string why;
  const bool loaded = LoadIndex(indexPath, size, hash, pageSize, page, &index, &why);
  if (!loaded && pageSize == 0)
    return Fail(file + ": " + (why.empty() ? "no page index " + indexPath : why) +
                ": give --page-size to build it");
  const bool whole = page == 0;
  if (!loaded || whole) {
    if (!why.empty()) std::fprintf(stderr, "vcfrender: %s; building it again\n", why.c_str());
    const int every = loaded ? index.pageSize : pageSize;
    index = vcfhost::PageIndex{};
    index.pageSize = every;
    index.documentSize = size;
    index.documentHash = hash;
    // The points go to the index file as they come; only the one where the
    // page asked for starts is kept.
    vcfhost::IndexFileWriter writer;
    const bool writing = !loaded && writer.Open(indexPath, index.pageSize, size, hash);
    // The document's pages read their objects, so that each shows what
    // its objects are.
    vcfhost::RenderRequest paged = request;
    paged.drive = vcfhost::PageDriveOptions(index.pageSize, nullptr, 0);
    paged.readObjects = true;
    paged.onSavePoint = [&](const vcfhost::SavePoint &p) {
      if (writing) writer.Add(p);
      if (++index.pointCount + 1 == page) index.points.push_back(p);
    };
    vcfhost::Output nowhere(static_cast<std::FILE *>(nullptr));
    const vcfhost::RenderReport r = vcfhost::Render(api, io, paged, whole ? &out : &nowhere);
    if (!r.ok) return Fail(file + ": " + r.error);
    std::string werror;
    if (!loaded && (!writing || !writer.Close(&werror)))
      std::fprintf(stderr, "vcfrender: the page index is not kept: %s\n",
                   werror.empty() ? ("cannot write " + indexPath).c_str() : werror.c_str());
    if (whole) return Finish(file, r, tableName);
  }
  if (page > index.PageCount()) return Fail(file + ": " + vcfhost::NoSuchPage(index, page));
  vcfhost::RenderRequest one = request;
  one.drive = vcfhost::PageDriveOptions(index.pageSize, &index, page);
  const vcfhost::RenderReport r = vcfhost::Render(api, io, one, &out);
  if (!r.ok && !r.outputFailed)
    return Fail(file + ": page " + std::to_string(page) + ": " + r.error);
  return Finish(file, r, tableName);
}
