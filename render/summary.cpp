// The summary block that opens every card: name, title, organisation,
// address, telephones, e-mail addresses and URLs, each read again from the
// position the index pass recorded.
#include "input/byte_scan.h"
#include "input/input_stream.h"
#include "output/host_calls.h"
#include "output/output.h"
#include "render/render.h"
#include "values/values.h"

namespace {

// Positions the reader at a recorded value with nothing held.  The end of
// the input is forgotten: it is met again where it really is, so one value
// cut short does not silence the others.  The card's values and then the
// output pass come back to the card's start: what is read is read from
// there.
void SeekValue(ProcBlock *b, Position pos) {
  b->save.pushbackPending = 0;
  b->work.atEof = 0;
  SeekInputFrom(b->work.input, static_cast<std::uint32_t>(pos), CardStartPosition(b));
}

// A value that the plain reader reads, in place, where it is a line whole
// in the buffered stretch that ends there unfolded: its bytes after the
// leading blanks go out as EmitPlainValue would hand them over, with no
// seek and no reading.  The summary's values and the output pass after them
// each seek to where they read, so the reader's state may stay as it is.
// False, with nothing done, for any other value.
bool EmitBufferedLine(ProcBlock *b, Position pos, std::int32_t encoding) {
  if (encoding == kEncQuotedPrintable || HasEscapes(b, encoding)) return false;
  InputBlock *in = b->work.input;
  const std::uint8_t *p = pos < 0 ? nullptr : BufferedAt(in, static_cast<std::uint32_t>(pos));
  if (p == nullptr) return false;
  const std::uint8_t *const end = in->buffer + in->fillCount;
  while (p < end && *p == ' ') ++p;
  // A tab, which goes out as OutSpecial, is left to the careful reader.
  const std::uint8_t *const lineEnd = FindBuffered<kByteLineBreak | kByteTab>(in, p, end);
  if (lineEnd == end || *lineEnd == '\t' || EndingLineBreak(lineEnd, end) == nullptr) return false;
  const CharSink sink(b);
  TakeEach(p, std::size_t{0}, static_cast<std::size_t>(lineEnd - p),
           [&](std::uint8_t c) { sink.PutNonTab(c); });
  return true;
}

void ReadValueAt(ProcBlock *b, Position pos, std::int32_t encoding) {
  if (EmitBufferedLine(b, pos, encoding)) return;
  SeekValue(b, pos);
  EmitValue(b, encoding);
}

void ReadComponentsAt(ProcBlock *b, Position pos, std::int32_t encoding) {
  SeekValue(b, pos);
  SplitComponents(b, encoding);
}

void EmitSummaryName(ProcBlock *b) {
  const SaveArea &s = b->save;
  const WorkArea &w = b->work;
  ApplyStyle(b, w.styleHeading1);
  if (s.fnPos != kNoPosition) {
    ReadValueAt(b, s.fnPos, s.fnEncoding);
    EndParagraph(b);
  } else if (s.nPos != kNoPosition) {
    ReadComponentsAt(b, s.nPos, s.nEncoding);
    // prefix, given, additional, family, suffix
    constexpr int kOrder[] = {3, 1, 2, 0, 4};
    for (int i = 0; i < 5; ++i) {
      if (i > 0) OutSpecial(b, VW_SPECIAL_SEPARATOR);
      EmitText(w.components[kOrder[i]], 0, b);
    }
    EndParagraph(b);
  }
}

void EmitSummaryTitle(ProcBlock *b) {
  if (b->save.titlePos == kNoPosition) return;
  ApplyStyle(b, b->work.styleHeading2);
  ReadValueAt(b, b->save.titlePos, b->save.titleEncoding);
  EndParagraph(b);
}

void EmitSummaryOrg(ProcBlock *b) {
  if (b->save.orgPos == kNoPosition) return;
  ApplyStyle(b, b->work.styleHeading3);
  SeekValue(b, b->save.orgPos);
  ValueComponents value = StartValue(b, b->save.orgEncoding);
  for (int k = 0; k < kComponentCount; ++k) {
    if (ShowComponent(value, 0)) OutSpecial(b, VW_SPECIAL_LINE_END);
  }
  FinishValue(value);
  EndParagraph(b);
}

// A structured address: locality, region and postal code share a line.
void EmitAddressComponents(ProcBlock *b) {
  const auto &c = b->work.components;
  for (int i = 0; i < kComponentCount; ++i) {
    if (c[i][0] == '\0') continue;
    if (i == 3 && c[4][0] != '\0') {
      EmitText(c[i], 0, b);
      EmitOwnText(", ", b);
    } else if (i == 4 && c[5][0] != '\0') {
      EmitText(c[i], 0, b);
      EmitOwnText("   ", b);
    } else {
      EmitText(c[i], 1, b);
    }
  }
}

// A delivery label wins over a structured address, the international one
// over the domestic one.
void EmitSummaryAddress(ProcBlock *b) {
  const SaveArea &s = b->save;
  const bool isLabel = s.intlLabelPos != kNoPosition || s.domLabelPos != kNoPosition;
  Position pos = kNoPosition;
  std::int32_t encoding = 0;
  if (s.intlLabelPos != kNoPosition) {
    pos = s.intlLabelPos;
  } else if (s.domLabelPos != kNoPosition) {
    pos = s.domLabelPos;
  } else if (s.intlAdrPos != kNoPosition) {
    pos = s.intlAdrPos;
    encoding = s.intlAdrEncoding;
  } else if (s.domAdrPos != kNoPosition) {
    pos = s.domAdrPos;
    encoding = s.domAdrEncoding;
  } else {
    return;
  }
  SeekValue(b, pos);
  ApplyStyle(b, b->work.styleHeading4);
  if (isLabel) {
    EmitValue(b, s.labelEncoding);
  } else {
    SplitComponents(b, encoding);
    EmitAddressComponents(b);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  EndParagraph(b);
}

// The bits that mirror a whole set of TYPE flags as the card index keeps
// it: all that the type list reads, so the flags themselves stay as they
// are (clear, as after every property).  A flag restored with the save area
// may hold any value: all but 0 mean set.
void SetTypeBits(WorkArea &w, const TypeSet &types) {
  std::uint64_t set = 0;
  int i = 0;
#if defined(VCF_SCAN_SSE2)
  // Sixteen flags at a time, narrowed to a byte each (0 stays 0, anything
  // else is set), then one bit each.
  for (; i + 16 <= kTypeFlagCount; i += 16) {
    const auto *f = reinterpret_cast<const __m128i *>(&types.flag[i]);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(f), zero),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(f + 1), zero));
    const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(f + 2), zero),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(f + 3), zero));
    const auto unset = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    set |= (unset ^ 0xFFFFu) << i;
  }
  // The flags left, four at a time.
  for (; i + 4 <= kTypeFlagCount; i += 4) {
    const __m128i unset = _mm_cmpeq_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(&types.flag[i])), _mm_setzero_si128());
    set |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(unset)) ^ 0xF) << i;
  }
