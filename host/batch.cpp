// Rendering one file to a format, and converting many over worker threads.
// Every worker drives its own filter block over its own I/O object; the
// filter keeps no state outside the block, so blocks run side by side.
// Inputs are opened and sized with 64-bit offsets on 32-bit systems too, so
// that a file past 2 GiB reaches the file object instead of failing to open.
#include "host/batch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "host/html_writer.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define VCF_GETPID _getpid
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define VCF_GETPID getpid
#endif

// The win32 thread model of mingw-w64 has no std::thread: there the workers
// are Windows threads.
#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS) && defined(__GLIBCXX__)
#define VCF_WINDOWS_THREADS 1
#else
#include <condition_variable>
#include <mutex>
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

// Runs `work` on `count` threads and calls `wait` every 20 ms while they
// run; returns once all have ended.  The main thread is woken by the end of
// the last worker rather than by its next tick: a batch of small files may
// take little more than one tick, and sleeping into it was a tenth of such
// a run.
template <typename Work, typename Wait>
void RunThreads(int count, Work &work, Wait wait) {
#if defined(VCF_WINDOWS_THREADS)
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    HANDLE h = CreateThread(nullptr, 0, &ThreadEntry<Work>, &work, 0, nullptr);
    if (h != nullptr) threads.push_back(h);
  }
  if (threads.empty()) work();  // no thread could be made: do it here
  for (HANDLE h : threads) {
    while (WaitForSingleObject(h, 20) == WAIT_TIMEOUT) wait();
    CloseHandle(h);
  }
#else
  std::mutex m;
  std::condition_variable ended;
  int running = count;
  auto worker = [&] {
    work();
    std::lock_guard<std::mutex> lock(m);
    if (--running == 0) ended.notify_one();
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error &) {
      // The system gives no more threads: those that run do all the work.
      std::lock_guard<std::mutex> lock(m);
      running -= count - i;
      break;
    }
  }
  if (threads.empty()) {
    running = 1;
    worker();  // no thread could be made: do it here
  }
  {
    std::unique_lock<std::mutex> lock(m);
    while (!ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) {
      lock.unlock();
      wait();
      lock.lock();
    }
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

std::string FormatDrive(const DriveResult &drive, const RenderSettings &settings,
                        std::set<std::int32_t> *missing) {
  RenderRequest request;
  request.format = settings.format;
  request.labels = settings.labels;
  request.lang = settings.lang;
  request.width = settings.width;
  request.readObjects = !drive.objects.empty();
  request.declared = settings.declared;
  std::string text;
  {
    Output out(&text);
    const RenderReport r = RenderRecorded(drive, request, &out);
    if (missing != nullptr) missing->insert(r.missingLabels.begin(), r.missingLabels.end());
  }
  return text;
}

namespace {

// Inputs up to this size are read whole into memory (every worker holds
// one).
constexpr std::uint64_t kWholeReadLimit = 1u << 20;

// The I/O object for an input, and its size.  A small regular file is read
// with one read and handed to the filter from memory: a file object costs a
// seek and a buffered read per filter read, and its stdio stream takes the
// process-wide lock of the stream list to open and to close, which workers
// converting small files side by side wait on.  Anything else (a large
// file, a directory, a device) goes through the file object, which refuses
// what cannot be read with the usual messages.
IoObject *OpenInput(const std::string &path, std::uint64_t *size, std::string *error) {
#if !defined(_WIN32)
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kWholeReadLimit) {
    // One byte more than the size asks, so that the first read already
    // comes back short, which on a regular file is its end; a file that
    // grew since is read on.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
      }
      got += static_cast<std::size_t>(n);
      if (got < bytes.size()) break;
      bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    bytes.resize(got);
    *size = got;
    IoObject *io = OpenMemoryIo(std::move(bytes));
    if (io == nullptr) *error = "out of memory";
    return io;
  }
  ::close(fd);
#endif
  IoObject *io = OpenFileIo(path, error);
  if (io == nullptr) return nullptr;
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  *size = ec ? 0 : static_cast<std::uint64_t>(bytes);
  return io;
}

}  // namespace

