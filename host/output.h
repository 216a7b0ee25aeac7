// Where rendered bytes go: one buffer that is handed on in large writes to a
// stdio stream, or kept whole in a string (tests, short texts).  Numbers are
// written in place, without temporaries.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vcfhost {

class Output {
 public:
  // Into a stream (not closed here); null: nowhere.
  explicit Output(std::FILE *file);
  // Into a string that grows with the output.
  explicit Output(std::string *text);
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  void Put(std::string_view s) {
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
    while (n-- > 0) Put(c);
  }
  template <typename Int>
  void PutInt(Int v) {
    if (kCapacity - used_ < 24) Flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kCapacity, v).ptr -
                                     buffer_);
  }
  // Hands the buffer on; false once any write failed.
  bool Flush();
  bool Failed() const { return failed_; }
  // Bytes put so far.
  std::uint64_t Written() const { return handed_ + used_; }

 private:
  static constexpr std::size_t kCapacity = 256u << 10;
  void Spill(std::string_view s);
  char *buffer_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;
  std::FILE *file_ = nullptr;
  std::string *text_ = nullptr;
  bool failed_ = false;
};

}  // namespace vcfhost
