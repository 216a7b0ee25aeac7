// The parts of a page that wait for its head (the HTML head names what
// every card used): its body, which also waits for the objects read after
// the paragraphs that show them, and its contents list.  A short part is
// kept in memory; a longer one goes to a temporary file as it is handed
// on.  The places of the marks among its bytes are noted as they pass, so
// that the copy after the head hands the stretches between marks on whole
// (from file to file in the kernel, where the output allows it) and never
// scans the bytes again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/output.h"

namespace vcfhost {

// A mark of the body (ObjectMark, LateMark): a NUL, "-" for a late text,
// the number, a NUL.
struct PageMark {
  std::uint64_t at = 0;      // its first byte in the body
  std::uint64_t length = 0;  // its bytes, both NULs counted
  bool late = false;         // a late text, else an object
  int number = 0;
};

class PageBody : public OutputTarget {
 public:
  PageBody() = default;
  ~PageBody() override;
  PageBody(const PageBody &) = delete;
  PageBody &operator=(const PageBody &) = delete;

  bool Take(const char *data, std::size_t n) override;

  // What `resolve` writes in place of a mark.
  using Resolver = std::function<void(const PageMark &, Output &)>;
  // The body taken so far into `out`, each mark replaced by what `resolve`
  // writes for it (a mark left unfinished at the end shows nothing); false
  // when the body could not be kept or read back.
  bool CopyInto(Output &out, const Resolver &resolve);

  // Why the body could not be kept; empty while it could.
  const std::string &Error() const { return error_; }

  // What is kept in memory before the body goes to disk.
  static constexpr std::size_t kHeldBytes = 256u << 10;
  static constexpr std::size_t kHeldMarks = 4096;

 private:
  void Scan(const char *data, std::size_t n);
  void Note(const PageMark &mark);
  bool ToDisk();
  void Reserve(std::uint64_t upTo);
  bool NextMark(std::size_t *index, PageMark *mark);
  bool Fail(const std::string &why);

  std::string held_;  // the body while it is short
  std::vector<PageMark> heldMarks_;
  std::FILE *bytes_ = nullptr;  // on disk: the body
  std::FILE *marks_ = nullptr;  // and its marks in order, three 64-bit words each
  std::uint64_t size_ = 0;
  std::uint64_t reserved_ = 0;  // of the file, from its start
  bool reserveAhead_ = true;
  bool inMark_ = false;  // a mark is being read: open_ so far
  PageMark open_;
  std::string error_;
};

}  // namespace vcfhost
