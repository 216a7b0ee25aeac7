// Where rendered bytes go: one buffer that is handed on in large writes to a
// stdio stream, kept whole in a string (tests, short texts), or handed to a
// target of the caller's (the body of a page that waits for its head).
// Numbers are written in place, without temporaries.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vcfhost {

// A destination of an Output's bytes that is neither a stream nor a string.
class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // False when the bytes could not be kept.
  virtual bool Take(const char *data, std::size_t n) = 0;
};

class Output {
 public:
  // Into a stream (not closed here); null: nowhere.
  explicit Output(std::FILE *file);
  // Into a string that grows with the output.
  explicit Output(std::string *text);
  // Into a target of the caller's (not deleted here).
  explicit Output(OutputTarget *target);
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // The most a single Room asks for.
  static constexpr std::size_t kCapacity = 256u << 10;

  // (inline at every call: a writer puts short pieces by the million, and
  // the compiler left a call for each)
  [[gnu::always_inline]] void Put(std::string_view s) {
    if (s.size() > kCapacity - used_) {
      Spill(s);
      return;
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void Put(char c) {
    if (used_ == kCapacity) Flush();
    buffer_[used_++] = c;
  }
  void PutRepeated(char c, std::size_t n) {
    while (n > 0) {
      if (used_ == kCapacity) Flush();
      const std::size_t k = n < kCapacity - used_ ? n : kCapacity - used_;
      std::memset(buffer_ + used_, c, k);
      used_ += k;
      n -= k;
    }
  }
  template <typename Int>
  void PutInt(Int v) {
    if (kCapacity - used_ < 24) Flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kCapacity, v).ptr -
                                     buffer_);
  }
  // Room for `n` bytes (n <= kCapacity) to be written in place; Commit then
  // says how many of them were.
  char *Room(std::size_t n) {
    if (n > kCapacity - used_) Flush();
    return buffer_ + used_;
  }
  void Commit(std::size_t n) { used_ += n; }
  // Whether `n` bytes fit without a flush: a caller's path that then makes
  // no call at all.
  bool Fits(std::size_t n) const { return n <= kCapacity - used_; }
  // `n` bytes of the file `from` (open for reading) from `offset` on.  Into
  // a stream they go from file to file in the kernel where the system and
  // the stream allow it, without passing through this process.  False when
  // `from` could not be read (a failed write shows in Failed).
  bool PutFileRange(std::FILE *from, std::uint64_t offset, std::uint64_t n);
  // Hands the buffer on; false once any write failed.
  bool Flush();
  bool Failed() const { return failed_; }
  // Bytes put so far.
  std::uint64_t Written() const { return handed_ + used_; }

 private:
  void Spill(std::string_view s);
  void Hand(const char *data, std::size_t n);
  std::uint64_t MoveInKernel(std::FILE *from, std::uint64_t offset, std::uint64_t n);
  char *buffer_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;
  std::FILE *file_ = nullptr;
  std::string *text_ = nullptr;
  OutputTarget *target_ = nullptr;
  bool failed_ = false;
  // How the kernel moves file ranges into the stream, as far as known.
  enum class KernelMove { Untried, CopyFileRange, Sendfile, None };
  KernelMove move_ = KernelMove::Untried;
};

}  // namespace vcfhost
