// Rendering one file to a format, and converting many over worker threads.
// Every worker drives its own filter block over its own I/O object; the
// filter keeps no state outside the block, so blocks run side by side.
#include "host/batch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "host/html_writer.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define VCF_GETPID _getpid
#else
#include <unistd.h>
#define VCF_GETPID getpid
#endif

// The win32 thread model of mingw-w64 has no std::thread: there the workers
// are Windows threads.
#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS) && defined(__GLIBCXX__)
#define VCF_WINDOWS_THREADS 1
#else
#include <thread>
#endif

namespace vcfhost {

namespace fs = std::filesystem;

namespace {

#if defined(VCF_WINDOWS_THREADS)
template <typename Work>
DWORD WINAPI ThreadEntry(LPVOID work) {
  (*static_cast<Work *>(work))();
  return 0;
}
#endif

// Runs `work` on `count` threads and calls `wait` every 20 ms until
// `finished` says the work is done; then joins them all.
template <typename Work, typename Wait, typename Finished>
void RunThreads(int count, Work &work, Wait wait, Finished finished) {
#if defined(VCF_WINDOWS_THREADS)
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    HANDLE h = CreateThread(nullptr, 0, &ThreadEntry<Work>, &work, 0, nullptr);
    if (h != nullptr) threads.push_back(h);
  }
  if (threads.empty()) work();  // no thread could be made: do it here
  while (!finished()) {
    Sleep(20);
    wait();
  }
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
#else
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(std::ref(work));
  while (!finished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wait();
  }
  for (std::thread &t : threads) t.join();
#endif
}

int CoreCount() {
#if defined(VCF_WINDOWS_THREADS)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
#else
  return static_cast<int>(std::thread::hardware_concurrency());
#endif
}

}  // namespace

bool ParseOutputFormat(const std::string &name, OutputFormat *format) {
  if (name == "text")
    *format = OutputFormat::Text;
  else if (name == "html")
    *format = OutputFormat::Html;
  else if (name == "trace")
    *format = OutputFormat::Trace;
  else
    return false;
  return true;
}

const char *FormatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Html:
      return ".html";
    case OutputFormat::Trace:
      return ".trace";
    case OutputFormat::Text:
      break;
  }
  return ".txt";
}

std::string FormatDrive(const DriveResult &drive, const RenderSettings &settings,
                        std::set<std::int32_t> *missing) {
  static const LabelTable kEnglish = LabelTable::BuiltIn();
  const LabelTable &labels = settings.labels != nullptr ? *settings.labels : kEnglish;
  for (const Event &e : drive.events)
    if (!e.isHostCall && e.out.slot == VW_SO_STRINGBYID && !e.out.args.empty() &&
        !labels.Has(e.out.args[0]) && missing != nullptr)
      missing->insert(e.out.args[0]);
  if (settings.format == OutputFormat::Trace) return FormatTrace(drive.events, true);
  Document doc = BuildDocument(drive.events, labels);
  for (std::size_t k = 0; k < doc.objects.size() && k < drive.objects.size(); ++k) {
    const AnnouncedObject &o = drive.objects[k];
    if (!o.extracted) continue;
    doc.objects[k].extracted = true;
    doc.objects[k].size = o.bytes.size();
    doc.objects[k].kind = DetectObjectType(o.bytes).description;
  }
  if (settings.format == OutputFormat::Text) return WriteText(doc);
  HtmlOptions html;
  html.lang = settings.lang;
  html.objects = &drive.objects;
  return WriteHtml(doc, html);
}

RenderedFile RenderFile(const FilterApi &api, const std::string &path,
                        const RenderSettings &settings) {
  RenderedFile r;
  std::string error;
  IoObject *io = OpenFileIo(path, &error);
  if (io == nullptr) {
    r.error = error;
    return r;
  }
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  r.inputBytes = ec ? 0 : static_cast<std::uint64_t>(size);
  DriveOptions options;
  options.extractObjects = settings.format == OutputFormat::Html;
  const DriveResult drive = Drive(api, io, options);
  CloseHostIo(io);
  if (!drive.ok) {
    r.error = path + ": " + drive.error;
    return r;
  }
  r.output = FormatDrive(drive, settings, &r.missingLabels);
  r.ok = true;
  return r;
}

