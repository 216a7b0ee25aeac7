// A buffer that markup is put together in before it is known where it goes
// (a row's cells wait for the cell after them, a segment that shows nothing
// is taken back).  Its appends are inline and a literal's length is known
// when the code is compiled, so the short tags and attributes of a page
// cost a few moves each rather than a call and a strlen.  It only grows:
// a writer keeps one from row to row.
//
// A long run of blanks (the document hands those on as views of a text of
// blanks, however long the line) is held as one blank and a count: a row
// of a value segment many megabytes wide costs only its markup, and the
// blanks go into the page a buffer at a time (WriteTo).
#pragma once

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vcfhost {

class Markup {
 public:
  Markup() = default;
  Markup(Markup &&other) noexcept { *this = std::move(other); }
  Markup &operator=(Markup &&other) noexcept {
    data_ = std::move(other.data_);
    end_ = std::exchange(other.end_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    held_ = std::move(other.held_);
    heldCount_ = std::exchange(other.heldCount_, 0);
    return *this;
  }

  // (inline at every call: with the copy below in it the compiler would
  // make it a call, which costs more than the copy saves)
  [[gnu::always_inline]] void Append(std::string_view s) {
    if (s.size() > Room()) Grow(s.size());
    char *const at = end_;
    end_ = at + s.size();
    Copy(at, s.data(), s.size());
  }
  // A string literal (its terminating NUL left out).
  template <std::size_t N>
  void Append(const char (&literal)[N]) {
    if (N - 1 > Room()) Grow(N - 1);
    char *const at = end_;
    end_ = at + (N - 1);
    std::memcpy(at, literal, N - 1);
  }
  void Append(char c) {
    if (end_ == limit_) Grow(1);
    *end_++ = c;
  }
  void AppendRepeated(char c, std::size_t n) {
    if (n == 0) return;
    if (n > Room()) Grow(n);
    char *const at = end_;
    end_ = at + n;
    std::memset(at, c, n);
  }
  // Blanks at the end; a run of kHeldBlanks or more is held as a count.
  void AppendBlanks(std::size_t n) {
    if (n < kHeldBlanks) return AppendRepeated(' ', n);
    if (heldCount_ > 0 && held_[heldCount_ - 1].at + 1 == size()) {
      held_[heldCount_ - 1].more += n;  // (it goes on from the last run held)
      return;
    }
    Append(' ');
    Hold({size() - 1, n - 1});
  }
  // What another Markup holds, its held blanks as they are.
  void Append(const Markup &other) {
    const std::size_t at = size();
    Append(other.View());
    for (std::size_t i = 0; i < other.heldCount_; ++i)
      Hold({at + other.held_[i].at, other.held_[i].more});
  }
  void AppendInt(int v) {
    if (kIntDigits > Room()) Grow(kIntDigits);
    end_ = std::to_chars(end_, end_ + kIntDigits, v).ptr;
  }

  // Room for `n` bytes at the end, written in place and then taken with
  // Commit (the end of what was written).
  char *Reserve(std::size_t n) {
    if (n > Room()) Grow(n);
    return end_;
  }
  void Commit(char *end) { end_ = end; }

  // The bytes, each run of held blanks as one blank of it: the whole of
  // it only when nothing is held (HoldsBlanks), else WriteTo.
  std::string_view View() const { return {data_.get(), size()}; }
  bool HoldsBlanks() const { return heldCount_ > 0; }
  // Everything into `out` (its Put and PutRepeated), held blanks and all.
  template <typename Out>
  void WriteTo(Out &out) const {
    if (heldCount_ == 0) return out.Put(View());
    WriteHeld(out);
  }

 private:
  template <typename Out>
  [[gnu::noinline]] void WriteHeld(Out &out) const {
    const char *from = data_.get();
    for (std::size_t i = 0; i < heldCount_; ++i) {
      const char *const to = data_.get() + held_[i].at + 1;
      out.Put(std::string_view(from, static_cast<std::size_t>(to - from)));
      out.PutRepeated(' ', held_[i].more);
      from = to;
    }
    out.Put(std::string_view(from, static_cast<std::size_t>(end_ - from)));
  }

 public:
  std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
  bool empty() const { return end_ == data_.get(); }
  char back() const { return end_[-1]; }
  void clear() {
    end_ = data_.get();
    heldCount_ = 0;
  }
  // Takes back what was appended after the first `n` bytes.
  void Truncate(std::size_t n) {
    if (n >= size()) return;
    end_ = data_.get() + n;
    while (heldCount_ > 0 && held_[heldCount_ - 1].at >= n) --heldCount_;
  }

  // The largest any Markup has grown to, in bytes (what tests of a
  // writer's memory look at).
  static std::size_t Largest() { return largest_.load(std::memory_order_relaxed); }
  static void ResetLargest() { largest_.store(0, std::memory_order_relaxed); }
  static constexpr std::size_t kHeldBlanks = 4096;

 private:
  static constexpr std::size_t kIntDigits = 11;  // "-2147483648"
  // Most pieces of markup are a few dozen bytes: those are copied as two
  // moves of a fixed size that overlap, in place of a call.
  static void Copy(char *to, const char *from, std::size_t n) {
    const auto both = [&](auto k) {
      std::memcpy(to, from, k);
      std::memcpy(to + n - k, from + n - k, k);
    };
    if (n > 32)
      std::memcpy(to, from, n);
    else if (n >= 16)
      both(std::integral_constant<std::size_t, 16>{});
    else if (n >= 8)
      both(std::integral_constant<std::size_t, 8>{});
    else if (n >= 4)
      both(std::integral_constant<std::size_t, 4>{});
    else if (n > 0)
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
  std::size_t Room() const { return static_cast<std::size_t>(limit_ - end_); }
  void Grow(std::size_t more) {
    const std::size_t size = this->size(),
                      capacity = static_cast<std::size_t>(limit_ - data_.get());
    std::size_t grown = capacity < 256 ? 256 : capacity * 2;
    while (grown - size < more) grown *= 2;
    std::unique_ptr<char[]> data(new char[grown]);
    if (size > 0) std::memcpy(data.get(), data_.get(), size);
    data_ = std::move(data);
    end_ = data_.get() + size;
    limit_ = data_.get() + grown;
    if (grown > Largest()) largest_.store(grown, std::memory_order_relaxed);
  }
  // A blank of the bytes at `at` stands for itself and `more` after it.
  struct Held {
    std::size_t at, more;
  };
  void Hold(Held h) {
    if (heldCount_ == held_.size())
      held_.push_back(h);
    else
      held_[heldCount_] = h;
    ++heldCount_;
  }
  // (the first heldCount_ of them: a row taken back keeps their room)
  std::vector<Held> held_;
  std::size_t heldCount_ = 0;
  static inline std::atomic<std::size_t> largest_{0};
  std::unique_ptr<char[]> data_;
  char *end_ = nullptr;
  char *limit_ = nullptr;
};

}  // namespace vcfhost
