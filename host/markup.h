// A buffer that markup is put together in before it is known where it goes
// (a row's cells wait for the cell after them, a segment that shows nothing
// is taken back).  Its appends are inline and a literal's length is known
// when the code is compiled, so the short tags and attributes of a page
// cost a few moves each rather than a call and a strlen.  It only grows:
// a writer keeps one from row to row.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace vcfhost {

class Markup {
 public:
  Markup() = default;
  Markup(Markup &&other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Markup &operator=(Markup &&other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  void Append(std::string_view s) {
    if (s.size() > capacity_ - size_) Grow(s.size());
    if (!s.empty()) std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  // A string literal (its terminating NUL left out).
  template <std::size_t N>
  void Append(const char (&literal)[N]) {
    if (N - 1 > capacity_ - size_) Grow(N - 1);
    std::memcpy(data_.get() + size_, literal, N - 1);
    size_ += N - 1;
  }
  void Append(char c) {
    if (size_ == capacity_) Grow(1);
    data_[size_++] = c;
  }
  void AppendRepeated(char c, std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
    std::memset(data_.get() + size_, c, n);
    size_ += n;
  }
  void AppendInt(int v) {
    if (kIntDigits > capacity_ - size_) Grow(kIntDigits);
    char *const at = data_.get() + size_;
    size_ += static_cast<std::size_t>(std::to_chars(at, at + kIntDigits, v).ptr - at);
  }

  std::string_view View() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return data_[size_ - 1]; }
  void clear() { size_ = 0; }
  // Takes back what was appended after the first `n` bytes.
  void Truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }

 private:
  static constexpr std::size_t kIntDigits = 11;  // "-2147483648"
  void Grow(std::size_t more) {
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
    while (capacity - size_ < more) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vcfhost