bool WriteFileAtomically(const std::string &path, const std::string &bytes, std::string *error) {
  const fs::path final(path);
  static std::atomic<unsigned> serial{0};
  const fs::path temp =
      final.parent_path() / ("." + final.filename().string() + ".tmp" +
                             std::to_string(VCF_GETPID()) + "-" + std::to_string(serial++));
  std::FILE *f = std::fopen(temp.string().c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int saved = errno;
  if (std::fflush(f) != 0 && ok) {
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
    *error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

namespace {

// A batch output: written in place (a temporary name and a rename would
// double the work on the one output directory that every worker shares),
// and removed again when the write fails.
bool WriteOutputFile(const std::string &path, const std::string &bytes, std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int saved = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(path, ec);
    *error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

}  // namespace

std::string OutputPathFor(const std::string &outDir, const std::string &input,
                          OutputFormat format) {
  fs::path name = fs::path(input).filename();
  name.replace_extension(FormatExtension(format));
  return (fs::path(outDir) / name).string();
}

BatchReport RunBatch(const FilterApi &api, const std::vector<std::string> &inputs,
                     const BatchOptions &options) {
  BatchReport report;
  const auto started = std::chrono::steady_clock::now();
  const std::size_t n = inputs.size();
  std::vector<std::string> outputs(n), errors(n);
  // Two inputs of the same name would overwrite each other's output: the
  // later ones fail.
  std::map<std::string, std::size_t> firstWithName;
  std::vector<bool> skip(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    outputs[i] = OutputPathFor(options.outDir, inputs[i], options.settings.format);
    auto [it, fresh] = firstWithName.emplace(outputs[i], i);
    if (!fresh) {
      errors[i] =
          inputs[i] + ": its output " + outputs[i] + " is already that of " + inputs[it->second];
      skip[i] = true;
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::uint64_t> bytes{0};
  std::vector<std::set<std::int32_t>> missing(n);  // per file: no lock needed
  auto work = [&] {
    for (;;) {
      const std::size_t i = next++;
      if (i >= n) return;
      if (!skip[i]) {
        RenderedFile r = RenderFile(api, inputs[i], options.settings);
        std::string error;
        if (!r.ok)
          errors[i] = r.error;
        else if (!WriteOutputFile(outputs[i], r.output, &error))
          errors[i] = inputs[i] + ": " + error;
        bytes += r.inputBytes;
        missing[i] = std::move(r.missingLabels);
      }
      ++done;
    }
  };

  int jobs = options.jobs > 0 ? options.jobs : CoreCount();
  if (jobs < 1) jobs = 1;
  if (static_cast<std::size_t>(jobs) > n) jobs = static_cast<int>(std::max<std::size_t>(n, 1));

  // The progress line: only once the work has taken a while, refreshed a
  // few times a second, and closed with a line end.
  bool shown = false;
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  auto progress = [&](std::size_t d, const char *end) {
    const double secs = elapsed();
    std::fprintf(options.progress, "\rvcfrender: %zu/%zu files, %.1f MiB, %.0f files/s   %s", d, n,
                 static_cast<double>(bytes.load()) / (1024.0 * 1024.0),
                 secs > 0 ? static_cast<double>(d) / secs : 0.0, end);
    std::fflush(options.progress);
  };
  auto lastShown = started;
  auto tick = [&] {
    if (options.progress == nullptr || elapsed() < 1.0) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown && now - lastShown < std::chrono::milliseconds(200)) return;
    lastShown = now;
    progress(done.load(), "");
    shown = true;
  };
  RunThreads(jobs, work, tick, [&] { return done.load() >= n; });
  report.seconds = elapsed();
  report.bytes = bytes.load();
  if (shown) progress(n, "\n");
  for (const auto &m : missing) report.missingLabels.insert(m.begin(), m.end());
  for (std::size_t i = 0; i < n; ++i) {
    if (errors[i].empty()) {
      ++report.converted;
    } else {
      ++report.failed;
      report.errors.push_back(errors[i]);
    }
  }
  return report;
}

}  // namespace vcfhost
