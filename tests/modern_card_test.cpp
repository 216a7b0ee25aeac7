// vCard 3.0 and 4.0 cards read by their own rules: unfolding, quoted and
// listed parameter values, the newer parameters, backslash escapes in every
// reader of plain text, and objects given as ENCODING=b, data: URIs or
// references.  A 2.1 card keeps reading the same line as it always did.
//
// Each rule is shown by twins: a card using the rule renders exactly as a
// card that says the same with features read alike under every version
// (quoted-printable, bare type words, VALUE=URL), and the same line in a 2.1
// card renders as its old reading does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "block/block.h"
#include "host/batch.h"
#include "host/pager.h"
#include "host/vcfhost.h"
#include "test_support.h"

namespace {

std::string CardOf(const std::string &version, const std::string &body) {
  return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "\r\nEND:VCARD\r\n";
}

std::string TextOf(const std::string &vcf) {
  const vcfhost::DriveResult r = DriveOf(vcf);
  EXPECT_TRUE(r.ok) << r.error;
  vcfhost::RenderSettings s;
  s.format = vcfhost::FindFormat("text");
  return vcfhost::FormatDrive(r, s, nullptr);
}

struct RuleCase {
  const char *rule;
  const char *line;    // the property line(s), CR LF between lines
  const char *modern;  // said alike under every version: how 3.0 and 4.0 read `line`
  const char *legacy;  // how 2.1 reads `line`; null when the rule is 2.1's too
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.rule; }

const RuleCase kRules[] = {
    // Unfolding: the line break and one blank vanish.
    {"fold", "NOTE:ab\r\n cd", "NOTE:abcd", "NOTE:ab cd"},
    {"fold keeps further blanks", "NOTE:ab\r\n   cd", "NOTE:ab  cd", "NOTE:ab cd"},
    {"fold inside a UTF-8 character", "FN:\xD0\r\n \x9F\xD1\x80", "FN:\xD0\x9F\xD1\x80",
     "FN:\xD0 \x9F\xD1\x80"},
    {"fold in a component", "N:Ric\r\n hter;Jo", "N:Richter;Jo", "N:Ric hter;Jo"},
    {"fold in a URL", "URL:http://ex\r\n ample.org/", "URL:http://example.org/",
     "URL:http://ex ample.org/"},
    {"fold into an empty line", "NOTE:ab\r\n \r\nTEL:1", "NOTE:ab\r\nTEL:1", nullptr},
    {"fold inside an escape", "NOTE:a\\\r\n nb", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab",
     "NOTE;ENCODING=QUOTED-PRINTABLE:a\\ nb"},
    // Quoted parameter values.
    {"quoted type list", "TEL;TYPE=\"voice,home\":1", "TEL;VOICE;HOME:1", "TEL:1"},
    {"colon inside quotes", "ADR;LABEL=\"1 Main St:Town\";TYPE=home:;;1 Main St;Town",
     "ADR;HOME:;;1 Main St;Town", "ADR:Town\";TYPE=home:;;1 Main St;Town"},
    {"geo parameter", "ADR;GEO=\"geo:51.5,0.1\";TYPE=work:;;Road;City", "ADR;WORK:;;Road;City",
     "ADR:51.5,0.1\";TYPE=work:;;Road;City"},
    {"semicolon inside quotes", "TEL;X-A=\"a;cell;x\";TYPE=fax:1", "TEL;FAX:1", "TEL;CELL;FAX:1"},
    {"a quote inside a value is a character", "TEL;X-A=a\"b;TYPE=fax:1", "TEL;FAX:1", nullptr},
    {"quoted list items", "TEL;TYPE=\"work\",\"fax\",cell:1", "TEL;WORK;FAX;CELL:1", "TEL:1"},
    // Lists of parameter values.
    {"type list", "TEL;TYPE=work,voice,pref:1", "TEL;WORK;VOICE;PREF:1", "TEL:1"},
    {"type list with an x- item", "TEL;TYPE=cell,x-car:1", "TEL;TYPE=cell;TYPE=x-car:1", "TEL:1"},
    {"type list beginning with an x- item", "TEL;TYPE=x-car,cell:1", "TEL;TYPE=x-car;TYPE=cell:1",
     nullptr},
    {"e-mail type list", "EMAIL;TYPE=INTERNET,HOME:a@b.c", "EMAIL;INTERNET;HOME:a@b.c",
     "EMAIL:a@b.c"},
    {"intl in a list", "ADR;TYPE=intl,postal:;;S;T\r\nADR;TYPE=dom:;;U;V",
     "ADR;INTL;POSTAL:;;S;T\r\nADR;DOM:;;U;V", "ADR:;;S;T\r\nADR;TYPE=dom:;;U;V"},
    // The newer parameters.
    {"PREF=n", "TEL;PREF=1:1\r\nEMAIL;PREF=2;TYPE=work:a@b.c",
     "TEL;PREF:1\r\nEMAIL;WORK;PREF:a@b.c", "TEL:1\r\nEMAIL;TYPE=work:a@b.c"},
    {"other parameters", "TEL;PID=1.1;ALTID=1;SORT-AS=\"x\";MEDIATYPE=a/b;TYPE=cell:1",
     "TEL;CELL:1", nullptr},
    {"ENCODING=b", "KEY;ENCODING=b;TYPE=PGP:     AAAA", "KEY;ENCODING=BASE64;TYPE=PGP:AAAA",
     "KEY;TYPE=PGP:AAAA"},
    {"ENCODING=B", "PHOTO;ENCODING=B;TYPE=GIF:     R0lGODlh",
     "PHOTO;ENCODING=BASE64;TYPE=GIF:R0lGODlh", "PHOTO;TYPE=GIF:R0lGODlh"},
    {"VALUE=uri", "PHOTO;VALUE=uri:http://x/a.jpg", "PHOTO;VALUE=URL:http://x/a.jpg",
     "PHOTO;ENCODING=8BIT:http://x/a.jpg"},
    {"VALUE=uri on a sound", "SOUND;VALUE=URI:http://x/a.wav", "SOUND;VALUE=URL:http://x/a.wav",
     "SOUND;ENCODING=8BIT:http://x/a.wav"},
    // Backslash escapes.
    {"line break", "NOTE:a\\nb\\Nc", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0D=0Ac",
     "NOTE;ENCODING=QUOTED-PRINTABLE:a\\nb\\Nc"},
    {"line break in the summary's name", "FN:a\\nb", "FN;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab",
     "FN;ENCODING=QUOTED-PRINTABLE:a\\nb"},
    {"escaped separators", "NOTE:a\\,b\\;c\\\\d\\:e", "NOTE:a,b;c\\d:e",
     "NOTE;ENCODING=QUOTED-PRINTABLE:a\\,b\\;c\\\\d\\:e"},
    {"other backslashes stay", "NOTE:a\\qb\\", "NOTE;ENCODING=QUOTED-PRINTABLE:a\\qb\\", nullptr},
    {"leading blanks go, an escaped line break stays", "NOTE:  \\nb",
     "NOTE;ENCODING=QUOTED-PRINTABLE:=0D=0Ab", "NOTE;ENCODING=QUOTED-PRINTABLE:\\nb"},
    {"escapes in N", "N:Richter\\, James;Jo\\;ey;;Dr.",
     "N;QUOTED-PRINTABLE:Richter, James;Jo=3Bey;;Dr.",
     "N;QUOTED-PRINTABLE:Richter\\, James;Jo\\;ey;;Dr."},
    {"line break in a street", "ADR;TYPE=home:;;1 Main St\\nApt 4;Town",
     "ADR;HOME;QUOTED-PRINTABLE:;;1 Main St=0AApt 4;Town",
     "ADR;HOME;QUOTED-PRINTABLE:;;1 Main St\\nApt 4;Town"},
    {"escapes in ORG", "ORG:A\\, Inc.;Sales", "ORG;QUOTED-PRINTABLE:A, Inc.;Sales",
     "ORG;QUOTED-PRINTABLE:A\\, Inc.;Sales"},
    {"escaped colon in a URL", "URL:http\\://x.org/", "URL:http://x.org/",
     "URL;QUOTED-PRINTABLE:http\\://x.org/"},
    {"escapes in the summary's lists", "TEL;TYPE=cell:555\\,1\r\nEMAIL:a\\;b@c",
     "TEL;CELL:555,1\r\nEMAIL:a;b@c", "TEL;CELL:555\\,1\r\nEMAIL;QUOTED-PRINTABLE:a\\;b@c"},
    {"escapes in a label", "LABEL;TYPE=intl:1 Main\\nTown",
     "LABEL;INTL;QUOTED-PRINTABLE:1 Main=0D=0ATown", "LABEL;INTL;QUOTED-PRINTABLE:1 Main\\nTown"},
    {"quoted-printable stays as it is", "NOTE;ENCODING=QUOTED-PRINTABLE:a\\n=3D",
     "NOTE;ENCODING=QUOTED-PRINTABLE:a=5Cn=3D", nullptr},
    {"base64 text is not unescaped", "NOTE;ENCODING=b:a\\,b", "NOTE;ENCODING=BASE64:a\\,b",
     "NOTE;ENCODING=8BIT:a\\,b"},
    // A backslash that is the second byte of a Shift_JIS or Big5 character
    // escapes nothing, wherever the card declares the character set.
    {"Shift_JIS second bytes", "N;CHARSET=SHIFT_JIS:\x94\\;\x8c\\\x88\xea;a\\;b",
     "N;CHARSET=SHIFT_JIS;QUOTED-PRINTABLE:=94=5C;=8C=5C=88=EA;a=3Bb",
     "N;CHARSET=SHIFT_JIS;QUOTED-PRINTABLE:=94=5C;=8C=5C=88=EA;a=5C;b"},
    {"the card's character set", "FN;CHARSET=Big5:\xa5\\\r\nNOTE:\xb3\\n\\n",
     "FN;CHARSET=Big5:\xa5\\\r\nNOTE;QUOTED-PRINTABLE:=B3=5Cn=0D=0A", nullptr},
    // Objects.
    {"a photo by reference", "PHOTO:http://x/a.jpg", "PHOTO;VALUE=URL:http://x/a.jpg",
     "PHOTO;ENCODING=8BIT:http://x/a.jpg"},
    {"a logo by reference, escaped", "LOGO:http\\://x/a.png", "LOGO;VALUE=URL:http://x/a.png",
     "LOGO;ENCODING=8BIT:http\\://x/a.png"},
    {"data: without base64", "PHOTO:data:text/plain,hi", "PHOTO;VALUE=URL:data:text/plain,hi",
     "PHOTO;QUOTED-PRINTABLE:data:text/plain,hi"},
    {"a content-id stays one", "PHOTO;VALUE=CID:x@y", "PHOTO;VALUE=CONTENT-ID:x@y", nullptr},
};

class ModernRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ModernRuleTest, ReadsAsItsTwins) {
  const RuleCase &c = GetParam();
  const std::string modern = c.modern != nullptr ? c.modern : c.line;
  for (const char *version : {"3.0", "4.0", " 4.0 "}) {
    EXPECT_EQ(TraceOf(CardOf(version, c.line)), TraceOf(CardOf(version, modern)))
        << "VERSION:" << version;
  }
  if (c.legacy == nullptr) return;
  EXPECT_EQ(TraceOf(CardOf("2.1", c.line)), TraceOf(CardOf("2.1", c.legacy)));
  // The twins say different things: the row shows a rule that 2.1 does
  // not follow.
  EXPECT_NE(TraceOf(CardOf("3.0", modern)), TraceOf(CardOf("3.0", c.legacy)));
}

