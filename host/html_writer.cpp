// The HTML writer.  Per card a <section>: the summary block as headings sized
// by the style sheet's character heights, then every property as rows of a
// grid whose columns are the tab stops of the paragraph's style.  Character
// styles become CSS classes (bold, italic, underline, size), embedded images
// data URIs, other objects download links.  Every text from the card file is
// decoded (charset.h) and escaped.  The page's only style sheet is allowed by
// its hash; nothing else may load or run.
#include "host/html_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "host/charset.h"
#include "host/dates.h"
#include "host/find_mark.h"
#include "host/html_page.h"
#include "host/links.h"
#include "host/page_body.h"
#include "host/writers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcfhost {

namespace {

// The bytes markup gives a meaning to, and the entity of each (the same
// place in kEntities, after the empty entity of the bytes that stand for
// themselves).
constexpr std::array<char, 5> kEscapeMarks{'&', '<', '>', '"', '\''};
constexpr std::string_view kEntities[] = {"", "&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
static_assert(std::size(kEntities) == kEscapeMarks.size() + 1);
// A byte's index in kEntities.
constexpr std::array<unsigned char, 256> kEntityOf = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t i = 0; i < kEscapeMarks.size(); ++i)
    t[static_cast<unsigned char>(kEscapeMarks[i])] = static_cast<unsigned char>(i + 1);
  return t;
}();

// Hands `text` to `append` in spans: each run of bytes that stand for
// themselves at once, then the entity of the byte that ends it.
template <typename Append>
void Escape(std::string_view text, Append append) {
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p < end) {
    const char *run = p;
    p = FindMark<kEscapeMarks>(p, end);
    if (p > run) append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const std::string_view entity = kEntities[kEntityOf[static_cast<unsigned char>(*p++)]];
    append(entity.data(), entity.size());
  }
}

// The bytes a text shown as it is needs a look at: the escaped ones, and
// any that is no printable ASCII (a control, or a byte of a multibyte
// character).  The others are copied as they are.
constexpr std::array<bool, 256> kLookAt = [] {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < t.size(); ++c) t[c] = c < 0x20 || c >= 0x7F || kEntityOf[c] != 0;
  return t;
}();

#if defined(__SSE2__)
// The bytes among sixteen that kLookAt marks, a bit each: below 0x20 or
// from 0x80 on is one signed comparison, and the escaped bytes pair up as
// bytes that differ in one bit ("&" and "'", "<" and ">"), each pair one
// comparison with that bit set.
unsigned LookBits(__m128i v) {
  static_assert(kEscapeMarks[0] == '&' && kEscapeMarks[1] == '<' && kEscapeMarks[2] == '>' &&
                kEscapeMarks[3] == '"' && kEscapeMarks[4] == '\'' && ('&' | 1) == '\'' &&
                ('<' | 2) == '>');
  const __m128i controls = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  const __m128i amp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''));
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(controls, del), _mm_or_si128(_mm_or_si128(amp, angle), quote))));
}

// The first marked byte of a text of `half` to 2 * `half` bytes (half 4 or
// 8), looked at as its first and its last `half` bytes, all of which are
// copied to `w` (those from the marked byte on are written over later).
template <int kHalf>
const char *CopyShort(const char *p, const char *end, char *&w) {
  const auto n = end - p;
  const __m128i v = LoadHalves<kHalf>(p, end);
  std::memcpy(w, p, kHalf);
  std::memcpy(w + n - kHalf, end - kHalf, kHalf);
  const unsigned mask = LookBits(v) & ((1u << (2 * kHalf)) - 1);
  const auto at = mask == 0                           ? n
                  : (mask & ((1u << kHalf) - 1)) != 0 ? std::countr_zero(mask)
                                                      : n - 2 * kHalf + std::countr_zero(mask);
  w += at;
  return p + at;
}
#endif

// Copies the bytes of [p, end) up to the first that kLookAt marks to `w`
// (which has room for sixteen bytes more than the text) and returns where
// it stopped.  Sixteen bytes are stored at once, the marked byte and those
// after it written over later.
const char *CopyUnmarked(const char *p, const char *end, char *&w) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16, w += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w), v);
    if (const unsigned mask = LookBits(v); mask != 0) {
      const int at = std::countr_zero(mask);
      w += at;
      return p + at;
    }
  }
  if (end - p >= 8) return CopyShort<8>(p, end, w);
  if (end - p >= 4) return CopyShort<4>(p, end, w);
#endif
  while (p < end && !kLookAt[static_cast<unsigned char>(*p)]) *w++ = *p++;
  return p;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The two characters of every twelve bits: a group of three bytes is two
// lookups.
constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (std::size_t i = 0; i < t.size(); ++i)
    t[i] = {kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63]};
  return t;
}();

}  // namespace

void AppendEscaped(std::string *out, std::string_view text) {
  Escape(text, [out](const char *s, std::size_t n) { out->append(s, n); });
}

void AppendEscaped(Markup *out, std::string_view text) {
  Escape(text, [out](const char *s, std::size_t n) { out->Append(std::string_view(s, n)); });
}

void PutEscaped(Output &out, std::string_view text) {
  Escape(text, [&out](const char *s, std::size_t n) { out.Put(std::string_view(s, n)); });
}

namespace {

// The bytes of [p, stop) escaped into `w`, which has room for six bytes a
// byte and sixteen more; the end of what was written, or null when a byte
// is not shown as it is.  A character's second byte may lie past `stop`,
// before `end`: then it is taken too, and `*p` says where the text goes on.
char *PutShownEscaped(const char *&p, const char *stop, const char *end, char *w, bool twoByte) {
  while (p < stop) {
    p = CopyUnmarked(p, stop, w);
    if (p == stop) break;
    const auto c = static_cast<unsigned char>(*p);
    if (const std::string_view entity = kEntities[kEntityOf[c]]; !entity.empty()) {
      std::memcpy(w, entity.data(), entity.size());
      w += entity.size();
      ++p;
      continue;
    }
    if (twoByte && end - p >= 2 && IsPlainTwoByte(c, static_cast<unsigned char>(p[1]))) {
      w[0] = p[0];
      w[1] = p[1];
      w += 2;
      p += 2;
      continue;
    }
    return nullptr;
  }
  return w;
}

}  // namespace

bool AppendShownEscaped(Markup *out, std::string_view bytes, bool twoByte) {
  // The text goes in stretches, so that the room kept for its escapes (at
  // most six bytes a byte) stays small.
  constexpr std::size_t kStretch = 4096;
  const std::size_t mark = out->size();
  const char *p = bytes.data();
  const char *const end = p + bytes.size();
  while (p < end) {
    const char *const stop = static_cast<std::size_t>(end - p) > kStretch ? p + kStretch : end;
    char *const w = PutShownEscaped(
        p, stop, end, out->Reserve(6 * static_cast<std::size_t>(stop - p) + 16), twoByte);
    if (w == nullptr) {
      out->Truncate(mark);
      return false;
    }
    out->Commit(w);
  }
  return true;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(&out, text);
  return out;
}

char *EncodeBase64(const unsigned char *bytes, std::size_t n, char *out) {
  // Six bytes a step, read as one word (two bytes more are read, not
  // used): four lookups of twelve bits.
  for (; n >= 8; n -= 6, bytes += 6, out += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(out, kBase64Pairs[v >> 52].data(), 2);
    std::memcpy(out + 2, kBase64Pairs[(v >> 40) & 4095].data(), 2);
    std::memcpy(out + 4, kBase64Pairs[(v >> 28) & 4095].data(), 2);
    std::memcpy(out + 6, kBase64Pairs[(v >> 16) & 4095].data(), 2);
  }
  for (; n >= 3; n -= 3, bytes += 3, out += 4) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[0]) << 16 |
                            static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
    std::memcpy(out, kBase64Pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kBase64Pairs[v & 4095].data(), 2);
  }
  if (n == 0) return out;
  std::uint32_t v = static_cast<std::uint32_t>(bytes[0]) << 16;
  if (n == 2) v |= static_cast<std::uint32_t>(bytes[1]) << 8;
  out[0] = kBase64Alphabet[v >> 18];
  out[1] = kBase64Alphabet[(v >> 12) & 63];
  out[2] = n == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
  return out + 4;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  EncodeBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out.data());
  return out;
}

void PutBase64(ObjectBytes *bytes, Output &out) {
  // Whole groups of three go out as they come; a group cut by the end of a
  // read waits for the next one.
  constexpr std::size_t kChunk = 3 * 16384;
  unsigned char chunk[kChunk];
  std::size_t have = 0;
  for (;;) {
    const std::size_t n = bytes->Read(chunk + have, kChunk - have);
    have += n;
    const std::size_t whole = n == 0 ? have : have / 3 * 3;
    if (whole > 0) {
      char *room = out.Room((whole + 2) / 3 * 4);
      out.Commit(static_cast<std::size_t>(EncodeBase64(chunk, whole, room) - room));
      std::memmove(chunk, chunk + whole, have - whole);
      have -= whole;
    }
    if (n == 0) return;
  }
}

std::string Sha256(std::string_view bytes) {
  static const std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg(bytes);
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  msg += '\x80';
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (i * 8)) & 0xFF);
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < msg.size(); off += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 3]));
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + maj;
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
  std::string out;
  for (std::uint32_t v : h)
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (i * 8)) & 0xFF);
  return out;
}

bool ImageDimensions(std::string_view b, int *width, int *height) {
  auto u8 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
  };
  auto be16 = [&](std::size_t i) { return u8(i) << 8 | u8(i + 1); };
  auto be32 = [&](std::size_t i) { return be16(i) << 16 | be16(i + 2); };
  auto le16 = [&](std::size_t i) { return u8(i) | u8(i + 1) << 8; };
  auto le32 = [&](std::size_t i) { return le16(i) | le16(i + 2) << 16; };
  auto accept = [&](std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0 || w > 65535 || h > 65535) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
  };
  const ObjectType type = DetectObjectType(b);
  const std::string_view ext = type.extension;
  if (ext == "png")
    return b.size() >= 24 && b.substr(12, 4) == "IHDR" && accept(be32(16), be32(20));
  if (ext == "gif") return b.size() >= 10 && accept(le16(6), le16(8));
  if (ext == "bmp") {
    if (b.size() < 26) return false;
    const auto h = static_cast<std::int32_t>(le32(22));
    const std::int64_t ah = h < 0 ? -static_cast<std::int64_t>(h) : h;
    return ah <= 65535 && accept(le32(18), static_cast<std::uint32_t>(ah));
  }
  if (ext == "jpg") {
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
      if (u8(i) != 0xFF) return false;
      const std::uint32_t marker = u8(i + 1);
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      const std::uint32_t len = be16(i + 2);
      const bool frame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) return i + 9 <= b.size() && accept(be16(i + 7), be16(i + 5));
      if (len < 2) return false;
      i += 2 + len;
    }
  }
  return false;
}

