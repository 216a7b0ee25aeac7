// The writers of the documents the builder makes, and what they share: where
// an object stands until the host has read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/document.h"
#include "host/output.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcfhost {

// The decoded bytes of an object, read once from the start.
class ObjectBytes {
 public:
  virtual ~ObjectBytes() = default;
  // Up to `n` bytes into `buffer`; 0 at the end.
  virtual std::size_t Read(unsigned char *buffer, std::size_t n) = 0;
};

// A writer of a page (text or HTML).  Objects that the render reads are
// written where they stand only once they have been read: the writer puts a
// mark there (ObjectMark), and the page is copied through
// ResolveObjectMarks, which calls WriteObject for each mark.
class PageWriter : public DocumentWriter {
 public:
  // The page's end (after every card), and its beginning, which may depend
  // on every card (the HTML title and style sheet) and so is asked for last.
  virtual void End(Output &) {}
  virtual void Head(Output &) {}
  virtual bool HasHead() const { return false; }
  virtual void WriteObject(const ObjectInfo &info, ObjectBytes *bytes, Output &out) = 0;
  // A text that was not known yet where it stands (LateMark).
  virtual void WriteLate(int, Output &) {}
};

// Eight bytes of printable ASCII: a byte's high bit is set in `w`, in
// `below` when it is under 0x20 and in `above` when it is 0x7F or more (a
// borrow or carry across bytes only ever follows a byte that is marked
// itself, so the word's answer is exact).
inline bool IsPlainAsciiBytes(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = kOnes * 0x80;
  const std::uint64_t below = (w - kOnes * 0x20) & ~w;
  const std::uint64_t above = w + kOnes;
  return ((w | below | above) & kHigh) == 0;
}
inline bool IsPlainAsciiWord(const char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return IsPlainAsciiBytes(w);
}

// Printable ASCII: bytes every character set shows as they are.  Checked,
// and with kCopy copied to `to` as they are checked (false, and what was
// copied no use, at the first byte that is not): a text of sixteen bytes or
// more sixteen a step where the processor can, then its last sixteen,
// overlapping the ones before; else one of eight bytes or more two words a
// step, then its last bytes as a word or two, the last overlapping the one
// before; one of four to seven bytes as one word of its first and last four
// (most words of a card are that short).
template <bool kCopy>
[[gnu::always_inline]] inline bool CopyPlainAscii(std::string_view s, char *to) {
  const std::size_t n = s.size();
  const char *from = s.data();
  const auto put = [&](std::size_t at, const auto &bytes) {
    if constexpr (kCopy) std::memcpy(to + at, &bytes, sizeof bytes);
  };
#if defined(__SSE2__)
  if (n >= 16) {
    // As signed bytes, those from 0x80 on are below zero.
    const auto plain = [from](std::size_t at, __m128i *v) {
      *v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
      const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(*v, _mm_set1_epi8(0x1F)),
                                       _mm_cmplt_epi8(*v, _mm_set1_epi8(0x7F)));
      return _mm_movemask_epi8(in) == 0xFFFF;
    };
    __m128i v;
    for (std::size_t i = 0; n - i > 16; i += 16) {
      if (!plain(i, &v)) return false;
      put(i, v);
    }
    if (!plain(n - 16, &v)) return false;
    put(n - 16, v);
    return true;
  }
#endif
  if (n >= 8) {
    std::size_t i = 0;
    std::uint64_t a, b;
    for (; n - i >= 16; i += 16) {
      std::memcpy(&a, from + i, 8);
      std::memcpy(&b, from + i + 8, 8);
      if (!IsPlainAsciiBytes(a) || !IsPlainAsciiBytes(b)) return false;
      put(i, a);
      put(i + 8, b);
    }
    if (n - i > 8) {
      std::memcpy(&a, from + i, 8);
      if (!IsPlainAsciiBytes(a)) return false;
      put(i, a);
    }
    if (i < n) {
      std::memcpy(&b, from + n - 8, 8);
      if (!IsPlainAsciiBytes(b)) return false;
      put(n - 8, b);
    }
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + n - 4, 4);
    if (!IsPlainAsciiBytes(first | std::uint64_t{last} << 32)) return false;
    put(0, first);
    put(n - 4, last);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (from[i] < 0x20 || from[i] > 0x7E) return false;
      put(i, from[i]);
    }
  }
  return true;
}
inline bool IsPlainAscii(std::string_view s) { return CopyPlainAscii<false>(s, nullptr); }

