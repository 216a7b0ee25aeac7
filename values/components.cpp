// Structured values: up to seven components separated by ";", each kept
// to 255 characters, in the block's component buffers or on their way to
// the host as they are read.
#include <cstring>

#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "values/qp_escape.h"
#include "values/values.h"

namespace {

constexpr int kComponentMax = kTextSize - 1;

// Bytes that end a run of plain component text: ";" (the next component)
// and line breaks (for NextChar to resolve).
constexpr ByteClass kComponentStops = kByteSemicolon | kByteLineBreak;

// The same for a component with escapes: a backslash is looked at too.
constexpr ByteClass kEscapedComponentStops = kComponentStops | kByteBackslash;

// Where a component's bytes go as the readers below read them.  Each kind
// counts what a component buffer would keep, the first kComponentMax bytes,
// and takes the bytes that end nothing as runs straight from the input
// buffer, with none of its kRunStops among them.

// Into one of the block's component buffers, ended by a zero byte.
class KeptComponent {
 public:
  static constexpr ByteClass kRunStops = 0;
  explicit KeptComponent(char *dest) : dest_(dest) {}
  int Room() const { return kComponentMax - length_; }
  void Put(std::uint8_t c) {
    if (length_ < kComponentMax) dest_[length_++] = static_cast<char>(c);  // untrusted size
  }
  void PutRun(const std::uint8_t *p, int n) {
    if (n > 0) std::memcpy(dest_ + length_, p, static_cast<std::size_t>(n));
    length_ += n;
  }
  void End() { dest_[length_] = '\0'; }

 private:
  char *dest_;
  int length_ = 0;
};

// A run of bytes to OutChar as they are, in a routine of its own, so that
// its loop keeps the sink and the run in registers: the host's routine may
// write anywhere, and the readers' state would be loaded again after every
// call.  A plain loop: a component's runs are short, and the unrolled
// loop's entry, which depends on the run's length, is mispredicted more
// often than its fewer loop steps save.
[[gnu::noinline]] void PutEach(const CharSink &sink, const std::uint8_t *p, int n) {
  const CharSink own = sink;
  for (const std::uint8_t *const end = p + n; p < end; ++p) own.PutNonTab(*p);
}

// Straight to the host, as EmitText writes the buffer the component would
// have filled: the first zero byte ends what is shown, tabs and line feeds
// go out by their rule.  The lead's tabs go before the first byte shown, so
// that an empty component shows nothing.
class ShownComponent {
 public:
  // Tabs and zero bytes are taken one at a time, by Put.
  static constexpr ByteClass kRunStops = kByteTab | kByteNul;
  ShownComponent(ProcBlock *b, int leadTabs) : b_(b), sink_(b), lead_(leadTabs) {}
  int Room() const { return kComponentMax - length_; }
  void Put(std::uint8_t c) {
    if (length_ == kComponentMax) return;  // untrusted size
    ++length_;
    if (cut_) return;
    if (!IsTextSpecial(c)) {
      Show();
      sink_.PutNonTab(c);
    } else if (c != '\0') {
      Show();
      PutTextByte(c, sink_, b_);
    } else {
      cut_ = true;
    }
  }
  void PutRun(const std::uint8_t *p, int n) {
    length_ += n;
    if (cut_ || n <= 0) return;
    Show();
    PutEach(sink_, p, n);
  }
  bool Shown() const { return shown_; }

 private:
  void Show() {
    if (shown_) return;
    shown_ = true;
    for (int i = 0; i < lead_; ++i) OutSpecial(b_, VW_SPECIAL_TAB);
  }

  ProcBlock *b_;
  CharSink sink_;
  int lead_;
  int length_ = 0;
  bool cut_ = false;  // a zero byte was met
  bool shown_ = false;
};

// Read and dropped, counted all the same: the readers end a component at
// the same byte whatever its bytes go to.
class DroppedComponent {
 public:
  static constexpr ByteClass kRunStops = 0;
  int Room() const { return kComponentMax - length_; }
  void Put(std::uint8_t) {
    if (length_ < kComponentMax) ++length_;
  }
  void PutRun(const std::uint8_t *, int n) { length_ += n; }