INSTANTIATE_TEST_SUITE_P(Rules, ModernRuleTest, ::testing::ValuesIn(kRules));

// Cards that are not 3.0 or 4.0 read every line as 2.1 does.
TEST(ModernRules, OnlyVersions30And40AreModern) {
  const std::string body = "TEL;TYPE=work,voice:1\r\nNOTE:a\\nb\r\nN:A\\;B\r\n";
  const std::string legacy = "TEL:1\r\nNOTE;QUOTED-PRINTABLE:a\\nb\r\nN:A\\;B\r\n";
  for (const char *version : {"2.1", "3", "3.00", "5.0", "4.0a", ""}) {
    EXPECT_EQ(TraceOf(CardOf(version, body)), TraceOf(CardOf(version, legacy)))
        << "VERSION:" << version;
  }
  // No VERSION at all.
  EXPECT_EQ(TraceOf("BEGIN:VCARD\r\n" + body + "END:VCARD\r\n"),
            TraceOf("BEGIN:VCARD\r\n" + legacy + "END:VCARD\r\n"));
}

// The version is the card's own: the next card starts as 2.1 again, and a
// nested AGENT card does not change the outer card's version.
TEST(ModernRules, TheVersionBelongsToOneCard) {
  const std::string line = "NOTE:a\\nb\r\nTEL;TYPE=work,cell:1";
  const std::string modern = "NOTE;QUOTED-PRINTABLE:a=0D=0Ab\r\nTEL;WORK;CELL:1";
  const std::string legacy = "NOTE;QUOTED-PRINTABLE:a\\nb\r\nTEL:1";
  const std::string noVersion = "BEGIN:VCARD\r\n" + line + "\r\nEND:VCARD\r\n";
  EXPECT_EQ(TraceOf(CardOf("4.0", line) + noVersion),
            TraceOf(CardOf("4.0", modern) + "BEGIN:VCARD\r\n" + legacy + "\r\nEND:VCARD\r\n"));
  const std::string agent = "AGENT:\r\nBEGIN:VCARD\r\nFN:x\r\nVERSION:2.1\r\nEND:VCARD\r\n";
  EXPECT_EQ(TraceOf(CardOf("3.0", agent + line)), TraceOf(CardOf("3.0", agent + modern)));
  EXPECT_EQ(TraceOf(CardOf("2.1",
                           "AGENT:\r\nBEGIN:VCARD\r\nFN:x\r\nVERSION:3.0\r\nEND:VCARD\r\n" + line)),
            TraceOf(CardOf(
                "2.1", "AGENT:\r\nBEGIN:VCARD\r\nFN:x\r\nVERSION:3.0\r\nEND:VCARD\r\n" + legacy)));
}