// A two-byte UTF-8 letter from U+00A0 on (no C1 control): every reading of
// valid UTF-8 shows it as it is.
constexpr bool IsPlainTwoByte(unsigned char c, unsigned char d) {
  return c >= 0xC2 && c <= 0xDF && (d & 0xC0) == 0x80 && (c != 0xC2 || d >= 0xA0);
}

// UTF-8 that every reading of valid UTF-8 shows as it is: printable ASCII
// and plain two-byte letters (nothing that needs checking further).
inline bool IsPlainUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.size() - i >= 8 && IsPlainAsciiWord(s.data() + i)) {
      i += 7;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    if (i + 1 == s.size() || !IsPlainTwoByte(c, static_cast<unsigned char>(s[++i]))) return false;
  }
  return true;
}

// Bytes, not all printable ASCII, that every reading DecodeValue makes of
// them leaves as they are: plain two-byte UTF-8 where no CHARSET of a 2.1
// property asks for a single-byte table first.
inline bool ReadByTable(const ValueContext &c) {
  return !c.modern &&
         (c.own == Charset::Windows1252 || c.own == Charset::Latin1 || c.own == Charset::Latin9);
}
inline bool UnicodeShownAsItIs(std::string_view s, const ValueContext &c) {
  return !ReadByTable(c) && IsPlainUtf8(s);
}
inline bool ShownAsTheyAre(std::string_view s, const ValueContext &c) {
  return IsPlainAscii(s) || UnicodeShownAsItIs(s, c);
}

// The context of a value's label line and of the summary: the card's, with
// no CHARSET of its own.
inline ValueContext CardOf(const ValueContext &c) {
  ValueContext card = c;
  card.own = Charset::Auto;
  return card;
}

// A line that shows a value, or no label (an empty line of a longer value):
// the line of an empty part of a name or an address shows only its label
// and is left out.
enum class RunShows { Value, Label, Nothing };
inline RunShows ShownBy(const Run &r) {
  switch (r.kind) {
    case RunKind::Text:
      // (most texts begin with what they show)
      if (!r.text.empty() &&
          (r.text[0] != ' ' || r.text.find_first_not_of(' ') != std::string::npos))
        return RunShows::Value;
      return RunShows::Nothing;
    case RunKind::Types:
    case RunKind::Object:
      return RunShows::Value;
    case RunKind::Label:
      return RunShows::Label;
    default:
      return RunShows::Nothing;
  }
}
inline bool ShowsValue(const Line &line) {
  bool labels = false;
  for (const Run &r : line) {
    const RunShows shows = ShownBy(r);
    if (shows == RunShows::Value) return true;
    labels |= shows == RunShows::Label;
  }
  return !labels;
}

// The same of a line that may be left open with blanks after it
// (`blanksAfter`): the builder hands such blanks on only before something
// that shows, or in a line that shows whatever follows them.
inline bool ShowsValue(const Line &line, bool blanksAfter) {
  return blanksAfter || ShowsValue(line);
}

// The identifier of the first label of a line (of a whole paragraph's
// runs: the property's own label); 0 when there is none.
inline std::int32_t LineLabel(const Line &line) {
  for (const Run &r : line)
    if (r.kind == RunKind::Label) return r.label;
  return 0;
}

// The mark of object `number`: bytes no decoded text holds (a control
// character never reaches a page undecoded).
std::string ObjectMark(int number);
// The mark of late text `number`, resolved the same way.
std::string LateMark(int number);

struct TextOptions {
  bool objectsRead = false;  // objects are read: their place is marked
  int width = 80;            // lines wrap at this many columns (0: never)
};
struct HtmlOptions {
  std::string lang = "en";  // the page's language: that of the label texts
};

// Construct a writer over `out` (the body of the page).
PageWriter *NewTextWriter(Output *out, const TextOptions &options);
// The largest buffer a text writer of this thread took for a line since the
// last call: what it gathers of a line before it is written (a check for
// tests).
std::size_t TakeLargestTextLine();
PageWriter *NewHtmlWriter(Output *out, const HtmlOptions &options);

}  // namespace vcfhost