 private:
  int length_ = 0;
};

// The end of a quoted-printable component at 0xFF: only the real end of the
// input ends the document.
std::int16_t EndAtByteFF(ProcBlock *b, int raw) {
  if (raw == kEndOfInput) b->work.atEof = 1;
  return 1;
}

// Skips the rest of an overlong quoted-printable component; escapes are
// consumed and end nothing.
std::int16_t SkipQpComponentRest(ProcBlock *b) {
  InputBlock *in = b->work.input;
  for (;;) {
    const int raw = ReadChar(in);
    const auto c = static_cast<std::uint8_t>(raw);
    if (c == ';') return 0;
    if (IsLineBreak(c)) return 1;
    if (c == kEofByte) return EndAtByteFF(b, raw);
    std::uint8_t dropped = 0;
    if (c == '=') DecodeQpEscape(&dropped, b);
  }
}

// Hands the buffered bytes of a plain component up to the next ";" or line
// break (or one of the component's own stops) straight from the input
// buffer, as much of the run as fits; what ends the run is left for
// NextChar, which resolves line breaks and refills.  Nothing may be held.
template <ByteClass kStops, typename Component>
void TakeComponentBytes(ProcBlock *b, Component &component) {
  if (b->save.pushbackPending == 1) return;
  // Not ScanBuffered: the run is counted whole, as much of it as fits.
  InputBlock *in = b->work.input;
  const std::uint8_t *const p = in->cursor;
  const std::uint8_t *const stop =
      FindBuffered<kStops | Component::kRunStops>(in, p, BufferedEnd(in));
  const auto run = static_cast<int>(stop - p);
  component.PutRun(p, run < component.Room() ? run : component.Room());  // untrusted size
  TakeBufferedTo(in, stop);
}

// Bytes that a quoted-printable component's reader must look at: ";" (the
// next component), line breaks, 0xFF and "=".
constexpr ByteClass kQpComponentStops = kByteSemicolon | kQpTextEnds | kByteEquals;

// Hands over the buffered bytes of a quoted-printable component that need
// no care, a byte at a time (components are short: a vector search costs
// more than it finds): bytes that end nothing, and the escapes that
// IsBufferedPlainEscape tells, decoded as QpEscape decodes them (a decoded
// CR is not kept).  What ends the run is left for the careful reader.
template <typename Component>
void TakeQpComponentBytes(InputBlock *in, Component &component) {
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const end = BufferedEnd(in);
  while (component.Room() > 0 && p < end) {  // untrusted size
    const std::uint8_t c = *p;
    if (!HasClass(c, kQpComponentStops)) {
      component.Put(c);
      ++p;
      continue;
    }
    if (c != '=' || !IsBufferedPlainEscape(p, end)) break;
    const int decoded = PlainEscapeByte(p);
    if (decoded >= 0 && decoded != '\r') component.Put(static_cast<std::uint8_t>(decoded));
    p += 3;
  }
  TakeBufferedTo(in, p);
}

// The readers of one component, whatever its bytes go to: 0 at ";", 1 at
// the end of the value.

template <typename Component>
std::int16_t ReadEscaped(ProcBlock *b, Component &component) {
  EscapedText text(b);
  std::uint8_t c = 0;
  TextPiece piece = text.Next(&c);
  while (piece == kTextChar && IsBlank(c)) piece = text.Next(&c);  // leading blanks are dropped
  for (;;) {
    if (piece == kTextEnd || (piece == kTextChar && c == ';')) break;
    component.Put(piece == kTextLineBreak ? '\n' : c);
    if (text.Idle()) TakeComponentBytes<kEscapedComponentStops>(b, component);
    piece = text.Next(&c);
  }
  return piece == kTextEnd ? 1 : 0;
}

template <typename Component>
std::int16_t ReadPlain(ProcBlock *b, Component &component) {
  std::uint8_t c = 0;
  std::int16_t eol = NextChar(&c, b);
  if (!eol && c == ';') return 0;
  while (!eol && IsBlank(c)) {  // leading blanks are dropped
    eol = NextChar(&c, b);
    if (!eol && c == ';') return 0;
  }
  if (eol) return 1;
  for (;;) {
    component.Put(c);
    TakeComponentBytes<kComponentStops>(b, component);
    eol = TakeBufferedLineEnd(b) ? 1 : NextChar(&c, b);
    if (eol || c == ';') break;
  }
  return eol ? 1 : 0;
}

// ReadPlain over a value whose line lies whole in the buffered stretch,
// with nothing held, and ends there unfolded (StartValue finds it): its
// components end at ";" or at lineEnd alone, and are read from p, which is
// left after the ";", as runs between the bytes that end them or need the
// component's care.
template <typename Component>
std::int16_t ReadPlainInLine(const std::uint8_t *&p, const std::uint8_t *lineEnd,
                             const std::uint8_t *readable, Component &component) {
  while (p < lineEnd && IsBlank(*p)) ++p;  // leading blanks are dropped
  for (;;) {
    const std::uint8_t *const stop =
        FindFirstOf<kByteSemicolon | Component::kRunStops>(p, lineEnd, readable);
    const auto run = static_cast<int>(stop - p);
    component.PutRun(p, run < component.Room() ? run : component.Room());  // untrusted size
    p = stop;
    if (p == lineEnd) return 1;
    if (*p++ == ';') return 0;
    component.Put(p[-1]);
  }
}

// Where the component being read, the v.read-th, ends on a line whose
// components StartValue found: at its ";" or at the line's break.
const std::uint8_t *SplitEnd(const ValueComponents &v) {
  const int index = v.read - 1;
  return index < v.splitCount ? v.splits[index] : v.lineEnd;
}

// ReadPlainInLine where StartValue found the component's end with the
// line's (v.splits): a component with none of its kRunStops in its line is
// its run from p, after the leading blanks, to that end.
template <typename Component>
std::int16_t ReadPlainSplit(const std::uint8_t *&p, const ValueComponents &v,
                            Component &component) {
  const std::uint8_t *const stop = SplitEnd(v);
  while (p < stop && IsBlank(*p)) ++p;  // leading blanks are dropped
  const auto run = static_cast<int>(stop - p);
  component.PutRun(p, run < component.Room() ? run : component.Room());  // untrusted size
  if (stop == v.lineEnd) return 1;
  p = stop + 1;
  return 0;
}

// ReadQp over a quoted-printable value whose line lies whole in the
// buffered stretch and whose escapes all end before its line break
// (StartValue finds it): its components end at ";" or at lineEnd alone, and
// are read from p, which is left after the ";", a byte or an escape at a
// time (the escapes are many and the runs between them short).
template <typename Component>
[[gnu::always_inline]] inline std::int16_t ReadQpInLine(const std::uint8_t *&p,
                                                        const std::uint8_t *lineEnd,
                                                        Component &component) {
  for (;;) {
    // Full (untrusted size): the rest is dropped, as SkipQpComponentRest
    // drops it.
    if (component.Room() == 0) {
      for (; p < lineEnd; p += *p == '=' ? 3 : 1) {
        if (*p == ';') {
          ++p;
          return 0;
        }
      }
      return 1;
    }
    if (p == lineEnd) return 1;
    const std::uint8_t c = *p;
    if (c == ';') {
      ++p;
      return 0;
    }
    if (c == '=') {
      const std::uint8_t decoded = QpEscapeByte(p[1], p[2]);
      if (decoded != '\r') component.Put(decoded);
      p += 3;
    } else {
      component.Put(c);
      ++p;
    }
  }
}

template <typename Component>
std::int16_t ReadQp(ProcBlock *b, Component &component) {
  InputBlock *in = b->work.input;
  while (component.Room() > 0) {  // untrusted size
    TakeQpComponentBytes(in, component);
    if (component.Room() == 0) break;
    const int raw = ReadChar(in);
    auto c = static_cast<std::uint8_t>(raw);
    if (IsLineBreak(c)) return 1;
    if (c == ';') return 0;
    if (c == kEofByte) return EndAtByteFF(b, raw);
    if (c == '=' && (DecodeQpEscape(&c, b) != 0 || c == '\r')) continue;
    component.Put(c);
  }
  return SkipQpComponentRest(b);
}

// The reader of a component of that encoding, in the card's version.  Out
// of line: the common path reads from a line found at once.
template <typename Component>
[[gnu::noinline]] std::int16_t ReadComponentAs(ProcBlock *b, std::int32_t encoding,
                                               Component &component) {
  if (encoding == kEncQuotedPrintable) return ReadQp(b, component);
  return HasEscapes(b, encoding) ? ReadEscaped(b, component) : ReadPlain(b, component);
}

// The next component of the value, as ReadComponentAs reads it: on the
// line that StartValue found, straight from the buffer.  Its line's end is
// taken, when it ends the value, as the careful reader takes it (plain:
// with the next line's first byte held; quoted-printable: the line break
// alone).
template <typename Component>
void ReadNext(ValueComponents &v, Component &component) {
  if (v.ended || v.read == kComponentCount) return;
  ++v.read;
  if (v.lineEnd == nullptr) {
    v.ended = ReadComponentAs(v.b, v.encoding, component) == 1;
    return;
  }
  InputBlock *in = v.b->work.input;
  const std::uint8_t *p = in->cursor;
  const std::uint8_t *const readable = in->buffer + kInputBufferSize;
  if (v.encoding == kEncQuotedPrintable) {
    v.ended = ReadQpInLine(p, v.lineEnd, component) == 1;
    TakeBufferedTo(in, v.ended ? v.nextLine : p);
    return;
  }
  if (!v.special || (Component::kRunStops & (kByteTab | kByteNul)) == 0) {
    v.ended = ReadPlainSplit(p, v, component) == 1;
  } else {
    v.ended = ReadPlainInLine(p, v.lineEnd, readable, component) == 1;
  }
  if (v.ended) {
    HoldLineStart(v.b, v.nextLine);
  } else {
    TakeBufferedTo(in, p);
  }
}

// A reader of the buffered kind into component buffer index.
template <std::int16_t (*kRead)(ProcBlock *, KeptComponent &)>
std::int16_t KeepComponent(int index, ProcBlock *b) {
  KeptComponent component(b->work.components[index]);
  const std::int16_t ended = kRead(b, component);
  component.End();
  return ended;
}

}  // namespace

