// Output primitives: the label identifiers, the character sink and the ways
// text reaches the host (a character, a text of the card, one of the
// filter's own texts, a label).  Every folder
// that writes to the host uses these; the renderers build on them.
#pragma once

#include "block/block.h"
#include "input/byte_class.h"
#include "output/host_calls.h"

// Label identifiers.
enum LabelId : std::int32_t {
  kLabelUrlNote = 79386,
  kLabelCidNote = 79387,
  kLabelAdr = 79388,
  kLabelBday = 79391,
  kLabelEmail = 79392,
  kLabelFn = 79393,
  kLabelGeo = 79394,
  kLabelKey = 79395,
  kLabelLogo = 79396,
  kLabelLabel = 79397,
  kLabelMailer = 79398,
  kLabelN = 79399,
  kLabelNote = 79400,
  kLabelOrg = 79401,
  kLabelPhoto = 79402,
  kLabelRev = 79403,
  kLabelRole = 79404,
  kLabelSound = 79405,
  kLabelTel = 79406,
  kLabelTitle = 79407,
  kLabelTz = 79408,
  kLabelUid = 79409,
  kLabelUrl = 79410,
  kLabelVersion = 79411,
  kLabelNFirst = 79412,     // N components 0..4
  kLabelAdrFirst = 79417,   // ADR components 0..6
  kLabelTypeFirst = 79424,  // TYPE flags 0..28
  kLabelTypeX509 = 79453,
  kLabelTypePgp = 79454,
};

// Primitives.
// Stands in for OutChar while the slot holds the empty routine, so that a
// stretch of characters needs no test per character.
extern "C" std::int32_t VW_CALL DropChar(std::int32_t ch, VwUser user1, VwUser user2);

// The OutChar routine and the user values, loaded once for a stretch of
// characters: the host must not change them while the filter is working.
struct CharSink {
  VwOutCharFn outChar;
  VwUser user1;
  VwUser user2;
  explicit CharSink(const ProcBlock *b)
      : outChar(b->host.slots[VW_SO_CHAR - 1] == NoOpRoutine
                    ? DropChar
                    : reinterpret_cast<VwOutCharFn>(b->host.slots[VW_SO_CHAR - 1])),
        user1(b->host.user1),
        user2(b->host.user2) {}
  // A character known not to be a tab.
  void PutNonTab(std::uint16_t ch) const { outChar(ch, user1, user2); }
  // Any character: a tab always goes out as OutSpecial 1.
  void Put(std::uint16_t ch, ProcBlock *b) const {
    if (ch == '\t') {
      OutSpecial(b, VW_SPECIAL_TAB);
    } else {
      PutNonTab(ch);
    }
  }
};

// Declared only: an own text that needs EmitText's care fails to compile.
void OwnTextHasTabOrLineFeed();

// A text written in the filter's code, checked as it is compiled to hold no
// tab and no line feed, so that its bytes go to OutChar as they are, and
// measured then, so that its loop may be unrolled.
struct OwnText {
  const char *text;
  std::size_t length = 0;
  consteval OwnText(const char *literal) : text(literal) {
    for (; literal[length] != '\0'; ++length) {
      if (literal[length] == '\t' || literal[length] == '\n') OwnTextHasTabOrLineFeed();
    }
  }
};

// An own text through a sink that the caller keeps.
inline void EmitOwnText(OwnText own, const CharSink &sink) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < own.length; ++i)
    sink.PutNonTab(static_cast<std::uint8_t>(own.text[i]));
}
inline void EmitOwnText(OwnText own, ProcBlock *b) { EmitOwnText(own, CharSink(b)); }

// A character to the host, by the sink's rule.
inline void EmitChar(std::uint16_t ch, ProcBlock *b) { CharSink(b).Put(ch, b); }

// The bytes of a text of the card that are not handed over as they are: the
// zero byte that ends it, the line feed and the tab.  They all lie at or
// below the line feed, so that most bytes are told by one comparison.
constexpr ByteClass kTextSpecials = kByteNul | kByteLf | kByteTab;
constexpr bool SpecialsLieLow() {
  for (int c = '\n' + 1; c < 256; ++c) {
    if (HasClass(c, kTextSpecials)) return false;
  }
  return true;
}
static_assert(SpecialsLieLow(), "no byte above the line feed is special");
inline bool IsTextSpecial(std::uint8_t c) { return c <= '\n' && HasClass(c, kTextSpecials); }

// A byte of a text other than its zero byte, by the rules of a text: a tab
// goes out as OutSpecial 1, a line feed as a line end and the two tabs that
// put the next line in the value column.
inline void PutTextByte(std::uint8_t c, const CharSink &sink, ProcBlock *b) {
  if (c == '\n') {
    OutSpecial(b, VW_SPECIAL_LINE_END);
    OutSpecial(b, VW_SPECIAL_TAB);
    OutSpecial(b, VW_SPECIAL_TAB);
  } else {
    sink.Put(c, b);
  }
}
// A text that came from the card (a component, a name), up to its zero
// byte, by the rules of a text: its tabs and line feeds go out as specials.
// The filter's own texts go through EmitOwnText.
void EmitText(const char *text, std::int32_t endLine, ProcBlock *b);
// A label by its identifier; inline, as it comes before every value.
inline void EmitLabel(std::int32_t id, std::int32_t endLine, ProcBlock *b) {
  OutStringById(b, id);
  if (endLine == 1) OutSpecial(b, VW_SPECIAL_LINE_END);
}