// Lines before the VERSION line are read by the card's version in the
// summary and the output pass.
TEST(ModernRules, TheWholeCardFollowsItsVersion) {
  EXPECT_EQ(TraceOf("BEGIN:VCARD\r\nFN:a\\, b\r\nNOTE:c\\nd\r\nVERSION:3.0\r\nEND:VCARD\r\n"),
            TraceOf("BEGIN:VCARD\r\nFN:a, b\r\nNOTE;QUOTED-PRINTABLE:c=0D=0Ad\r\nVERSION:3.0\r\n"
                    "END:VCARD\r\n"));
}

// What a person reads: the parameters of an unknown property as written,
// its value unescaped.
TEST(ModernRules, UnknownPropertiesShowRawParametersAndAnUnescapedValue) {
  const std::string text =
      TextOf(CardOf("4.0",
                    "X-PLACE;LABEL=\"a:b;c\";X-B=x,\"y:z\";TYPE=work:Rue 1\\, Paris\\nFrance\r\n"
                    "X-OTHER;X-C=a\"b:a\\\\b"));
  EXPECT_NE(text.find("X-PLACE ( LABEL=\"a:b;c\";X-B=x,\"y:z\";TYPE=work )"), std::string::npos)
      << text;
  EXPECT_NE(text.find("X-OTHER ( X-C=a\"b )"), std::string::npos) << text;
  EXPECT_NE(text.find("Rue 1, Paris\n"), std::string::npos) << text;
  EXPECT_NE(text.find("France\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a\\b"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\n"), std::string::npos) << text;
  const std::string legacy = TextOf(CardOf("2.1", "X-OTHER:a\\,b\\nc"));
  EXPECT_NE(legacy.find("a\\,b\\nc"), std::string::npos) << legacy;
}

// ---- Objects ---------------------------------------------------------------------

struct ObjectCase {
  const char *name;
  std::string card;
  std::string bytes;  // the object's decoded bytes
};

std::vector<ObjectCase> ObjectCases() {
  const std::string gif = b64ref::Payload(300, 7);
  const std::string text = b64ref::Encode(gif);
  // Folded as 4.0 folds: lines of 75, one blank before each continuation.
  std::string folded;
  for (std::size_t at = 0; at < text.size(); at += 60) {
    folded += (at == 0 ? "" : "\r\n ") + text.substr(at, 60);
  }
  return {
      {"ENCODING=b", CardOf("3.0", "FN:a\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + folded + "\r\nTEL:1"),
       gif},
      {"data: URI", CardOf("4.0", "FN:a\r\nPHOTO:data:image/jpeg;base64," + folded + "\r\nTEL:1"),
       gif},
      {"data: URI with VALUE=uri",
       CardOf("4.0", "FN:a\r\nLOGO;VALUE=uri:data:image/png;base64," + text + "\r\nTEL:1"), gif},
      {"data: URI of a sound",
       CardOf("3.0", "FN:a\r\nSOUND:DATA:audio/wav;BASE64," + folded + "\r\nTEL:1"), gif},
      {"data: URI of a key",
       CardOf("4.0", "FN:a\r\nKEY:data:application/pgp-keys;base64," + text + "\r\nTEL:1"), gif},
  };
}

TEST(ModernObjects, AreAnnouncedAndDecodeToTheirBytes) {
  for (const ObjectCase &c : ObjectCases()) {
    for (int every : {0, 1}) {
      vcfhost::DriveOptions o;
      o.extractObjects = true;
      o.stopEvery = every;
      o.restore = every != 0;
      const vcfhost::DriveResult r = DriveOf(c.card, o);
      ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
      ASSERT_EQ(r.objects.size(), 1u) << c.name;
      EXPECT_TRUE(r.objects[0].extracted) << c.name;
      EXPECT_TRUE(r.objects[0].bytes == c.bytes) << c.name;
      // The object is the whole value: the next property is rendered.
      const std::string trace = vcfhost::FormatTrace(r.events, false);
      EXPECT_NE(trace.find("OutStringById 79406"), std::string::npos) << c.name;
      std::size_t chars = 0;
      for (std::size_t at = trace.find("OutChar"); at != std::string::npos;
           at = trace.find("OutChar", at + 1))
        ++chars;
      EXPECT_LT(chars, 40u) << c.name << ": base64 shown as text";
    }
  }
}

// The same values in a 2.1 card are text, as they always were.
TEST(ModernObjects, TwoPointOneKeepsShowingTheText) {
  for (ObjectCase c : ObjectCases()) {
    c.card.replace(c.card.find("VERSION:") + 8, 3, "2.1");
    vcfhost::DriveOptions o;
    o.extractObjects = true;
    const vcfhost::DriveResult r = DriveOf(c.card, o);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_TRUE(r.objects.empty()) << c.name;
  }
}

// A key's media type is its kind, as the TYPE word is in 2.1: it shows in
// the key's type list.
TEST(ModernObjects, TheMediaTypeOfAKeyIsItsType) {
  const std::string data = b64ref::Encode("key bytes");
  const std::string uri = "KEY:data:application/pgp-keys;base64,";
  const std::string encoded = "KEY;ENCODING=b;TYPE=PGP:";
  // Blanks before the data keep it at the same place in both files.
  EXPECT_EQ(TraceOf(CardOf("4.0", uri + data)),
            TraceOf(CardOf("4.0", encoded + std::string(uri.size() - encoded.size(), ' ') + data)));
}

TEST(ModernObjects, EmptyDataAnnouncesNothing) {
  for (const char *line : {"PHOTO:data:image/png;base64,", "PHOTO;ENCODING=b:"}) {
    const vcfhost::DriveResult r = DriveOf(CardOf("4.0", std::string(line) + "\r\nTEL:1"));
    ASSERT_TRUE(r.ok) << line;
    const std::string trace = vcfhost::FormatTrace(r.events, false);
    EXPECT_EQ(trace.find("OutEmbeddedObject"), std::string::npos) << line;
    EXPECT_NE(trace.find("OutStringById 79406"), std::string::npos) << line;
  }
}

// ---- Stop and resume ----------------------------------------------------------------

std::vector<std::string> ModernDocuments() {
  std::vector<std::string> docs;
  for (const RuleCase &c : kRules) docs.push_back(CardOf("4.0", c.line));
  std::string all;
  for (const RuleCase &c : kRules) all += std::string(c.line) + "\r\n";
  for (const ObjectCase &c : ObjectCases()) all += c.card;
  docs.push_back(CardOf("3.0", all) + CardOf("2.1", all) + CardOf("4.0", all));
  docs.push_back(CardOf("3.0",
                        "FN:x\\n\r\n y\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
                        "END:VCARD\r\nNOTE:z\\,") +
                 "BEGIN:VCARD\r\nNOTE:a\\nb\r\nVERSION:4.0\r\nEND:VCARD\r\n");
  return docs;
}

TEST(ModernStops, OutputCallsAreThoseOfAnUninterruptedRead) {
  for (const std::string &vcf : ModernDocuments()) {
    const std::string want = TraceOf(vcf);
    for (int every : {1, 2, 3}) {
      for (bool restore : {false, true}) {
        vcfhost::DriveOptions o;
        o.stopEvery = every;
        o.restore = restore;
        const vcfhost::DriveResult r = DriveOf(vcf, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(vcfhost::FormatTrace(r.events, false), want)
            << vcf << "\n--stop-every " << every << (restore ? " --restore" : "");
      }
    }
  }
}

TEST(ModernStops, EverySavedPointResumes) {
  for (const std::string &vcf : ModernDocuments()) {
    for (int size : {1, 2, 5}) {
      IoObject *io = vcfhost::OpenMemoryIo(vcf);
      std::string report;
      EXPECT_TRUE(vcfhost::CheckResume(StaticFilterApi(), io, size, 77u, &report))
          << vcf << "\nat " << size << ": " << report;
      vcfhost::CloseHostIo(io);
    }
  }
}

// The version kept in a restored save area: 3.0 and 4.0 are modern, every
// other value reads as 2.1.  The two cards below differ only in the digits
// of their VERSION, so their save points lie at the same positions.
TEST(ModernStops, ARestoredVersionOtherThanTheKnownOnesReadsAs21) {
  const std::string body = "NOTE:a\\nb\r\nTEL;TYPE=work,cell:1\r\nN:A\\;B;C\r\nURL:x\\:y";
  const std::string modern = CardOf("3.0", body);
  const std::string legacy = CardOf("2.1", body);
  vcfhost::DriveOptions keep;
  keep.stopEvery = 1;
  keep.keepSavePoints = true;
  const vcfhost::DriveResult m = DriveOf(modern, keep);
  const vcfhost::DriveResult l = DriveOf(legacy, keep);
  ASSERT_TRUE(m.ok && l.ok);
  ASSERT_EQ(m.savePoints.size(), l.savePoints.size());
  ASSERT_GE(m.savePoints.size(), 4u);
  auto resumed = [](const std::string &vcf, const vcfhost::SavePoint &point) {
    vcfhost::DriveOptions o;
    o.resumeFrom = &point;
    const vcfhost::DriveResult r = DriveOf(vcf, o);
    EXPECT_TRUE(r.ok) << r.error;
    return vcfhost::FormatTrace(
        std::vector<vcfhost::Event>(r.events.begin() + static_cast<long>(r.resumeStart),
                                    r.events.end()),
        false);
  };
  auto withVersion = [](vcfhost::SavePoint point, std::int32_t version) {
    std::memcpy(point.saveArea.data() + offsetof(SaveArea, cardVersion), &version, 4);
    return point;
  };
  for (std::size_t i = 1; i < m.savePoints.size(); ++i) {
    const std::string asModern = resumed(modern, m.savePoints[i]);
    const std::string asLegacy = resumed(legacy, l.savePoints[i]);
    for (std::int32_t v : {-1, 1, 2, 5, 21, 30, 0x10003}) {
      EXPECT_EQ(resumed(modern, withVersion(m.savePoints[i], v)), asLegacy)
          << "point " << i << ", version " << v;
    }
    EXPECT_EQ(
        resumed(legacy, withVersion(l.savePoints[i],
                                    m.savePoints[i].saveArea[offsetof(SaveArea, cardVersion)])),
        asModern)
        << "point " << i;
  }
}

}  // namespace