namespace {

// The line break of a quoted-printable value from p on, before end, when
// the value ends there: the first line break or 0xFF is a line break, and
// every escape before it ends before it (so that none is a soft line break
// or takes the line break).  Null for anything else.
const std::uint8_t *QpLineEnd(const InputBlock *in, const std::uint8_t *p,
                              const std::uint8_t *end) {
  const std::uint8_t *const lineEnd = FindBuffered<kQpTextEnds>(in, p, end);
  if (lineEnd == end || *lineEnd == kEofByte) return nullptr;
  for (p = FindBuffered<kByteEquals>(in, p, lineEnd); p != lineEnd;
       p = FindBuffered<kByteEquals>(in, p + 3, lineEnd)) {
    if (lineEnd - p < 3) return nullptr;
  }
  return lineEnd;
}

}  // namespace

ValueComponents StartValue(ProcBlock *b, std::int32_t encoding) {
  // The splits are left as they are: only those counted are read.
  ValueComponents v;
  v.b = b;
  v.encoding = encoding;
  v.read = 0;
  v.ended = false;
  v.lineEnd = nullptr;
  v.nextLine = nullptr;
  v.splitCount = 0;
  v.special = false;
  const InputBlock *in = b->work.input;
  if (b->save.pushbackPending == 1 || in->bytesLeft <= 0) return v;
  const std::uint8_t *const end = BufferedEnd(in);
  if (encoding == kEncQuotedPrintable) {
    v.lineEnd = QpLineEnd(in, in->cursor, end);
    if (v.lineEnd != nullptr) v.nextLine = v.lineEnd + 1;
    return v;
  }
  // Plain text with escapes is left to its reader.
  if (HasEscapes(b, encoding)) return v;
  // Counted here, not in v, so that the count stays in a register.
  const std::uint8_t *lineEnd = end;
  int splits = 0;
  bool special = false;
  ForEachOf<kByteLineBreak | kByteSemicolon | kByteTab | kByteNul>(
      in->cursor, end, in->buffer + kInputBufferSize, [&](const std::uint8_t *q) {
        if (*q == ';') {
          if (splits < kComponentCount) v.splits[splits++] = q;
          return true;
        }
        if (IsLineBreak(*q)) {
          lineEnd = q;
          return false;
        }
        special = true;
        return true;
      });
  v.splitCount = splits;
  v.special = special;
  v.nextLine = EndingLineBreak(lineEnd, end);
  if (v.nextLine != nullptr) v.lineEnd = lineEnd;
  return v;
}

void FinishValue(ValueComponents &v) {
  while (!v.ended && v.read < kComponentCount) {
    DroppedComponent component;
    ReadNext(v, component);
  }
  if (v.ended) return;
  SkipValueAs(v.b, v.encoding);  // an eighth component and beyond are dropped
  v.ended = true;
}

bool ShowNextComponent(ValueComponents &v, int leadTabs) {
  ShownComponent component(v.b, leadTabs);
  ReadNext(v, component);
  return component.Shown();
}

std::int16_t ReadEscapedComponent(int index, ProcBlock *b) {
  return KeepComponent<ReadEscaped<KeptComponent>>(index, b);
}

std::int16_t ReadPlainComponent(int index, ProcBlock *b) {
  return KeepComponent<ReadPlain<KeptComponent>>(index, b);
}

std::int16_t ReadQpComponent(int index, ProcBlock *b) {
  return KeepComponent<ReadQp<KeptComponent>>(index, b);
}

void SplitComponents(ProcBlock *b, std::int32_t encoding) {
  ValueComponents v = StartValue(b, encoding);
  for (auto &buffer : b->work.components) {
    KeptComponent component(buffer);
    ReadNext(v, component);
    component.End();
  }
  FinishValue(v);
}