namespace {

constexpr int kTwipsPerPixel = 15;  // 1440 twips an inch, 96 CSS pixels an inch

struct TabColumn {
  int px = 0;
  bool right = false;
};

// The segments of a line, the runs between its tabs, in order: each Next()
// gives one's runs [from, to) and the tabs before it; the last ends at the
// line's end (an empty line is one empty segment).
class Segments {
 public:
  Segments(const Line &line, int tabs) : line_(line), tabs_(tabs) {}
  bool Next() {
    if (at_ > line_.size()) return false;
    from = at_;
    to = from;
    while (to < line_.size() && line_[to].kind != RunKind::Tab) ++to;
    tabsBefore = tabs_;
    if (to < line_.size()) ++tabs_;
    at_ = to + 1;
    return true;
  }
  std::size_t from = 0, to = 0;
  int tabsBefore = 0;

 private:
  const Line &line_;
  int tabs_;
  std::size_t at_ = 0;
};

// The grid a paragraph style's tab stops make: column boundaries in pixels,
// 0 first; the last column takes the rest of the width.
struct Grid {
  std::vector<int> boundaries{0};
  std::vector<TabColumn> stops;
  int LineOf(int px) const {
    auto it = std::lower_bound(boundaries.begin(), boundaries.end(), px);
    return static_cast<int>(it - boundaries.begin()) + 1;
  }
  // Where a segment after `tabs` tabs stands: its first grid line and its
  // end (-1: the last line), the end of a right-aligned one at its stop
  // (it takes the column before); past the last stop, at the last.
  struct Cell {
    int start = 1, end = -1;
    bool right = false;
  };
  Cell CellAt(int tabs) const {
    Cell c;
    if (tabs <= 0 || stops.empty()) return c;
    const TabColumn &stop =
        stops[static_cast<std::size_t>(std::min<int>(tabs, static_cast<int>(stops.size())) - 1)];
    if (stop.right) {
      c.right = true;
      c.end = LineOf(stop.px);
      c.start = std::max(1, c.end - 1);
    } else {
      c.start = LineOf(stop.px);
    }
    return c;
  }
};

Grid GridOf(const StyleDef *style) {
  Grid g;
  if (style == nullptr) return g;
  for (const VwTabStop &t : style->tabStops) {
    TabColumn c;
    c.px = std::max(0, static_cast<int>(t.position) / kTwipsPerPixel);
    c.right = t.kind == 2;
    g.stops.push_back(c);
    g.boundaries.push_back(c.px);
  }
  std::sort(g.boundaries.begin(), g.boundaries.end());
  g.boundaries.erase(std::unique(g.boundaries.begin(), g.boundaries.end()), g.boundaries.end());
  return g;
}

std::string Thousands(std::uint64_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
    s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

// The grid placements (first column, end column) the page's cells use, in
// order, for the style sheet.  One is looked up for every cell, and they
// are a handful of small numbers: those already kept are known by a bit.
class Placements {
 public:
  using Placement = std::pair<int, int>;
  void insert(const Placement &p) {
    const bool small = p.first >= 0 && p.first < kSmall && p.second >= -1 && p.second < 63;
    if (small && (seen_[static_cast<std::size_t>(p.first)] & BitOf(p)) != 0) return;
    Keep(p, small);
  }
  std::vector<Placement>::const_iterator begin() const { return kept_.begin(); }
  std::vector<Placement>::const_iterator end() const { return kept_.end(); }

 private:
  static std::uint64_t BitOf(const Placement &p) { return std::uint64_t{1} << (p.second + 1); }
  // (out of line: a placement is new only a few times in a page)
  [[gnu::noinline]] void Keep(const Placement &p, bool small) {
    auto it = std::lower_bound(kept_.begin(), kept_.end(), p);
    if (it == kept_.end() || *it != p) kept_.insert(it, p);
    if (small) seen_[static_cast<std::size_t>(p.first)] |= BitOf(p);
  }
  static constexpr int kSmall = 64;
  std::vector<Placement> kept_;
  std::array<std::uint64_t, kSmall> seen_{};  // of a first column, a bit per end (-1 first)
};

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Blanks escape to themselves: a long run of them goes into a row's Markup
// as a count, however long (true then).  (A value segment of a label line,
// laid out whole, may be megabytes of them: the document hands them on as
// views of one text of blanks.)
bool AppendedAsBlanks(Markup *out, std::string_view text) {
  if (text.size() < Markup::kHeldBlanks || !IsBlank(text)) return false;
  out->AppendBlanks(text.size());
  return true;
}

// The lines of a paragraph, walked: its runs up to each line end (a
// paragraph that ends with a line end has an empty last line).
class Lines {
 public:
  explicit Lines(const Paragraph &p) : at_(p.begin()), end_(p.end()) {}
  // The next line; false after the last.
  bool Next(Line *line) {
    if (last_) return false;
    first_ = given_++ == 0;
    const Run *r = at_;
    while (r != end_ && r->kind != RunKind::LineEnd) ++r;
    *line = Line{at_, r};
    last_ = r == end_;
    at_ = last_ ? r : r + 1;
    return true;
  }
  // Of the line Next gave.
  bool First() const { return first_; }
  bool Last() const { return last_; }

 private:
  const Run *at_;
  const Run *const end_;
  std::size_t given_ = 0;
  bool first_ = false, last_ = false;
};

class HtmlWriter : public PageWriter {
 public:
  HtmlWriter(Output *out, const HtmlOptions &options)
      : out_(*out), options_(options), words_(PageWordsFor(options.lang)) {}

  void Styles(const StyleSheet &sheet) override {
    sheet_ = &sheet;
    std::set<int, std::greater<int>> heights;
    for (const auto &entry : sheet.styles)
      if (entry.second.charHeight > 0) heights.insert(entry.second.charHeight);
    int rank = 1;
    for (int h : heights) headingRank_[h] = std::min(rank++, 6);
  }

  void Write(const Paragraph &p) override {
    blanksAfter_ = p.blanksAfter;
    if (p.kind == ParagraphKind::Summary) {
      if (p.more || p.continued)
        SummaryPiece(p);
      else
        Hold(p);
      return;
    }
    WriteSummary();
    card_ = CardOf(p.context);
    Property(p);
  }

  void EndCard() override {
    WriteSummary();
    if (part_ == Part::Summary) out_.Put("</header>\n");
    if (part_ == Part::Properties) out_.Put("</div>\n");
    if (part_ != Part::None) {
      out_.Put("</section>\n");
      AddToContents();
    }
    part_ = Part::None;
    portrait_ = false;
    cardName_.clear();
  }

  bool HasHead() const override { return true; }

  void Head(Output &page) override {
    const std::string css = Css();
    // A batch writes the same style sheet for file after file: its hash is
    // made once per worker.
    thread_local std::string lastCss, lastHash;
    if (css != lastCss || lastHash.empty()) {
      lastCss = css;
      lastHash = Base64Encode(Sha256(css));
    }
    const std::string &hash = lastHash;
    page.Put("<!DOCTYPE html>\n<html lang=\"");
    PutEscaped(page, options_.lang);
    page.Put("\">\n<head>\n<meta charset=\"utf-8\">\n");
    page.Put(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'sha256-");
    page.Put(hash);
    page.Put("'; base-uri 'none'; form-action 'none'\">\n");
    page.Put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    page.Put("<meta name=\"generator\" content=\"vcfrender\">\n");
    page.Put("<title>");
    PutEscaped(page, PageTitle(cards_, title_, words_));
    page.Put("</title>\n<style>");
    page.Put(css);
    page.Put("</style>\n</head>\n<body>\n<main>\n");
    if (cards_ > 1) PutContents(page);
  }

  void End(Output &out) override {
    if (cards_ == 0) {
      out.Put("<p class=\"empty\">");
      PutEscaped(out, words_.noCards);
      out.Put("</p>\n");
    }
    out.Put("</main>\n</body>\n</html>\n");
  }

  void WriteLate(int number, Output &out) override {
    auto it = late_.find(number);
    if (it == late_.end()) return;
    out.Put(it->second);
    late_.erase(it);
  }

  void WriteObject(const ObjectInfo &o, ObjectBytes *bytes, Output &out) override {
    const std::string n = std::to_string(o.number);
    if (!o.extracted || bytes == nullptr) {
      out.Put("<span class=\"obj missing\">[object " + n + ": not extracted]</span>");
      return;
    }
    const std::string ext = o.type.extension;
    const std::string info = std::string(o.type.description) + ", " + Thousands(o.size) +
                             (o.size == 1 ? " byte" : " bytes");
    static const std::map<std::string, std::string> kImageTypes = {
        {"jpg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"}, {"bmp", "image/bmp"}};
    auto image = kImageTypes.find(ext);
    if (image != kImageTypes.end()) {
      out.Put("<img class=\"obj\" id=\"object-" + n + "\" src=\"data:" + image->second +
              ";base64,");
      PutBase64(bytes, out);
      out.Put("\" alt=\"");
      PutEscaped(out, info);
      out.Put('"');
      if (o.hasDimensions)
        out.Put(" width=\"" + std::to_string(o.width) + "\" height=\"" + std::to_string(o.height) +
                "\"");
      out.Put('>');
      return;
    }
    const std::string name = "object-" + n + "." + ext;
    out.Put("<a class=\"obj\" id=\"object-" + n + "\" download=\"" + name +
            "\" href=\"data:application/octet-stream;base64,");
    PutBase64(bytes, out);
    out.Put("\">" + name + "</a> <span class=\"objinfo\">(");
    PutEscaped(out, info);
    out.Put(")</span>");
  }

 private:
  enum class Part { None, Summary, Properties, Portrait };

  // Opens the card, and its summary, property or portrait part, before the
  // first thing either shows.  The portrait stands between two property
  // parts, as a part of the card's own, so that the card's grid can place
  // it beside the summary.
  void Enter(Part part) {
    if (part_ != part) Switch(part);
  }
  void Switch(Part part) {
    if (part_ == Part::None) {
      ++cards_;
      out_.Put("<section class=\"card\" id=\"card-");
      out_.PutInt(cards_);
      out_.Put("\">\n");
    }
    if (part_ == Part::Summary) out_.Put("</header>\n");
    if (part_ == Part::Properties) out_.Put("</div>\n");
    if (part == Part::Summary) out_.Put("<header class=\"summary\">\n");
    if (part == Part::Properties) out_.Put("<div class=\"properties\">\n");
    part_ = part;
  }

  // The summary block waits until it is complete, for its last three
  // paragraphs are always the telephone numbers, e-mail addresses and URLs
  // (each also when empty), and only its end says which three those are.
  // It is a few short paragraphs; their runs are copied into buffers kept
  // from card to card.
  void Hold(const Paragraph &p) {
    if (held_ == summary_.size()) {
      summary_.emplace_back();
      heldAt_.emplace_back();
    }
    heldAt_[held_] = {summaryParagraphs_++, 0};
    CopyParagraph(p, &summary_[held_++]);
  }

  // A paragraph held before one in pieces is written where a late mark
  // stands for it.
  void WriteSummary() {
    static constexpr LinkKind kLists[] = {LinkKind::Telephone, LinkKind::Email, LinkKind::Web};
    const std::size_t n = summaryParagraphs_;
    const std::size_t held = held_;
    held_ = 0;
    summaryParagraphs_ = 0;
    for (std::size_t k = 0; k < held; ++k) {
      const std::size_t at = heldAt_[k].position;
      link_ = n >= 3 && at >= n - 3 ? kLists[at - (n - 3)] : LinkKind::None;
      card_ = CardOf(summary_[k].context);
      heading_.clear();
      SummaryParagraph(summary_[k], &heading_);
      // (a paragraph that shows nothing may have left no buffer at all)
      if (heading_.empty()) continue;
      if (heldAt_[k].mark != 0)
        late_[heldAt_[k].mark].append(heading_.View());
      else
        out_.Put(heading_.View());
    }
    link_ = LinkKind::None;
  }

  // A piece of a long paragraph of the summary, written as it comes, the
  // paragraphs held before it where a late mark stands.  Its lines are
  // never links (which of the last three it is is not known yet).
  void SummaryPiece(const Paragraph &p) {
    if (!p.continued) {
      std::size_t k = held_;
      while (k > 0 && heldAt_[k - 1].mark == 0) --k;
      Enter(Part::Summary);
      if (k < held_) {
        const int mark = ++lateMarks_;
        late_[mark];
        out_.Put(LateMark(mark));
        for (; k < held_; ++k) heldAt_[k].mark = mark;
      }
      ++summaryParagraphs_;
    }
    card_ = CardOf(p.context);
    heading_.clear();
    Line line;
    for (Lines lines(p); lines.Next(&line);) {
      const bool openStart = lines.First() && p.openStart;
      const bool openEnd = lines.Last() && p.openEnd;
      if (openStart) {
        plain_.keep = true;
        Runs(line, 0, line.size(), card_, true, true, openEnd, &heading_);
        KeepName(pieceRank_);
      } else if (!SummaryLine(line, openEnd, &heading_)) {
        continue;
      }
      if (!openEnd) CloseHeading(pieceRank_, &heading_);
    }
    if (!heading_.empty()) out_.Put(heading_.View());
  }

  // The card's entry in the contents list, kept until the head (on disk
  // when there are many).
  void AddToContents() {
    entry_.clear();
    AppendContentsEntry(&entry_, cards_, cardName_, words_);
    contents_.Take(entry_.data(), entry_.size());
  }

  // The contents list, when every card's entry could be kept.  (Its names
  // are decoded text: no mark is among them.)
  void PutContents(Output &page) {
    if (!contents_.Error().empty()) return;
    entry_.clear();
    AppendContentsStart(&entry_, cards_, words_);
    page.Put(entry_);
    contents_.CopyInto(page, [](const PageMark &, Output &) {});
    entry_.clear();
    AppendContentsEnd(&entry_);
    page.Put(entry_);
  }

  // A photo or logo beside the name: the objects of its paragraph alone.
  bool Portrait(std::int32_t label, const Paragraph &p) {
    if (portrait_ || (label != kPhotoLabel && label != kLogoLabel)) return false;
    bool objects = false;
    for (const Run &r : p) objects = objects || r.kind == RunKind::Object;
    if (!objects) return false;
    Enter(Part::Portrait);
    out_.Put(kPortraitStart);
    for (const Run &r : p)
      if (r.kind == RunKind::Object) out_.Put(ObjectMark(r.object));
    out_.Put(kPortraitEnd);
    portrait_ = true;
    return true;
  }

  int LineStyle(const Line &line) const {
    for (const Run &r : line)
      if (r.kind == RunKind::Text || r.kind == RunKind::Label || r.kind == RunKind::Types)
        return r.style;
    return -1;
  }

  void SummaryParagraph(const Paragraph &p, Markup *out) {
    Line line;
    for (Lines lines(p); lines.Next(&line);)
      if (SummaryLine(line, false, out)) CloseHeading(pieceRank_, out);
  }

  // A line of the summary as a heading (of the rank of its character
  // height) or a paragraph, left open when it goes on in the next piece;
  // false when it shows nothing.
  bool SummaryLine(const Line &line, bool leaveOpen, Markup *out) {
    if (line.empty() && !leaveOpen) return false;  // (an empty part of a name or an address)
    const int style = LineStyle(line);
    const StyleTags &tags = TagsOf(style);
    const int rank = tags.rank;
    // The start tag goes first and is taken back with the line when it
    // shows nothing.
    const std::size_t mark = out->size();
    out->Append(tags.heading);
    // (only the name's text is kept, for the title and the contents)
    plain_.keep = rank == 1;
    const bool shown = leaveOpen || !DirectHeading(line, out)
                           ? Runs(line, 0, line.size(), card_, true, false, leaveOpen, out)
                           : !plain_.blank;
    if (!shown) {
      out->Truncate(mark);
      return false;
    }
    pieceRank_ = rank;
    keepTitle_ = pieceRank_ == 1 && title_.empty();
    keepName_ = pieceRank_ == 1 && cardName_.empty();
    KeepName(pieceRank_);
    Enter(Part::Summary);
    return true;
  }

  // Runs() of the commonest summary lines, an empty one or one text of the
  // card's shown as it is and no link, written at once: false, and `out` as
  // it was, for any other.  What it shows is noted in plain_ (blank: nothing).
  bool DirectHeading(const Line &line, Markup *out) {
    if (line.empty()) {
      plain_.Clear();
      return true;
    }
    if (link_ != LinkKind::None) return DirectListHeading(line, out);
    if (line.size() != 1 || line[0].kind != RunKind::Text) return false;
    // (blanks are bytes shown as they are: closing them up first keeps the
    // answer)
    const std::string_view t = Collapse(line[0].text, false);
    plain_.Clear();
    if (IsBlank(t)) return true;
    const std::string &span = TagsOf(line[0].style).span;
    char *w = out->Reserve(span.size() + 6 * t.size() + 16 + 7);
    std::memcpy(w, span.data(), span.size());
    const char *p = t.data();
    w = PutShownEscaped(p, p + t.size(), p + t.size(), w + span.size(), !ReadByTable(card_));
    if (w == nullptr) return false;
    std::memcpy(w, "</span>", 7);
    out->Commit(w + 7);
    plain_.Add(t);
    return true;
  }

  // The same of a line of the summary's last three, a link and its type
  // list ("+1 555 0100 (Work, Voice)") or a link alone, each piece shown
  // as it is: its labels as the markup kept of them, its room taken once.
  bool DirectListHeading(const Line &line, Markup *out) {
    const bool listed = line.size() >= 2;
    if (line.size() > 3 || line[0].kind != RunKind::Text ||
        (listed && (line[1].kind != RunKind::Types || (line.size() == 3 && !IsEmptyText(line[2])))))
      return false;
    // (blanks are bytes shown as they are: closing them up first keeps the
    // answer, which the escape gives)
    const std::string_view t = Collapse(line[0].text, false);
    const std::size_t lead = t.find_first_not_of(' ');
    if (lead == std::string_view::npos || !Href(link_, t)) return false;
    const std::size_t end = t.find_last_not_of(' ') + 1;
    const StyleTags &tags = TagsOf(line[0].style);
    std::size_t room = tags.span.size() + kLinkStart.size() + 6 * href_.size() +
                       kLinkAfterHref.size() + 6 * t.size() + 64;
    if (listed) {
      room += TagsOf(line[1].style).types.size();
      for (const Word &w : line[1]) {
        room += 2;
        for (const Run &part : w) {
          if (part.kind == RunKind::Label) {
            const LabelText &label = LabelOf(part);
            if (!label.asIs) return false;
            room += label.html.size();
          } else {
            room += 6 * part.text.size() + 16;
          }
        }
      }
    }
    const bool twoByte = !ReadByTable(card_);
    const auto escaped = [twoByte](std::string_view text, char *w) {
      const char *p = text.data();
      return PutShownEscaped(p, p + text.size(), p + text.size(), w, twoByte);
    };
    char *w = PutBytes(out->Reserve(room), tags.span);
    std::memset(w, ' ', lead);
    w = escaped(href_, PutBytes(w + lead, kLinkStart));
    if (w == nullptr) return false;
    w = escaped(t.substr(lead, end - lead), PutBytes(w, kLinkAfterHref));
    if (w == nullptr) return false;
    w = PutBytes(w, std::string_view("</a>"));
    std::memset(w, ' ', t.size() - end);
    w = PutBytes(w + (t.size() - end), std::string_view("</span>"));
    plain_.Clear();
    plain_.Add(t);
    if (!listed) {
      out->Commit(w);
      return true;
    }
    if (t.back() != ' ') *w++ = ' ';
    w = PutBytes(w, TagsOf(line[1].style).types);
    bool first = true;
    for (const Word &word : line[1]) {
      if (!first) w = PutBytes(w, std::string_view(", "));
      first = false;
      for (const Run &part : word) {
        w = part.kind == RunKind::Label ? PutBytes(w, LabelOf(part).html) : escaped(part.text, w);
        if (w == nullptr) return false;
      }
    }
    out->Commit(PutBytes(w, std::string_view(")</span>")));
    if (t.back() != ' ') plain_.Add(" ");
    plain_.Add("(");
    if (plain_.keep) plain_.Add(TypesText(line[1], card_));
    plain_.Add(")");
    return true;
  }
  // A type list's words as they are shown, one after the other.
  std::string_view TypesText(const Run &list, const ValueContext &context) {
    types_.clear();
    for (const Word &w : list) {
      if (!types_.empty()) types_ += ", ";
      for (const Run &part : w)
        types_ += Decoded(part.text, part.kind == RunKind::Label ? kLabels : context);
    }
    return types_;
  }
  static bool IsEmptyText(const Run &r) { return r.kind == RunKind::Text && r.text.empty(); }

  static std::string_view HeadingTag(int rank) {
    static constexpr std::string_view kTags[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6"};
    return kTags[rank];
  }
  static void CloseHeading(int rank, Markup *out) {
    static constexpr std::string_view kEnds[] = {"</p>\n",  "</h1>\n", "</h2>\n", "</h3>\n",
                                                 "</h4>\n", "</h5>\n", "</h6>\n"};
    out->Append(kEnds[rank]);
  }

  // The name, kept for the page's title and the contents, as far as a
  // bounded length.
  void KeepName(int rank) {
    if (rank != 1) return;
    if (keepTitle_) AppendName(&title_, plain_.text);
    if (keepName_) AppendName(&cardName_, plain_.text);
  }

  // A paragraph style's grid and its class, made once.
  struct StyleGrid {
    Grid grid;
    std::string rowStart;  // the start tag of its rows, which names its class
  };
  // (a property's style is one of a few small numbers: the last grid of
  // each is at hand)
  const StyleGrid &GridFor(int styleId) {
    const auto slot = static_cast<std::uint32_t>(styleId) % lastGrids_.size();
    if (lastGrids_[slot].grid != nullptr && lastGrids_[slot].style == styleId)
      return *lastGrids_[slot].grid;
    const StyleGrid &g = MakeGrid(styleId);
    lastGrids_[slot] = {styleId, &g};
    return g;
  }
  struct LastGrid {
    int style = 0;
    const StyleGrid *grid = nullptr;
  };
  std::array<LastGrid, 16> lastGrids_;
  const StyleGrid &MakeGrid(int styleId) {
    auto it = styleGrids_.find(styleId);
    if (it != styleGrids_.end()) return it->second;
    StyleGrid g;
    g.grid = GridOf(sheet_ != nullptr ? sheet_->Find(styleId) : nullptr);
    g.rowStart = "<div class=\"row " + GridClass(g.grid) + "\">";
    return styleGrids_.emplace(styleId, std::move(g)).first->second;
  }

  // A property paragraph, as it comes in pieces: a row left open at the
  // end of one goes on at the start of the next.
  void Property(const Paragraph &p) {
    if (!p.continued) {
      heldBlanks_ = 0;
      label_ = LineLabel(Line{p.begin(), p.end()});  // (the first label of any line)
      labelLine_ = true;  // the first line with something in it is the label line
      propOpen_ = false;
    }
    StartRowMemo(label_, p.continued);
    if (Portrait(label_, p)) return;
    const StyleGrid &grid = GridFor(p.style);
    Line line;
    for (Lines lines(p); lines.Next(&line);) {
      const bool openStart = lines.First() && p.openStart;
      const bool openEnd = lines.Last() && p.openEnd;
      if (!openStart && !openEnd) {
        if (line.empty()) continue;
        if (KeptRow(line, grid, p.context)) continue;
      }
      if (!labelLine_ && !openStart && !ShowsValue(line, openEnd && p.blanksAfter > 0)) continue;
      if (openStart && heldBlanks_ > 0) PutHeld(line, grid, labelLine_ ? card_ : p.context);
      // (an empty line that goes on from no piece and in none has no cell)
      if (line.empty() && !openStart && !openEnd) continue;
      // The row is put together whole, its start tag first, and goes into
      // the page in one piece once it is known to show something (a row
      // whose blanks are held has not gone in yet).
      const bool started = openStart && heldBlanks_ == 0;
      row_.clear();
      if (!started) {
        row_.Append(grid.rowStart);
      }
      // The values of a telephone, e-mail or URL property, and a value
      // given by reference, are links; those of BDAY and REV dates.
      link_ = LinkKind::None;
      dates_ = false;
      if (!labelLine_) {
        link_ = rowMemo_->link;
        if (link_ == LinkKind::None) link_ = LinkKindOfLabel(LineLabel(line));
        dates_ = rowMemo_->dates;
      }
      const bool shown = (!openStart && !openEnd && DirectRow(line, grid.grid, p.context, &row_)) ||
                         Row(line, grid.grid, p.context, openStart, openEnd, &row_);
      link_ = LinkKind::None;
      dates_ = false;
      if (!shown) continue;
      labelLine_ = false;
      if (!started) {
        Enter(Part::Properties);
        if (!propOpen_) out_.Put("<div class=\"prop\">\n");
        propOpen_ = true;
      }
      if (!openEnd) row_.Append("</div>\n");
      row_.WriteTo(out_);
    }
    if (propOpen_ && !p.more) out_.Put("</div>\n");
  }

  // A line of a property, not in pieces, through its kept row; false when
  // it has none or the row is not to be written so (Property writes it
  // then).  A row goes into the page in place, but the first of a property
  // (after the markup that opens it).
  bool KeptRow(const Line &line, const StyleGrid &grid, const ValueContext &values) {
    const ValueContext &context = labelLine_ ? card_ : values;
    RowTemplate *t = RowTemplateOf(line, grid, context);
    if (t == nullptr) return false;
    if (!labelLine_ && !t->showsValue) return true;  // (shows nothing)
    link_ = LinkKind::None;
    dates_ = false;
    if (!labelLine_) {
      link_ = rowMemo_->link != LinkKind::None ? rowMemo_->link : t->lineLink;
      dates_ = rowMemo_->dates;
    }
    Shown shown;
    std::size_t room;
    const bool writes = ValuesShown(*t, line, context, &shown, &room);
    // A row without values is written as soon as it is known to show:
    // the markup that opens the property goes first.
    const bool opened = propOpen_ && part_ == Part::Properties;
    if (writes && !opened && t->values == 0) OpenProperty();
    const bool inPlace = propOpen_ && part_ == Part::Properties;
    char *w = nullptr;
    if (writes) {
      row_.clear();
      char *const begin = inPlace ? out_.Room(room) : row_.Reserve(room);
      w = PutRow(*t, line, context, shown, begin);
      if (w != nullptr && inPlace) out_.Commit(static_cast<std::size_t>(w - begin));
      if (w != nullptr && !inPlace) row_.Commit(w);
    }
    link_ = LinkKind::None;
    dates_ = false;
    if (w == nullptr) return false;
    if (!t->placed) {
      for (std::size_t k = 0; k < t->cellCount; ++k) placements_.insert(t->cells[k]);
      t->placed = true;
    }
    labelLine_ = false;
    if (inPlace) return true;
    OpenProperty();
    out_.Put(row_.View());
    return true;
  }
  // The markup before a property's first row.
  void OpenProperty() {
    Enter(Part::Properties);
    if (!propOpen_) out_.Put("<div class=\"prop\">\n");
    propOpen_ = true;
  }

  // A segment of labels alone (a property's label line, the names of the
  // parts of a name or an address), with blanks and type lists of labels
  // alone among them, shows the same in every card: its markup is made
  // once and kept, by its runs (a type list's as the list, then each word
  // and its parts) and whether its blanks close up.  (A blank text is no
  // link or date, and reads the same in every character set.)
  struct KeptRun {
    RunKind kind;
    int style;
    std::int32_t label;  // a list's words, a word's parts
    std::size_t size;    // of its text, among the kept texts
  };
  struct KeptLabels {
    bool known = false, collapse = false, shown = false;
    std::vector<KeptRun> runs;
    std::string texts;
    Markup html;
  };
  static bool LabelsOnly(const Run *from, const Run *to) {
    bool labels = false;
    for (const Run *r = from; r != to; ++r) {
      switch (r->kind) {
        case RunKind::Label:
          labels = true;
          break;
        case RunKind::Separator:
          break;
        case RunKind::Text:
          if (!IsBlank(r->text)) return false;
          break;
        case RunKind::Types:
          for (const Word &w : *r)
            for (const Run &part : w)
              if (part.kind != RunKind::Label) return false;
          break;
        default:
          return false;
      }
    }
    return labels;
  }
  // Hands `f` every run of [from, to) as it is kept; false when `f` does.
  template <typename F>
  static bool EachKept(const Run *from, const Run *to, F f) {
    for (const Run *r = from; r != to; ++r) {
      if (r->kind != RunKind::Types) {
        if (!f(KeptRun{r->kind, r->style, r->label, r->text.size()}, r->text)) return false;
        continue;
      }
      if (!f(KeptRun{RunKind::Types, r->style, static_cast<std::int32_t>(r->wordCount), 0}, {}))
        return false;
      for (const Word &w : *r) {
        // (a word as a mark of its own kind, which no run of a segment has)
        if (!f(KeptRun{RunKind::LineEnd, 0, static_cast<std::int32_t>(w.partCount), 0}, {}))
          return false;
        for (const Run &part : w)
          if (!f(KeptRun{part.kind, part.style, part.label, part.text.size()}, part.text))
            return false;
      }
    }
    return true;
  }
  static bool Holds(const KeptLabels &k, const Run *from, const Run *to, bool collapse) {
    if (!k.known || k.collapse != collapse) return false;
    const KeptRun *kept = k.runs.data(), *const keptEnd = kept + k.runs.size();
    const char *text = k.texts.data();
    return EachKept(from, to,
                    [&](const KeptRun &r, std::string_view t) {
                      if (kept == keptEnd || r.kind != kept->kind || r.style != kept->style ||
                          r.label != kept->label || r.size != kept->size ||
                          (r.size != 0 && std::memcmp(t.data(), text, r.size) != 0))
                        return false;
                      text += r.size;
                      ++kept;
                      return true;
                    }) &&
           kept == keptEnd;
  }
  // Runs() of a segment that is not left open, through the labels kept.
  bool SegmentRuns(const Line &line, std::size_t from, std::size_t to, const ValueContext &context,
                   bool collapse, Markup *out) {
    const Run *const first = &line[0] + from, *const last = &line[0] + to;
    if (!LabelsOnly(first, last)) return Runs(line, from, to, context, collapse, false, false, out);
    const KeptLabels &k = LabelsOf(line, from, to, context, collapse);
    out->Append(k.html.View());
    return k.shown;
  }
  // The kept markup of a segment of labels alone.
  const KeptLabels &LabelsOf(const Line &line, std::size_t from, std::size_t to,
                             const ValueContext &context, bool collapse) {
    const Run *const first = &line[0] + from, *const last = &line[0] + to;
    // (a label line's type lists tell apart the lines of one label)
    std::uint32_t key = collapse ? 1u : 0u;
    EachKept(first, last, [&key](const KeptRun &r, std::string_view) {
      key =
          key * 31u + static_cast<std::uint32_t>(r.label) * 8u + static_cast<std::uint32_t>(r.size);
      return true;
    });
    // (the bits mixed, so that labels with numbers close together part)
    key ^= key >> 16;
    key *= 0x85EBCA6Bu;
    key ^= key >> 13;
    // A few slots from the key's on are looked at, so that two segments
    // whose keys meet do not keep taking each other's place; a new one
    // takes an empty slot, or else each of them in turn.
    constexpr std::size_t kWays = 4;
    const std::size_t at = key % keptLabels_.size();
    KeptLabels *found = nullptr, *empty = nullptr;
    for (std::size_t i = 0; i < kWays && found == nullptr; ++i) {
      KeptLabels &slot = keptLabels_[(at + i) % keptLabels_.size()];
      if (Holds(slot, first, last, collapse))
        found = &slot;
      else if (!slot.known && empty == nullptr)
        empty = &slot;
    }
    if (found != nullptr) return *found;
    KeptLabels &k =
        empty != nullptr ? *empty : keptLabels_[(at + keptTurn_++ % kWays) % keptLabels_.size()];
    {
      k.known = true;
      k.collapse = collapse;
      k.runs.clear();
      k.texts.clear();
      EachKept(first, last, [&k](const KeptRun &r, std::string_view t) {
        k.runs.push_back(r);
        k.texts += t;
        return true;
      });
      k.html.clear();
      k.shown = Runs(line, from, to, context, collapse, false, false, &k.html);
    }
    return k;
  }

  // A text, or the date or link it is shown as (at most one a line: date_
  // and href_ hold it).
  enum class Shown : unsigned char { Labels, Text, Date, Link };
  // Row() of the commonest lines, written in one go: a line whose segments
  // are each labels alone or one text of the card's that is shown as it is,
  // not before its line's first tab (where blanks close up), a date or link
  // among them at most one.  Every segment is known to show or not before
  // any is written, so that each cell's end is known too; the row's room is
  // taken once and its bytes written at a pointer.  False, and `out` as it
  // was, for any other line, which Row() writes.  (The rows it writes are
  // the ones KeptRow keeps; it writes those a kept row does not.)
  bool DirectRow(const Line &line, const Grid &grid, const ValueContext &values, Markup *out) {
    struct Segment {
      Shown shown;
      const Run *text;           // or null: labels
      const KeptLabels *labels;  // or null: text
      int start, end;
      bool right;
    };
    constexpr std::size_t kMost = 8;
    const bool dated = link_ != LinkKind::None || dates_;
    Segment segments[kMost];
    std::size_t n = 0;
    std::size_t room = 0;
    const ValueContext &context = labelLine_ ? card_ : values;
    bool valueTaken = false;  // date_ or href_ holds a segment's
    for (Segments seg(line, 0); seg.Next();) {
      const std::size_t from = seg.from, i = seg.to;
      const int tabsBefore = seg.tabsBefore;
      if (i == from) continue;
      if (n == kMost) return false;
      Segment &s = segments[n];
      const Run *const first = &line[from];
      if (LabelsOnly(first, &line[0] + i)) {
        s.labels = &LabelsOf(line, from, i, context, tabsBefore == 0);
        if (!s.labels->shown) continue;
        s.text = nullptr;
        s.shown = Shown::Labels;
        room += s.labels->html.size();
      } else if (i - from == 1 && first->kind == RunKind::Text && tabsBefore > 0 &&
                 first->text.size() <= kLongest) {
        const std::string_view t = first->text;
        s.shown = Shown::Text;
        if (dated) {
          // As Runs() shows a value (its text as it is, then its date or
          // link, else the text).
          if (valueTaken || !ShownAsTheyAre(t, context)) return false;
          if (dates_ && IsoDate(t, &date_)) {
            if (IsBlank(date_)) return false;
            s.shown = Shown::Date;
            valueTaken = true;
          } else if (link_ != LinkKind::None && Href(link_, t)) {
            s.shown = Shown::Link;
            valueTaken = true;
          }
        }
        // (an empty or blank text shows nothing: Runs() leaves it out)
        if (s.shown == Shown::Text && IsBlank(t)) continue;
        s.text = first;
        s.labels = nullptr;
        room += TagsOf(first->style).span.size() + 7 +
                (s.shown == Shown::Date   ? 6 * date_.size() + 16
                 : s.shown == Shown::Link ? 6 * href_.size() + 7 * t.size() + 64
                                          : 6 * t.size() + 16);
      } else {
        return false;
      }
      const Grid::Cell cell = grid.CellAt(tabsBefore);
      s.start = cell.start;
      s.end = cell.end;
      s.right = cell.right;
      room += kCellTagRoom + 6;
      ++n;
    }
    if (n == 0) return false;
    for (std::size_t k = 0; k < n; ++k)
      if (!segments[k].right)
        segments[k].end =
            k + 1 < n && segments[k + 1].start > segments[k].start ? segments[k + 1].start : -1;
    char *const begin = out->Reserve(room);
    char *w = begin;
    for (std::size_t k = 0; k < n; ++k) {
      const Segment &s = segments[k];
      w = PutCellTag(s.start, s.end, s.right, w);
      if (s.shown == Shown::Labels) {
        w = PutBytes(w, s.labels->html.View());
      } else {
        w = PutBytes(w, TagsOf(s.text->style).span);
        w = PutShown(s.shown, s.text->text, w, !ReadByTable(context));
        if (w == nullptr) return false;  // (nothing committed)
        w = PutBytes(w, std::string_view("</span>"));
      }
      w = PutBytes(w, std::string_view("</div>"));
    }
    out->Commit(w);
    for (std::size_t k = 0; k < n; ++k) placements_.insert({segments[k].start, segments[k].end});
    return true;
  }
  // A row that is the same markup in every card but for the texts of its
  // values: its fixed bytes are made once, from the row's start tag to its
  // end, and each row of the same runs is those bytes with its values
  // escaped into them, in one pass at a pointer.  The lines DirectRow
  // writes are the ones kept; a line of other runs is kept as one not to
  // try again.  A row is known by its runs as the builder classified them,
  // compared one by one: each run's kind, style and label identifier, a
  // label's bytes (compared by where they are first: the label table's
  // texts stay where they are), a type list's words and their parts, and
  // of a text whether it shows something (then it is a value, and the same
  // markup stands around any) or else its size (a blank shows the same
  // wherever it stands).
  struct RowKey {
    std::uint64_t kindStyle;  // KindStyle
    std::int32_t label;
    // A label's bytes, a blank text's (kValue: a value); a list's words, a
    // word's parts.
    std::uint32_t size;
    const char *text;  // a label's bytes
  };
  static constexpr std::uint32_t kValue = 0xFFFFFFFF;
  // A run's kind and style as one word (the builder sets both, and the
  // label, in every run).
  static std::uint64_t KindStyle(const Run &r) {
    static_assert(offsetof(Run, kind) == 0 && offsetof(Run, style) == 4 && sizeof(RunKind) == 4);
    std::uint64_t v;
    std::memcpy(&v, &r, sizeof v);
    return v;
  }
  static constexpr std::size_t kRowKeys = 24, kRowValues = 8;
  struct RowTemplate {
    bool known = false, usable = false;
    const StyleGrid *grid = nullptr;
    bool labelLine = false;
    std::size_t runs = 0, keys = 0;
    std::array<RowKey, kRowKeys> key;
    // What a row shows and links to as far as its runs say (ShowsValue,
    // LineLabel's link kind), and whether it has blank texts.
    bool showsValue = false, blanks = false;
    LinkKind lineLink = LinkKind::None;
    // Its fixed bytes, `size` of them (32 more that are not, so that a
    // piece is copied 32 bytes a step); value k, run run[k] of the
    // line, goes before bytes[at[k]].
    std::string bytes;
    std::size_t size = 0;
    std::size_t values = 0;
    std::array<std::uint32_t, kRowValues> at, run;
    // The grid placements of its cells, for the style sheet once a row is
    // written so (its line may yet be written otherwise).
    std::array<std::pair<int, int>, kRowValues> cells;
    std::size_t cellCount = 0;
    bool placed = false;
  };
  static bool ShowsText(std::string_view t) {
    // (most texts begin with what they show)
    return !t.empty() && (t[0] != ' ' || !IsBlank(t));
  }
  static RowKey KeyOf(const Run &r) {
    RowKey key{KindStyle(r), r.label, 0, nullptr};
    switch (r.kind) {
      case RunKind::Text:
        key.size = ShowsText(r.text) ? kValue : static_cast<std::uint32_t>(r.text.size());
        break;
      case RunKind::Label:
        key.size = static_cast<std::uint32_t>(r.text.size());
        key.text = r.text.data();
        break;
      case RunKind::Types:
        key.size = r.wordCount;
        break;
      default:
        break;
    }
    return key;
  }
  // Whether run `r`, no type list, is the one `key` says.
  static bool MatchRun(const Run &r, const RowKey &key) {
    if (KindStyle(r) != key.kindStyle || r.label != key.label) return false;
    switch (r.kind) {
      case RunKind::Text:
        return ShowsText(r.text) ? key.size == kValue : key.size == r.text.size();
      case RunKind::Label:
        return r.text.data() == key.text ||
               (r.text.size() == key.size && std::memcmp(r.text.data(), key.text, key.size) == 0);
      default:
        return true;
    }
  }
  // The keys of a line's runs into `key` (a type list's words after it,
  // each as its part count, then its parts); the end of them, or null when
  // there are more than kRowKeys.
  static RowKey *KeysOf(const Line &line, RowKey *key) {
    RowKey *const end = key + kRowKeys;
    for (const Run &r : line) {
      if (key == end) return nullptr;
      *key++ = KeyOf(r);
      if (r.kind != RunKind::Types) continue;
      for (const Word &w : r) {
        if (key == end) return nullptr;
        *key++ = RowKey{0, 0, w.partCount, nullptr};
        for (const Run &part : w) {
          if (key == end) return nullptr;
          *key++ = KeyOf(part);
        }
      }
    }
    return key;
  }
  // Whether the runs of a line are the ones `t` was made of.
  bool Matches(const RowTemplate &t, const Line &line, const StyleGrid &grid) const {
    if (t.runs != line.size() || t.grid != &grid || t.labelLine != labelLine_) return false;
    const RowKey *key = t.key.data();
    for (const Run &r : line) {
      if (r.kind != RunKind::Types) {
        if (!MatchRun(r, *key++)) return false;
        continue;
      }
      if (KindStyle(r) != key->kindStyle || r.wordCount != key->size) return false;
      ++key;
      for (const Word &w : r) {
        if (w.partCount != key++->size) return false;
        for (const Run &part : w)
          if (!MatchRun(part, *key++)) return false;
      }
    }
    return key == t.key.data() + t.keys;
  }
  // Where the rows of a line are looked for: its runs' kinds, styles and
  // labels, and the first label of each word of a type list (the others
  // are told apart by Matches).
  std::size_t RowSlot(const Line &line, const StyleGrid &grid) const {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(&grid) ^ (labelLine_ ? 1u : 0u);
    for (const Run &r : line) {
      h = (h ^ KindStyle(r) ^
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.label)) << 29) *
          kMix;
      if (r.kind == RunKind::Types)
        for (const Word &w : r)
          if (w.partCount > 0) h = (h ^ static_cast<std::uint32_t>(w.first->label)) * kMix;
    }
    return static_cast<std::size_t>(h >> 40);
  }
  // The kept row of a line's runs in `grid`, made at the first such line;
  // null when there is none.
  RowTemplate *RowTemplateOf(const Line &line, const StyleGrid &grid, const ValueContext &context) {
    // The row the same line of the last property of this label had is
    // tried first: most are the same from card to card.
    RowTemplate **const last = rowLine_ < kRowValues ? &rowMemo_->rows[rowLine_] : nullptr;
    ++rowLine_;
    if (last != nullptr && *last != nullptr && Matches(**last, line, grid))
      return (*last)->usable ? *last : nullptr;
    RowTemplate *const t = FindRowTemplate(line, grid, context);
    if (last != nullptr) *last = t;
    return t != nullptr && t->usable ? t : nullptr;
  }
  // The rows of the lines of the last property of a label, by line.
  struct RowMemo {
    std::int32_t label = 0;
    std::array<RowTemplate *, kRowValues> rows{};
    LinkKind link = LinkKind::None;  // what the label's values link to
    bool dates = false;              // and whether they are dates
  };
  std::array<RowMemo, 64> rowMemos_;
  RowMemo *rowMemo_ = &rowMemos_[0];
  std::size_t rowLine_ = kRowValues;  // the line of rowMemo_'s property
  void StartRowMemo(std::int32_t label, bool continued) {
    rowLine_ = kRowValues;
    if (continued) return;
    rowMemo_ = &rowMemos_[static_cast<std::uint32_t>(label) % rowMemos_.size()];
    if (rowMemo_->label != label)
      *rowMemo_ = RowMemo{label, {}, LinkKindOfLabel(label), IsDateLabel(label)};
    rowLine_ = 0;
  }
  // The kept row of a line, or the one made for it (null when none could
  // be kept).
  RowTemplate *FindRowTemplate(const Line &line, const StyleGrid &grid,
                               const ValueContext &context) {
    constexpr std::size_t kWays = 4;
    const std::size_t at = RowSlot(line, grid);
    RowTemplate *empty = nullptr;
    for (std::size_t i = 0; i < kWays; ++i) {
      RowTemplate &t = rowTemplates_[(at + i) % rowTemplates_.size()];
      if (!t.known) {
        if (empty == nullptr) empty = &t;
        continue;
      }
      if (Matches(t, line, grid)) return &t;
    }
    RowKey key[kRowKeys];
    RowKey *const end = KeysOf(line, key);
    if (end == nullptr) return nullptr;
    RowTemplate &t =
        empty != nullptr ? *empty : rowTemplates_[(at + rowTurn_++ % kWays) % rowTemplates_.size()];
    t.known = true;
    t.grid = &grid;
    t.labelLine = labelLine_;
    t.runs = line.size();
    t.keys = static_cast<std::size_t>(end - key);
    std::copy(key, end, t.key.begin());
    t.usable = MakeRowTemplate(line, grid, context, &t);
    return &t;
  }
  // A kept row's fixed bytes, planned as DirectRow plans a row: false when
  // DirectRow would not write the line.
  bool MakeRowTemplate(const Line &line, const StyleGrid &grid, const ValueContext &context,
                       RowTemplate *t) {
    t->showsValue = ShowsValue(line);
    t->lineLink = LinkKindOfLabel(LineLabel(line));
    t->blanks = false;
    t->values = 0;
    t->cellCount = 0;
    t->placed = false;
    t->bytes = grid.rowStart;
    struct Segment {
      const KeptLabels *labels;  // or null: a value
      std::size_t run;
      Grid::Cell cell;
    };
    Segment segments[kRowValues];
    std::size_t n = 0;
    for (Segments seg(line, 0); seg.Next();) {
      const std::size_t from = seg.from, i = seg.to;
      if (i == from) continue;
      if (n == kRowValues) return false;
      Segment &s = segments[n];
      const Run &first = line[from];
      if (LabelsOnly(&first, &line[0] + i)) {
        s.labels = &LabelsOf(line, from, i, context, seg.tabsBefore == 0);
        if (!s.labels->shown) continue;
      } else if (i - from == 1 && first.kind == RunKind::Text && seg.tabsBefore > 0) {
        if (IsBlank(first.text)) {
          t->blanks = true;
          continue;
        }
        s.labels = nullptr;
        s.run = from;
      } else {
        return false;
      }
      s.cell = grid.grid.CellAt(seg.tabsBefore);
      ++n;
    }
    if (n == 0) return false;
    for (std::size_t k = 0; k < n; ++k) {
      Segment &s = segments[k];
      if (!s.cell.right)
        s.cell.end = k + 1 < n && segments[k + 1].cell.start > s.cell.start
                         ? segments[k + 1].cell.start
                         : -1;
      t->cells[t->cellCount++] = {s.cell.start, s.cell.end};
      char tag[kCellTagRoom];
      t->bytes.append(tag, static_cast<std::size_t>(
                               PutCellTag(s.cell.start, s.cell.end, s.cell.right, tag) - tag));
      if (s.labels != nullptr) {
        t->bytes += s.labels->html.View();
      } else {
        t->bytes += TagsOf(line[s.run].style).span;
        t->at[t->values] = static_cast<std::uint32_t>(t->bytes.size());
        t->run[t->values++] = static_cast<std::uint32_t>(s.run);
        t->bytes += "</span>";
      }
      t->bytes += "</div>";
    }
    t->bytes += "</div>\n";
    t->size = t->bytes.size();
    t->bytes.append(32, '\0');
    return true;
  }
  std::array<RowTemplate, 256> rowTemplates_;
  std::size_t rowTurn_ = 0;

  // How a line's values show through its kept row: as they are, or (a
  // telephone, e-mail or URL property's, or a date's) as DirectRow shows
  // its one value, its date or link, else its text; false when the row is
  // not to be written so (a value DirectRow leaves to Row, or one of more
  // than it writes here).  The room the row then takes: its bytes, six
  // bytes a byte of its values, sixteen more a value and 32 a piece.
  static constexpr std::size_t kLongest = 4096;  // of a value written at once
  bool ValuesShown(const RowTemplate &t, const Line &line, const ValueContext &context,
                   Shown *shown, std::size_t *room) {
    *shown = Shown::Text;
    std::size_t n = t.size + 32 * (t.values + 1);
    for (std::size_t k = 0; k < t.values; ++k) {
      const std::size_t size = line[t.run[k]].text.size();
      if (size > kLongest) return false;
      n += 6 * size + 16;
    }
    *room = n;
    if (link_ == LinkKind::None && !dates_) return true;
    if (t.values > 1 || t.blanks) return false;
    if (t.values == 0) return true;
    const std::string_view v = line[t.run[0]].text;
    if (!ShownAsTheyAre(v, context)) return false;
    if (dates_ && IsoDate(v, &date_)) {
      if (IsBlank(date_)) return false;
      *shown = Shown::Date;
      *room += 6 * date_.size();
    } else if (link_ != LinkKind::None && Href(link_, v)) {
      *shown = Shown::Link;
      *room += 6 * href_.size() + v.size() + 64;
    }
    return true;
  }
  // A line's row through its kept bytes at `w`, which has the room
  // ValuesShown says; the end of what was written, or null when a value is
  // not shown as it is.
  char *PutRow(const RowTemplate &t, const Line &line, const ValueContext &context, Shown shown,
               char *w) {
    const bool twoByte = !ReadByTable(context);
    const char *const bytes = t.bytes.data();
    std::size_t done = 0;
    for (std::size_t k = 0; k < t.values; ++k) {
      w = PutPiece(w, bytes + done, t.at[k] - done);
      done = t.at[k];
      const std::string_view v = line[t.run[k]].text;
      if (shown == Shown::Text) {
        const char *p = v.data();
        w = PutShownEscaped(p, p + v.size(), p + v.size(), w, twoByte);
      } else {
        w = PutShown(shown, v, w, twoByte);
      }
      if (w == nullptr) return nullptr;
    }
    return PutPiece(w, bytes + done, t.size - done);
  }

  // A segment's text, date or link; null when a byte of it is not shown
  // as it is.
  char *PutShown(Shown shown, std::string_view t, char *w, bool twoByte) {
    const auto escaped = [&](std::string_view text) {
      const char *p = text.data();
      const char *const end = p + text.size();
      return w == nullptr ? nullptr : PutShownEscaped(p, end, end, w, twoByte);
    };
    switch (shown) {
      case Shown::Date:
        return escaped(date_);
      case Shown::Link: {
        // The blanks around the value stand outside the link.
        const std::size_t lead = t.find_first_not_of(' ');
        const std::size_t end = t.find_last_not_of(' ') + 1;
        std::memset(w, ' ', lead);
        w = PutBytes(w + lead, kLinkStart);
        w = escaped(href_);
        if (w == nullptr) return nullptr;
        w = PutBytes(w, kLinkAfterHref);
        w = escaped(t.substr(lead, end - lead));
        if (w == nullptr) return nullptr;
        w = PutBytes(w, std::string_view("</a>"));
        std::memset(w, ' ', t.size() - end);
        return w + (t.size() - end);
      }
      default:
        return escaped(t);
    }
  }
  // `n` bytes of `from` at `w`, 32 a step: as many as 31 bytes more are
  // read and written after them.
  static char *PutPiece(char *w, const char *from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 32) std::memcpy(w + i, from + i, 32);
    return w + n;
  }
  static char *PutBytes(char *w, std::string_view s) {
    std::memcpy(w, s.data(), s.size());
    return w + s.size();
  }
  // The most a cell's start tag takes: `<div class="c`, two numbers, `-`
  // and ` r v">`.
  static constexpr std::size_t kCellTagRoom = 13 + 2 * 11 + 1 + 6;
  // A segment's start tag, at w (room for kCellTagRoom bytes and lateEnd):
  // its grid columns (`end` < 0: to the last; the late mark `lateEnd`
  // instead, where the end is not known yet), and "v" for a value.
  char *PutCellTag(int start, int end, bool right, char *w, std::string_view lateEnd = {}) const {
    w = PutBytes(w, std::string_view("<div class=\"c"));
    w = std::to_chars(w, w + 11, start).ptr;
    *w++ = '-';
    if (!lateEnd.empty())
      w = PutBytes(w, lateEnd);
    else if (end < 0)
      *w++ = 'e';
    else
      w = std::to_chars(w, w + 11, end).ptr;
    static constexpr std::string_view kEnds[] = {" v\">", "\">", " r v\">", " r\">"};
    return PutBytes(w, kEnds[(right ? 2 : 0) + (labelLine_ ? 1 : 0)]);
  }
  std::array<KeptLabels, 256> keptLabels_;
  std::size_t keptTurn_ = 0;

  void CellTag(int start, int end, std::string_view lateEnd, bool right, Markup *out) {
    out->Commit(
        PutCellTag(start, end, right, out->Reserve(kCellTagRoom + lateEnd.size()), lateEnd));
  }
  static std::string EndName(int end) { return end < 0 ? std::string("e") : std::to_string(end); }

  struct Placed;

  // One line of a property paragraph: its segments between tabs, each
  // placed in the grid column of its tab stop.  False when it shows
  // nothing.  A line that goes on from the last piece (`openStart`) begins
  // in its open segment; one that goes on in the next (`openEnd`) leaves its
  // last segment open, the end of its columns a mark resolved once the
  // segment after it (or the line's end) is known.
  // A row that shows nothing yet but the blanks a piece ends in, counted
  // (blanksAfter_), in a segment of their own, holds them (heldBlanks_): the segment
  // shows, beginning with them, or not at all, as what comes after them in
  // the next piece says, as it would in one piece.
  bool Row(const Line &line, const Grid &grid, const ValueContext &values, bool openStart,
           bool openEnd, Markup *out) {
    plain_.keep = false;
    std::size_t placed = 0;
    const bool wasHeld = openStart && heldBlanks_ > 0;
    bool continuing = openStart, stillOpen = false;
    for (Segments seg(line, openStart ? open_.tabs : 0); seg.Next();) {
      const std::size_t from = seg.from, i = seg.to;
      const int tabsBefore = seg.tabsBefore;
      const bool carry = continuing;
      continuing = false;
      const bool leaveOpen = openEnd && i == line.size();
      const ValueContext &context = labelLine_ ? card_ : values;
      if (carry && !wasHeld) {
        // The rest of the segment left open.
        stillOpen = leaveOpen;
        Runs(line, from, i, context, open_.collapse, true, stillOpen, out);
        if (!stillOpen) out->Append("</div>");
        continue;
      }
      if (carry) {  // held blanks that still show nothing
        heldBlanks_ = leaveOpen ? heldBlanks_ + blanksAfter_ : 0;
        continue;
      }
      if (i == from) continue;
      if (leaveOpen && blanksAfter_ > 0 && tabsBefore > 0 && placed == 0 &&
          (!openStart || wasHeld) && !Shows(line, from, i, context)) {
        heldBlanks_ = blanksAfter_;
        heldStyle_ = line[i - 1].style;
        open_.tabs = tabsBefore;
        continue;
      }
      if (placed == placed_.size()) placed_.emplace_back();
      Placed &pl = placed_[placed];
      pl.html.clear();
      const bool shows = leaveOpen
                             ? Runs(line, from, i, context, tabsBefore == 0, false, true, &pl.html)
                             : SegmentRuns(line, from, i, context, tabsBefore == 0, &pl.html);
      if (!shows && !leaveOpen) continue;
      ++placed;
      pl.start = 1;
      pl.end = -1;
      pl.right = false;
      pl.open = leaveOpen;
      pl.collapse = tabsBefore == 0;
      pl.tabs = tabsBefore;
      int tabsAt = tabsBefore;
      // An object alone on its line stands in the value column.
      if (tabsAt == 0 && !labelLine_ && line[from].kind == RunKind::Object)
        tabsAt = static_cast<int>(grid.stops.size());
      Column(grid, tabsAt, &pl);
    }
    if (openStart && !wasHeld && !stillOpen) {
      // The open segment ends where the first segment after it starts.
      if (!open_.right) {
        open_.end = placed > 0 && placed_[0].start > open_.start ? placed_[0].start : -1;
        late_[open_.mark] = EndName(open_.end);
      }
      placements_.insert({open_.start, open_.end});
    }
    for (std::size_t i = 0; i < placed; ++i) {
      Placed &pl = placed_[i];
      if (!pl.right) {
        pl.end = -1;
        if (i + 1 < placed && placed_[i + 1].start > pl.start) pl.end = placed_[i + 1].start;
      }
      if (pl.open) {
        // (its span and blank were noted as its runs were left open)
        OpenCellTag(pl, out);
        out->Append(pl.html);
        continue;
      }
      placements_.insert({pl.start, pl.end});
      CellTag(pl.start, pl.end, {}, pl.right, out);
      out->Append(pl.html);
      out->Append("</div>");
    }
    return placed > 0 || (openStart && !wasHeld);
  }

  // Whether the runs [from, to) of a line show something.
  bool Shows(const Line &line, std::size_t from, std::size_t to, const ValueContext &context) {
    shown_.clear();
    return Runs(line, from, to, context, false, false, false, &shown_);
  }

  // The grid columns of a segment after `tabsAt` tabs.
  static void Column(const Grid &grid, int tabsAt, Placed *pl) {
    const Grid::Cell cell = grid.CellAt(tabsAt);
    pl->start = cell.start;
    pl->end = cell.end;
    pl->right = cell.right;
  }

  // The start tag of a segment left open, which the next piece goes on.
  void OpenCellTag(const Placed &pl, Markup *out) {
    open_.start = pl.start;
    open_.end = pl.end;
    open_.right = pl.right;
    open_.collapse = pl.collapse;
    open_.tabs = pl.tabs;
    if (pl.right) {
      placements_.insert({pl.start, pl.end});
      CellTag(pl.start, pl.end, {}, true, out);
    } else {
      open_.mark = ++lateMarks_;
      CellTag(pl.start, 0, LateMark(open_.mark), false, out);
    }
  }

  // Held blanks before a segment that shows: its row goes into the page
  // up to them, a segment left open that they begin, as if the last piece
  // had shown them; the line goes on from there.
  void PutHeld(const Line &line, const StyleGrid &grid, const ValueContext &values) {
    std::size_t end = 0;
    while (end < line.size() && line[end].kind != RunKind::Tab) ++end;
    if (!Shows(line, 0, end, values)) return;
    Enter(Part::Properties);
    if (!propOpen_) out_.Put("<div class=\"prop\">\n");
    propOpen_ = true;
    Placed pl;
    pl.tabs = open_.tabs;
    Column(grid.grid, pl.tabs, &pl);
    shown_.clear();
    shown_.Append(grid.rowStart);
    OpenCellTag(pl, &shown_);
    shown_.Append(TagsOf(heldStyle_).span);
    out_.Put(shown_.View());
    out_.PutRepeated(' ', heldBlanks_);
    heldBlanks_ = 0;
    open_.span = heldStyle_;
    open_.blank = true;
  }

  // Text to show, decoded (printable ASCII is as it is).
  std::string_view Decoded(std::string_view bytes, const ValueContext &context) {
    if (ShownAsTheyAre(bytes, context)) return bytes;
    decoded_.clear();
    DecodeValue(bytes, context, &decoded_);
    return decoded_;
  }

  // The runs [from, to) of a line as HTML, appended to `out`; a type list as
  // one span "(a, b)".  Notes in plain_ what the line shows without markup.
  // False (and `out` as it was) when they show nothing.
  // A segment left open (`leaveOpen`) keeps its span open, and the next
  // piece goes on with it (`carry`).
  bool Runs(const Line &line, std::size_t from, std::size_t to, const ValueContext &context,
            bool collapse, bool carry, bool leaveOpen, Markup *outp) {
    Markup &out = *outp;
    const std::size_t mark = out.size();
    plain_.Clear();
    bool object = false;
    int openStyle = carry ? open_.span : -2;
    // The carried text goes on with the run it was cut from.
    bool blankBefore = carry && open_.blank;
    bool endsInBlank = false;
    auto open = [&](int style) __attribute__((always_inline)) {
      if (style == openStyle) return;
      if (openStyle != -2) out.Append("</span>");
      out.Append(TagsOf(style).span);
      openStyle = style;
    };
    auto close = [&] {
      if (openStyle != -2) out.Append("</span>");
      openStyle = -2;
    };
    // Only the card's own text closes up its blanks (not a label's).  A
    // label comes as markup already (`html`).
    // (inline at each use: it is the one step every run of text takes)
    auto text = [&](std::string_view t, int style, bool own, const std::string *html = nullptr)
        __attribute__((always_inline)) {
      if (t.empty()) return;
      if (collapse && own) {
        t = Collapse(t, blankBefore);
        blankBefore = false;
        if (t.empty()) return;
      }
      endsInBlank = t.back() == ' ';
      if (collapse && IsBlank(t)) {  // a blank between items needs no style
        close();
        out.Append(' ');
        plain_.Add(" ");
        return;
      }
      open(style);
      if (html != nullptr)
        out.Append(*html);
      else if (!AppendedAsBlanks(&out, t))
        AppendEscaped(&out, t);
      plain_.Add(t);
    };
    // The same of the card's own bytes when they are shown as they are,
    // which the escape finds as it goes; false, with nothing changed, when
    // they are not (and must be decoded first).
    auto textAsIs = [&](std::string_view t, int style, bool twoByte)
        __attribute__((always_inline)) {
      if (t.empty()) return true;
      const std::size_t at = out.size();
      const int wasOpen = openStyle;
      const bool hadBlankBefore = blankBefore, hadEndsInBlank = endsInBlank;
      if (collapse) {
        // (blanks are bytes shown as they are: closing them up first keeps
        // the answer)
        t = Collapse(t, blankBefore);
        blankBefore = false;
        if (t.empty()) return true;
      }
      endsInBlank = t.back() == ' ';
      if (collapse && IsBlank(t)) {
        close();
        out.Append(' ');
        plain_.Add(" ");
        return true;
      }
      open(style);
      if (!AppendedAsBlanks(&out, t) && !AppendShownEscaped(&out, t, twoByte)) {
        out.Truncate(at);
        openStyle = wasOpen;
        blankBefore = hadBlankBefore;
        endsInBlank = hadEndsInBlank;
        return false;
      }
      plain_.Add(t);
      return true;
    };
    auto types = [&](const Run &r) {
      TypesText(r, context);
      close();
      if (plain_.any && plain_.last != ' ') {
        out.Append(' ');
        plain_.Add(" ");
      }
      out.Append(TagsOf(r.style).types);
      AppendEscaped(&out, types_);
      out.Append(")</span>");
      plain_.Add("(");
      plain_.Add(types_);
      plain_.Add(")");
    };
    // A value shown as a link or a date: the text as written (blanks
    // around it outside the link), or the date in its ISO form.
    auto value = [&](std::string_view t, int style) {
      if (collapse) t = Collapse(t, false);
      if (dates_ && IsoDate(t, &date_)) {
        text(date_, style, false);
        return true;
      }
      // (a blank value is no link)
      const std::size_t lead = t.find_first_not_of(' ');
      if (link_ == LinkKind::None || lead == std::string_view::npos || !Href(link_, t))
        return false;
      const std::size_t end = t.find_last_not_of(' ') + 1;
      open(style);
      out.AppendRepeated(' ', lead);
      AppendLinkStart(&out, href_);
      AppendEscaped(&out, t.substr(lead, end - lead));
      out.Append("</a>");
      out.AppendRepeated(' ', t.size() - end);
      plain_.Add(t);
      return true;
    };
    for (std::size_t i = from; i < to; ++i) {
      const Run &r = line[i];
      switch (r.kind) {
        case RunKind::Text: {
          // A value in pieces is never a link or a date (each is short).
          if ((link_ != LinkKind::None || dates_) && !carry && !leaveOpen) {
            const std::string_view shown = Decoded(r.text, context);
            if (!value(shown, r.style)) text(shown, r.style, true);
            break;
          }
          if (!textAsIs(r.text, r.style, !ReadByTable(context)))
            text(Decoded(r.text, context), r.style, true);
          break;
        }
        case RunKind::Label: {
          const LabelText &label = LabelOf(r);
          text(label.shown, r.style, false, &label.html);
          break;
        }
        case RunKind::Types:
          types(r);
          break;
        case RunKind::Separator:
          text(" ", r.style, false);
          break;
        case RunKind::Object:
          close();
          object = true;
          out.Append(ObjectMark(r.object));
          break;
        case RunKind::Tab:
        case RunKind::LineEnd:
          break;
      }
    }
    if (leaveOpen && blanksAfter_ > 0 && to > from) {
      // The blanks the piece ends in, of its last run (held as a count).
      open(line[to - 1].style);
      out.AppendRepeated(' ', collapse && endsInBlank ? 0 : collapse ? 1 : blanksAfter_);
      plain_.Add(" ");
      endsInBlank = true;
    }
    if (leaveOpen) {
      open_.span = openStyle;
      open_.blank = endsInBlank;
      return true;
    }
    close();
    if (plain_.blank && !object && !carry) {
      out.Truncate(mark);
      return false;
    }
    return true;
  }

  // A label as it is shown and as markup, made once: the same few labels
  // stand in every card.  (Kept by identifier, and by text, which is the
  // same for an identifier but for a label the table lacks.)
  struct LabelText {
    std::string text, shown, html;
    const char *at = nullptr;  // where the text was (the label table's stay)
    bool known = false;
    bool asIs = false;  // shown as its bytes are
  };
  const LabelText &LabelOf(const Run &r) {
    LabelText &l = labelTexts_[static_cast<std::uint32_t>(r.label) % labelTexts_.size()];
    if (l.known && r.text.data() == l.at && r.text.size() == l.text.size()) return l;
    if (!l.known || l.text != r.text) {
      l.known = true;
      l.text = r.text;
      l.shown = Decoded(r.text, kLabels);
      l.html = EscapeHtml(l.shown);
      l.asIs = ShownAsTheyAre(r.text, kLabels);
    }
    l.at = r.text.data();
    return l;
  }
  std::array<LabelText, 64> labelTexts_;

  // Runs of blanks in label lines and headings close up to one
  // (`blankBefore`: the text before it, in the same run, ended in one).
  // Most text has none: it is given back as it is.
  std::string_view Collapse(std::string_view s, bool blankBefore) {
    // Blanks that close up only around the text leave a part of it.
    if (s.empty()) return s;
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return s.substr(0, blankBefore ? 0 : 1);
    const std::size_t last = s.find_last_not_of(' ') + 1;
    if (FindFirst<PairFinds<' '>>(s.data() + first, s.data() + last) == s.data() + last) {
      const std::size_t from = first > 0 && !blankBefore ? first - 1 : first;
      return s.substr(from, (last < s.size() ? last + 1 : last) - from);
    }
    const char *const end = s.data() + s.size();
    const char *p = s.data();
    std::size_t i = s.size();  // the first blank closed up
    if (blankBefore && p < end && *p == ' ') {
      i = 0;
    } else if (const char *pair = FindFirst<PairFinds<' '>>(p, end); pair != end) {
      i = static_cast<std::size_t>(pair + 1 - s.data());
    }
    if (i == s.size()) return s;
    collapsed_.resize(s.size());
    char *const start = collapsed_.data();
    std::memcpy(start, s.data(), i);
    char *w = start + i;
    bool blank = i > 0 ? s[i - 1] == ' ' : blankBefore;
    for (; i < s.size(); ++i) {
      const char ch = s[i];
      if (ch == ' ' && blank) continue;
      blank = ch == ' ';
      *w++ = ch;
    }
    collapsed_.resize(static_cast<std::size_t>(w - start));
    return collapsed_;
  }

  // The class attribute of a character style, the start tag of a span of
  // it and the rank of a heading in it, made at its first use.  The
  // filter's styles are a few small numbers: those are found by number.
  struct StyleTags {
    std::string cls;      // ` class="sN"`, or empty
    std::string span;     // `<span class="sN">`
    int rank = 0;         // of its character height; 0: no heading
    std::string heading;  // the start tag of a heading (or paragraph) of its rank
    std::string types;    // the start tag of a type list in it, and its "("
  };
  const StyleTags &TagsOf(int style) {
    const bool small = style >= -1 && style + 1 < kSmallStyles;
    if (small && smallStyleKnown_[static_cast<std::size_t>(style + 1)])
      return smallStyles_[static_cast<std::size_t>(style + 1)];
    return MakeTags(style, small);
  }
  [[gnu::noinline]] const StyleTags &MakeTags(int style, bool small) {
    auto it = styles_.find(style);
    if (it != styles_.end()) return it->second;
    StyleTags tags;
    if (style >= 0 && sheet_ != nullptr && sheet_->Find(style) != nullptr)
      tags.cls = " class=\"s" + std::to_string(style) + "\"";
    tags.span = "<span" + tags.cls + ">";
    const StyleDef *def = sheet_ != nullptr ? sheet_->Find(style) : nullptr;
    if (def != nullptr && def->charHeight > 0) {
      const auto rank = headingRank_.find(def->charHeight);
      if (rank != headingRank_.end()) tags.rank = rank->second;
    }
    tags.heading = "<" + std::string(HeadingTag(tags.rank)) + tags.cls + ">";
    tags.types = "<span class=\"types" + (style >= 0 ? " s" + std::to_string(style) : "") + "\">(";
    if (small) {
      smallStyleKnown_[static_cast<std::size_t>(style + 1)] = true;
      return smallStyles_[static_cast<std::size_t>(style + 1)] = std::move(tags);
    }
    return styles_.emplace(style, std::move(tags)).first->second;
  }

  std::string GridClass(const Grid &grid) {
    std::string cols;
    for (std::size_t i = 1; i < grid.boundaries.size(); ++i)
      cols += std::to_string(grid.boundaries[i] - grid.boundaries[i - 1]) + "px ";
    cols += "minmax(0,1fr)";
    auto it = grids_.find(cols);
    if (it != grids_.end()) return it->second;
    const std::string name = "g" + std::to_string(grids_.size());
    grids_[cols] = name;
    return name;
  }

  std::string Css() const {
    std::string css(PageStyleSheet());
    for (const auto &grid : grids_)
      css += "." + grid.second + "{grid-template-columns:" + grid.first + "}";
    for (const auto &placement : placements_) {
      const int start = placement.first, end = placement.second;
      css += ".c" + std::to_string(start) + "-" +
             (end < 0 ? std::string("e") : std::to_string(end)) +
             "{grid-column:" + std::to_string(start) + "/" + std::to_string(end) + "}";
    }
    for (const auto &entry : sheet_ != nullptr ? sheet_->styles : kNoStyles) {
      const int id = entry.first;
      const StyleDef &s = entry.second;
      if (s.kind != VW_STYLE_CHARACTER) continue;
      std::string rules;
      auto attr = [&style = s](int n) {
        auto it = style.attributes.find(n);
        return it == style.attributes.end() ? -1 : it->second;
      };
      if (attr(2) == 1) rules += "font-weight:bold;";
      if (attr(2) == 0) rules += "font-weight:normal;";
      if (attr(3) == 1) rules += "font-style:italic;";
      if (attr(3) == 0) rules += "font-style:normal;";
      if (attr(4) == 1) rules += "text-decoration:underline;";
      if (attr(4) == 0) rules += "text-decoration:none;";
      if (s.charHeight > 0) {
        // Character heights are in half-points.
        rules += "font-size:" + std::to_string(s.charHeight / 2) +
                 (s.charHeight % 2 != 0 ? ".5" : "") + "pt;";
      }
      if (!rules.empty()) css += ".s" + std::to_string(id) + "{" + rules + "}";
    }
    return css;
  }

  inline static const std::map<int, StyleDef> kNoStyles{};
  inline static const ValueContext kLabels{};  // the label table's texts
  ValueContext card_;                          // the card's, for label lines and the summary
  Output &out_;
  HtmlOptions options_;
  const StyleSheet *sheet_ = nullptr;
  std::map<int, int> headingRank_;  // character height -> heading level
  std::map<std::string, std::string> grids_;
  Placements placements_;
  struct Placed {
    Markup html;
    int start = 1, end = -1;
    bool right = false;
    bool open = false;  // left open: the line goes on in the next piece
    bool collapse = false;
    int tabs = 0;
  };
  // The segment a piece left open.
  struct OpenCell {
    int start = 1, end = -1;
    bool right = false, collapse = false;
    int tabs = 0;
    int mark = 0;   // its late mark
    int span = -2;  // the style of its open span (-2: none)
    bool blank = false;
  };
  OpenCell open_;
  std::size_t blanksAfter_ = 0;  // blanks after the paragraph's last run
  std::size_t heldBlanks_ = 0;   // blanks of the open row held (Row), of style heldStyle_
  int heldStyle_ = -1;
  Markup shown_;  // what Shows() makes of the runs it looks at
  bool labelLine_ = true, propOpen_ = false;
  std::int32_t label_ = 0;  // the property's label, from its first piece
  int lateMarks_ = 0;
  std::map<int, std::string> late_;  // texts of late marks not yet written
  std::vector<Placed> placed_;       // a row's segments (their buffers reused)
  std::map<int, StyleGrid> styleGrids_;
  static constexpr int kSmallStyles = 32;  // -1 (none) .. 30
  std::array<StyleTags, kSmallStyles> smallStyles_;
  std::array<bool, kSmallStyles> smallStyleKnown_{};
  std::map<int, StyleTags> styles_;  // the others
  Markup row_;                       // a property's row, put together before it goes into the page
  std::string decoded_, collapsed_, types_;
  // What the runs being written show without markup: whether there is
  // anything, whether it is all blank, its last byte; the text itself only
  // where it is kept (a summary line's, for the name).
  struct Plain {
    std::string text;
    bool keep = false;
    bool any = false, blank = true;
    char last = ' ';
    void Clear() {
      text.clear();
      any = false;
      blank = true;
      last = ' ';
    }
    [[gnu::always_inline]] void Add(std::string_view t) {
      if (t.empty()) return;
      any = true;
      last = t.back();
      // (most texts begin with what they show)
      blank = blank && t[0] == ' ' && IsBlank(t);
      if (keep) text += t;
    }
  };
  Plain plain_;
  std::string title_;
  int cards_ = 0;
  Part part_ = Part::None;
  // The label identifiers of the properties a portrait shows.
  static constexpr std::int32_t kPhotoLabel = 79402, kLogoLabel = 79396;
  const PageWords &words_;
  std::vector<Paragraph> summary_;  // the summary block held (buffers reused)
  struct HeldAt {
    std::size_t position;  // among the summary's paragraphs
    int mark;              // the late mark it is written at (0: none)
  };
  std::vector<HeldAt> heldAt_;
  std::size_t held_ = 0;
  std::size_t summaryParagraphs_ = 0;          // of the card so far
  int pieceRank_ = 0;                          // the heading rank of the summary line
  bool keepTitle_ = false, keepName_ = false;  // it is the name kept
  Markup heading_;
  LinkKind link_ = LinkKind::None;  // what the text being written links to
  bool dates_ = false;              // the text being written is a date
  std::string date_, entry_;
  // The href of the value being written (Href), and the last few made: the
  // values of the summary's links stand among the properties again.
  std::string_view href_;
  struct KnownHref {
    LinkKind kind = LinkKind::None;
    bool links = false;
    std::string value, href;
  };
  std::array<KnownHref, 8> hrefs_;
  std::size_t hrefTurn_ = 0;
  // Whether `value` is a link of `kind` (LinkTarget), its href then in
  // href_.  (Blanks around a value are no part of its href.)
  bool Href(LinkKind kind, std::string_view value) {
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string_view::npos
                ? std::string_view()
                : value.substr(first, value.find_last_not_of(' ') + 1 - first);
    for (const KnownHref &k : hrefs_) {
      if (k.kind == kind && k.value == value) {
        href_ = k.href;
        return k.links;
      }
    }
    KnownHref &k = hrefs_[hrefTurn_++ % hrefs_.size()];
    k.kind = kind;
    k.value.assign(value);
    k.links = LinkTarget(kind, value, &k.href);
    href_ = k.href;
    return k.links;
  }
  bool portrait_ = false;  // the card's portrait is shown
  std::string cardName_;
  PageBody contents_;  // the contents list's entries
};

}  // namespace

PageWriter *NewHtmlWriter(Output *out, const HtmlOptions &options) {
  return new HtmlWriter(out, options);
}

}  // namespace vcfhost
