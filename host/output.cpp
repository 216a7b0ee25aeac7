#include "host/output.h"

#include <algorithm>
#include <cerrno>

#include "host/file_offset.h"

#if defined(__linux__)
#include <sys/sendfile.h>
#include <sys/stat.h>
#endif
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vcfhost {
namespace {

// Shorter ranges are cheaper through the buffer than a flush and a system
// call of their own.
constexpr std::uint64_t kKernelMoveMin = 16u << 10;
// The most one system call is asked to move.
constexpr std::uint64_t kKernelMoveMax = 1u << 30;

// Up to `n` bytes of `from` at `offset`, whatever was read or written
// through the stream before (flushed); 0 at its end or on an error.
std::size_t ReadAt(std::FILE *from, std::uint64_t offset, char *into, std::size_t n) {
#if defined(_WIN32)
  if (SeekFile(from, static_cast<std::int64_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(into, 1, n, from);
#else
  for (;;) {
    const ssize_t got = ::pread(fileno(from), into, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
#endif
}

}  // namespace

Output::Output(std::FILE *file) : buffer_(new char[kCapacity]), file_(file) {}
Output::Output(std::string *text) : buffer_(new char[kCapacity]), text_(text) {}
Output::Output(OutputTarget *target) : buffer_(new char[kCapacity]), target_(target) {}
Output::~Output() {
  Flush();
  delete[] buffer_;
}

void Output::Hand(const char *data, std::size_t n) {
  if (n > 0 && !failed_) {
    if (text_ != nullptr)
      text_->append(data, n);
    else if (target_ != nullptr)
      failed_ = !target_->Take(data, n);
    else if (file_ != nullptr && std::fwrite(data, 1, n, file_) != n)
      failed_ = true;
  }
  handed_ += n;
}

bool Output::Flush() {
  Hand(buffer_, used_);
  used_ = 0;
  // The stream's own buffer would only hide a failed write until later.
  if (file_ != nullptr && !failed_ && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

// Large pieces go past the buffer once it is empty.
void Output::Spill(std::string_view s) {
  Flush();
  if (s.size() <= kCapacity) {
    std::memcpy(buffer_, s.data(), s.size());
    used_ = s.size();
    return;
  }
  Hand(s.data(), s.size());
}

bool Output::PutFileRange(std::FILE *from, std::uint64_t offset, std::uint64_t n) {
  if (failed_ || (file_ == nullptr && text_ == nullptr && target_ == nullptr)) {
    handed_ += n;  // nowhere, or nothing more is written: nothing to read
    return true;
  }
  if (file_ != nullptr && n >= kKernelMoveMin && move_ != KernelMove::None && Flush()) {
    const std::uint64_t moved = MoveInKernel(from, offset, n);
    handed_ += moved;
    offset += moved;
    n -= moved;
  }
  while (n > 0) {
    if (used_ == kCapacity) Flush();
    const std::size_t room = kCapacity - used_;
    const std::size_t got =
        ReadAt(from, offset, buffer_ + used_, n < room ? static_cast<std::size_t>(n) : room);
    if (got == 0) return false;
    used_ += got;
    offset += got;
    n -= got;
  }
  return true;
}

// The bytes moved from `from` into the stream (flushed) by the kernel:
// copy_file_range into a regular file, sendfile into anything else (a pipe,
// a terminal, /dev/null).  What a kernel or a stream refuses (an older
// kernel, a file opened to append) goes through the buffer, from then on.
std::uint64_t Output::MoveInKernel(std::FILE *from, std::uint64_t offset, std::uint64_t n) {
#if defined(__linux__)
  const int in = fileno(from), out = fileno(file_);
  if (move_ == KernelMove::Untried) {
    struct stat st;
    move_ = ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) ? KernelMove::CopyFileRange
                                                          : KernelMove::Sendfile;
  }
  std::uint64_t moved = 0;
  while (moved < n && move_ != KernelMove::None) {
    const std::size_t want = static_cast<std::size_t>(std::min(n - moved, kKernelMoveMax));
    ssize_t got;
    if (move_ == KernelMove::CopyFileRange) {
      loff_t at = static_cast<loff_t>(offset + moved);
      got = ::copy_file_range(in, &at, out, nullptr, want, 0);
    } else {
      off_t at = static_cast<off_t>(offset + moved);
      got = ::sendfile(out, in, &at, want);
    }
    if (got > 0) {
      moved += static_cast<std::uint64_t>(got);
      continue;
    }
    if (got == 0) break;  // the end of `from`: the buffer says so
    if (errno == EINTR) continue;
    move_ = move_ == KernelMove::CopyFileRange ? KernelMove::Sendfile : KernelMove::None;
  }
  return moved;
#else
  (void)from;
  (void)offset;
  (void)n;
  move_ = KernelMove::None;
  return 0;
#endif
}

}  // namespace vcfhost