RenderedFile RenderFile(const FilterApi &api, const std::string &path,
                        const RenderSettings &settings, Output *out) {
  RenderedFile r;
  std::string error;
  IoObject *io = OpenInput(path, &r.inputBytes, &error);
  if (io == nullptr) {
    r.error = error;
    return r;
  }
  RenderRequest request;
  request.format = settings.format;
  request.labels = settings.labels;
  request.lang = settings.lang;
  request.width = settings.width;
  const RenderReport report = Render(api, io, request, out);
  CloseHostIo(io);
  r.missingLabels = report.missingLabels;
  if (!report.ok) {
    r.error = path + ": " + report.error;
    return r;
  }
  r.ok = true;
  return r;
}

RenderedFile RenderFile(const FilterApi &api, const std::string &path,
                        const RenderSettings &settings) {
  std::string text;
  RenderedFile r;
  {
    Output out(&text);
    r = RenderFile(api, path, settings, &out);
  }
  r.output = std::move(text);
  return r;
}

namespace {

// Writes the bytes to a stream opened for writing and closes it; false with
// the error number in *saved when either fails (closing flushes the
// stream's buffer, so a failed flush shows there).
bool WriteAndClose(std::FILE *f, const std::string &bytes, int *saved) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  *saved = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    *saved = errno;
  }
  return ok;
}

}  // namespace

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
  int saved = 0;
  bool ok = WriteAndClose(f, bytes, &saved);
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

// Renders one input of a batch into its output, written in place (a
// temporary name and a rename would double the work on the one output
// directory that every worker shares) and removed again when the render or
// the write fails.
RenderedFile ConvertFile(const FilterApi &api, const std::string &input, const std::string &output,
                         const RenderSettings &settings) {
  std::FILE *f = std::fopen(output.c_str(), "wb");
  if (f == nullptr) {
    RenderedFile r;
    r.error = input + ": cannot write " + output + ": " + std::strerror(errno);
    return r;
  }
  RenderedFile r;
  {
    Output out(f);
    r = RenderFile(api, input, settings, &out);
    if (!out.Flush() && r.ok) {
      r.ok = false;
      r.error = input + ": cannot write " + output + ": " + std::strerror(errno);
    }
  }
  if (std::fclose(f) != 0 && r.ok) {
    r.ok = false;
    r.error = input + ": cannot write " + output + ": " + std::strerror(errno);
  }
  if (!r.ok) {
    std::error_code ec;
    fs::remove(output, ec);
  }
  return r;
}

}  // namespace

std::string OutputPathFor(const std::string &outDir, const std::string &input,
                          const FormatInfo *format) {
  const char *extension = (format != nullptr ? format : FindFormat("text"))->extension;
#if !defined(_WIN32)
  // A batch finds the output of every input before any worker starts, so
  // this is serial work: the usual name is made with plain string work, at
  // a fraction of the cost of parsing path objects, by the rules of those
  // objects (the extension starts at the last dot of the name, but a dot
  // that begins the name starts none).  Names that end in a separator or
  // consist of dots, and directories ending in one, take the path objects.
  const std::size_t slash = input.rfind('/');
  const std::string_view base = slash == std::string::npos
                                    ? std::string_view(input)
                                    : std::string_view(input).substr(slash + 1);
  if (!base.empty() && base != "." && base != ".." && !outDir.empty() && outDir.back() != '/') {
    std::size_t dot = base.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) dot = base.size();
    std::string out;
    out.reserve(outDir.size() + 1 + dot + std::strlen(extension));
    out.append(outDir).append(1, '/').append(base.substr(0, dot)).append(extension);
    return out;
  }
#endif
  fs::path name = fs::path(input).filename();
  name.replace_extension(extension);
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
  std::unordered_map<std::string_view, std::size_t> firstWithName;
  firstWithName.reserve(n);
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
        RenderedFile r = ConvertFile(api, inputs[i], outputs[i], options.settings);
        if (!r.ok) errors[i] = r.error;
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
  RunThreads(jobs, work, tick);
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