#endif
  for (; i < kTypeFlagCount; ++i) set |= static_cast<std::uint64_t>(types.flag[i] != 0) << i;
  w.typeBits[0] = static_cast<std::uint32_t>(set);
  w.typeBits[1] = static_cast<std::uint32_t>(set >> 32);
}

// Telephones and e-mail addresses: each value followed by its type list.
void EmitTypedList(ProcBlock *b, const Position (&pos)[kIndexEntries],
                   const std::int32_t (&encoding)[kIndexEntries],
                   const TypeSet (&types)[kIndexEntries]) {
  ApplyStyle(b, b->work.styleHeading4);
  for (int i = 0; i < kIndexEntries && pos[i] != kNoPosition; ++i) {
    ReadValueAt(b, pos[i], encoding[i]);
    SetTypeBits(b->work, types[i]);
    EmitTypeList(b);
  }
  EndParagraph(b);
  b->work.typeBits[0] = b->work.typeBits[1] = 0;
}

void EmitSummaryUrls(ProcBlock *b) {
  const SaveArea &s = b->save;
  ApplyStyle(b, b->work.styleHeading4);
  for (int i = 0; i < kIndexEntries && s.urlPos[i] != kNoPosition; ++i) {
    if (i > 0) OutSpecial(b, VW_SPECIAL_LINE_END);
    ReadValueAt(b, s.urlPos[i], s.urlEncoding[i]);
  }
  OutSpecial(b, VW_SPECIAL_LINE_END);
  EndParagraph(b);
}

}  // namespace

void EmitSummary(ProcBlock *b) {
  const SaveArea &s = b->save;
  EmitSummaryName(b);
  EmitSummaryTitle(b);
  EmitSummaryOrg(b);
  EmitSummaryAddress(b);
  EmitTypedList(b, s.telPos, s.telEncoding, s.telTypes);
  EmitTypedList(b, s.emailPos, s.emailEncoding, s.emailTypes);
  EmitSummaryUrls(b);
  OutSpecial(b, VW_SPECIAL_LINE_END);
}
