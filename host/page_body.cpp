#include "host/page_body.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/file_offset.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace vcfhost {

PageBody::~PageBody() {
  if (bytes_ != nullptr) std::fclose(bytes_);
  if (marks_ != nullptr) std::fclose(marks_);
}

bool PageBody::Fail(const std::string &why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool PageBody::Take(const char *data, std::size_t n) {
  if (!error_.empty()) return false;
  Scan(data, n);
  size_ += n;
  if (bytes_ == nullptr) {
    if (size_ <= kHeldBytes && heldMarks_.size() <= kHeldMarks) {
      held_.append(data, n);
      return true;
    }
    if (!ToDisk()) return false;
  }
  Reserve(size_);
  if (std::fwrite(data, 1, n, bytes_) != n)
    return Fail(std::string("cannot write the page's temporary file: ") + std::strerror(errno));
  return true;
}

// The body grew past what is held: what was held goes first.
bool PageBody::ToDisk() {
  bytes_ = std::tmpfile();
  marks_ = std::tmpfile();
  if (bytes_ == nullptr || marks_ == nullptr)
    return Fail("cannot make a temporary file for the page");
  // (The stream's own buffer stays: the body comes in large pieces, which
  // go past it, but the contents list in an entry a card.)
  const std::vector<PageMark> marks = std::move(heldMarks_);
  heldMarks_ = {};
  for (const PageMark &m : marks) Note(m);
  if (!held_.empty() && std::fwrite(held_.data(), 1, held_.size(), bytes_) != held_.size())
    return Fail(std::string("cannot write the page's temporary file: ") + std::strerror(errno));
  std::string().swap(held_);
  return error_.empty();
}

// The file's blocks are reserved ahead in growing steps: that spares the
// file system finding them a page at a time as the writes come.  Where it
// cannot, the writes find them as they would have.
void PageBody::Reserve(std::uint64_t upTo) {
#if defined(__linux__)
  constexpr std::uint64_t kFirst = 1u << 20, kMost = 64u << 20;
  while (upTo > reserved_ && reserveAhead_) {
    const std::uint64_t step = std::clamp(reserved_, kFirst, kMost);
    if (::fallocate(fileno(bytes_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                    static_cast<off_t>(step)) != 0)
      reserveAhead_ = false;
    reserved_ += step;
  }
#else
  (void)upTo;
#endif
}

// Marks are rare and short, so the bytes between them are passed over with
// memchr; a mark may be cut by the end of a piece.
void PageBody::Scan(const char *data, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (!inMark_) {
      const void *nul = std::memchr(data + i, '\0', n - i);
      if (nul == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char *>(nul) - data);
      open_ = PageMark{};
      open_.at = size_ + i;
      inMark_ = true;
      ++i;
      continue;
    }
    const char ch = data[i++];
    if (ch == '-') {
      open_.late = true;
    } else if (ch != '\0') {
      // (unsigned: a stray NUL in the text must not overflow a number)
      open_.number = static_cast<int>(static_cast<unsigned>(open_.number) * 10u +
                                      static_cast<unsigned>(ch - '0'));
    } else {
      inMark_ = false;
      open_.length = size_ + i - open_.at;
      Note(open_);
    }
  }
}

void PageBody::Note(const PageMark &mark) {
  if (marks_ == nullptr) {
    heldMarks_.push_back(mark);
    return;
  }
  const std::uint64_t words[3] = {
      mark.at, mark.length,
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(mark.number)) << 1 |
          (mark.late ? 1u : 0u)};
  if (std::fwrite(words, sizeof words, 1, marks_) != 1)
    Fail(std::string("cannot write the page's temporary file: ") + std::strerror(errno));
}

// The next mark, from memory (`index`) or from disk.
bool PageBody::NextMark(std::size_t *index, PageMark *mark) {
  if (marks_ == nullptr) {
    if (*index == heldMarks_.size()) return false;
    *mark = heldMarks_[(*index)++];
    return true;
  }
  std::uint64_t words[3];
  if (std::fread(words, sizeof words, 1, marks_) != 1) return false;
  mark->at = words[0];
  mark->length = words[1];
  mark->late = (words[2] & 1) != 0;
  mark->number = static_cast<int>(static_cast<std::uint32_t>(words[2] >> 1));
  return true;
}

bool PageBody::CopyInto(Output &out, const Resolver &resolve) {
  if (!error_.empty()) return false;
  if (bytes_ != nullptr &&
      (std::fflush(bytes_) != 0 || std::fflush(marks_) != 0 || SeekFile(marks_, 0, SEEK_SET) != 0))
    return false;
  auto stretch = [&](std::uint64_t from, std::uint64_t to) {
    if (bytes_ != nullptr) return out.PutFileRange(bytes_, from, to - from);
    out.Put(std::string_view(held_).substr(static_cast<std::size_t>(from),
                                           static_cast<std::size_t>(to - from)));
    return true;
  };
  std::uint64_t at = 0;
  std::size_t index = 0;
  PageMark mark;
  while (NextMark(&index, &mark)) {
    if (!stretch(at, mark.at)) return false;
    resolve(mark, out);
    at = mark.at + mark.length;
  }
  if (marks_ != nullptr && std::ferror(marks_) != 0) return false;
  return stretch(at, inMark_ ? open_.at : size_);
}

}  // namespace vcfhost
