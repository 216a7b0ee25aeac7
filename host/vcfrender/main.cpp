// vcfrender: renders a vCard file through the filter library, as readable
// text or as the trace of the filter's output calls, and extracts embedded
// objects.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "host/document.h"
#include "host/vcfhost.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#define VCF_GETPID _getpid
#else
#include <unistd.h>
#define VCF_GETPID getpid
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char *kUsage =
    "usage: vcfrender [options] FILE\n"
    "Renders the vCard file FILE through the vCard filter library.\n"
    "\n"
    "options:\n"
    "  --format text|trace  text: the cards as readable text (default);\n"
    "                       trace: one line per output call of the filter,\n"
    "                       host calls into the filter on lines beginning with \"> \"\n"
    "  --stop-every N       ask the filter to stop at every Nth paragraph end\n"
    "                       (N >= 1) and keep the point it stopped at\n"
    "  --restore            with --stop-every: restore the kept point before\n"
    "                       each resumed read\n"
    "  --objects DIR        write every embedded object to DIR/object-N.EXT\n"
    "                       (N from 1 in document order, EXT from its content)\n"
    "  --labels FILE        take the label texts from FILE (lines of\n"
    "                       identifier<TAB>text) instead of the built-in English ones\n"
    "  --filter PATH        the filter library to load (default: the one beside\n"
    "                       vcfrender)\n"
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
  return (self.parent_path() / name).string();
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

// Writes an object under a temporary name in the same directory and renames
// it into place, so that a failed write leaves nothing under the final name.
bool WriteObjectFile(const fs::path &dir, const std::string &name, const std::string &bytes,
                     std::string *error) {
  const fs::path final = dir / name;
  const fs::path temp = dir / ("." + name + ".tmp" + std::to_string(VCF_GETPID()));
  std::FILE *f = std::fopen(temp.string().c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + final.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int saved = errno;
  if (std::fflush(f) != 0) {
    ok = false;
    saved = errno;
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  std::error_code ec;
  if (ok) {
    fs::rename(temp, final, ec);
    if (ec) {
      ok = false;
      saved = ec.value();
    }
  }
  if (!ok) {
    fs::remove(temp, ec);
    *error = "cannot write " + final.string() + ": " + std::strerror(saved);
  }
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  // The output is bytes, the same as on every other system: no CR before LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string format = "text";
  std::string file, objectsDir, labelsFile, filterPath;
  bool haveFile = false;
  vcfhost::DriveOptions options;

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
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--format") {
      if (!takeValue(&format)) return UsageError("--format needs a value: text or trace");
      if (format != "text" && format != "trace")
        return UsageError("unknown format '" + format + "': use text or trace");
    } else if (arg == "--stop-every") {
      std::string n;
      if (!takeValue(&n)) return UsageError("--stop-every needs a number");
      if (!ParseCount(n, &options.stopEvery))
        return UsageError("--stop-every needs a whole number of at least 1, not '" + n + "'");
    } else if (arg == "--restore" && !inlineValue) {
      options.restore = true;
    } else if (arg == "--objects") {
      if (!takeValue(&objectsDir) || objectsDir.empty())
        return UsageError("--objects needs a directory");
    } else if (arg == "--labels") {
      if (!takeValue(&labelsFile) || labelsFile.empty()) return UsageError("--labels needs a file");
    } else if (arg == "--filter") {
      if (!takeValue(&filterPath) || filterPath.empty())
        return UsageError("--filter needs a library path");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(argv[i]) + "'");
    } else if (haveFile) {
      return UsageError("only one FILE can be rendered at a time");
    } else {
      file = arg;
      haveFile = true;
    }
  }
  if (!haveFile) return UsageError("no FILE given");

  vcfhost::LabelTable labels = vcfhost::LabelTable::BuiltIn();
  std::string error;
  if (!labelsFile.empty()) {
    std::string text;
    if (!ReadWholeFile(labelsFile, &text, &error)) return Fail(error);
    if (!labels.Parse(text, &error)) return Fail(labelsFile + ": " + error);
  }

  if (filterPath.empty()) filterPath = DefaultFilterPath(argv[0]);
  vcfhost::FilterApi api;
  if (!vcfhost::LoadFilterLibrary(filterPath, options.interfaceVersion, &api, &error))
    return Fail(error);

  IoObject *io = vcfhost::OpenFileIo(file, &error);
  if (io == nullptr) return Fail(error);
  options.extractObjects = !objectsDir.empty();
  vcfhost::DriveResult result = vcfhost::Drive(api, io, options);
  vcfhost::CloseHostIo(io);
  if (!result.ok) return Fail(file + ": " + result.error);

  vcfhost::Document doc;
  if (format == "text") doc = vcfhost::BuildDocument(result.events, labels);

  if (!objectsDir.empty()) {
    std::error_code ec;
    fs::create_directories(objectsDir, ec);
    if (ec || !fs::is_directory(objectsDir))
      return Fail("cannot use " + objectsDir +
                  " for objects: " + (ec ? ec.message() : std::string("not a directory")));
    for (const vcfhost::AnnouncedObject &o : result.objects) {
      const vcfhost::ObjectType type = vcfhost::DetectObjectType(o.bytes);
      const std::string name = "object-" + std::to_string(o.number) + "." + type.extension;
      if (!WriteObjectFile(objectsDir, name, o.bytes, &error)) return Fail(error);
      const std::size_t k = static_cast<std::size_t>(o.number) - 1;
      if (k < doc.objects.size()) {
        doc.objects[k].extracted = true;
        doc.objects[k].size = o.bytes.size();
        doc.objects[k].kind = type.description;
        doc.objects[k].file = (fs::path(objectsDir) / name).string();
      }
    }
  }

  const std::string out =
      format == "trace" ? vcfhost::FormatTrace(result.events, true) : vcfhost::WriteText(doc);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail("cannot write the output");
  return 0;
}
