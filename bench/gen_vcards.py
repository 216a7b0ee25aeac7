#!/usr/bin/env python3
"""Writes a large, realistic vCard 2.1 file for the benchmarks.

Usage: gen_vcards.py SIZE OUTPUT [--seed N] [--photo-every N]

SIZE is a byte count with an optional K, M or G suffix (1M .. 1G); cards are
written until the file reaches at least SIZE bytes.  The output is the same
for the same seed and size.  Every card has N with five components, FN, ORG
with units, TITLE, two or three TEL with TYPE parameters, EMAIL;INTERNET,
ADR;HOME, a quoted-printable LABEL and NOTE (=0D=0A line ends, soft line
breaks, escaped non-ASCII bytes), URL, BDAY, REV, an X- property and folded
lines; every line ends with CR LF.  One card in ten (--photo-every) carries a
base64 PHOTO of about 6 KB in 76-character lines.

Python 3 standard library only.
"""

import argparse
import base64
import random
import sys

FIRST = ["Anna", "Bernd", "Chiara", "Dmitri", "Elif", "Fran\u00e7ois", "Greta", "H\u00e5kon",
         "Ines", "J\u00fcrgen", "Kenji", "Lucia", "Mateo", "Nadia", "Olaf", "Priya", "Quentin",
         "Ren\u00e9e", "S\u00f8ren", "Tom\u00e1s", "Ulrike", "Viktor", "Wen", "Xavier",
         "Yasmin", "Zo\u00eb"]
LAST = ["Andersson", "Becker", "Castillo", "D\u00fcrr", "Eriksen", "Fischer", "Garc\u00eda",
        "Hoffmann", "Ivanova", "Jansen", "Kowalski", "Lef\u00e8vre", "M\u00fcller", "Nakamura",
        "O'Brien", "Petrov", "Quinn", "Rossi", "Schr\u00f6der", "Tanaka", "Urbanek",
        "Vasquez", "Weber", "Xu", "Yilmaz", "Zimmermann"]
MIDDLE = ["A.", "B.", "C.", "Maria", "Jos\u00e9", "Lee", "K.", "Marie", "J."]
PREFIX = ["Dr.", "Mr.", "Ms.", "Mrs.", "Prof.", ""]
SUFFIX = ["Jr.", "Sr.", "PhD", "MD", "III", ""]
COMPANY = ["Northwind Traders", "Blue Harbor Logistics", "Aster & Kl\u00e9e GmbH",
           "Fjord Analytics AS", "Cedar Ridge Health", "Orion Metalworks", "Kestrel Foods",
           "Lumen Software Ltd.", "Maple Street Bakery", "Helios Energie SA"]
UNIT = ["Sales", "Research", "Engineering", "Finance", "Operations", "Legal",
        "Customer Success", "Procurement", "Quality", "Logistics"]
TITLES = ["Account Manager", "Senior Engineer", "Head of Operations", "Research Scientist",
          "Chief Financial Officer", "Procurement Lead", "Customer Success Manager",
          "Regional Director, Northern Europe and the Baltic States"]
STREETS = ["Hauptstra\u00dfe", "Elm Street", "Rue de la Paix", "Via Roma", "Kungsgatan",
           "Calle Mayor", "Oak Avenue", "Bahnhofplatz", "Harbour Road", "Ringvej"]
CITIES = [("Berlin", "BE", "10115", "Germany"), ("Springfield", "IL", "62701", "USA"),
          ("Paris", "", "75002", "France"), ("Milano", "MI", "20121", "Italy"),
          ("Stockholm", "", "111 57", "Sweden"), ("Madrid", "M", "28013", "Spain"),
          ("Z\u00fcrich", "ZH", "8001", "Switzerland"), ("K\u00f8benhavn", "", "1050",
                                                          "Denmark")]
TEL_TYPES = [["WORK", "VOICE"], ["HOME", "VOICE"], ["CELL"], ["WORK", "FAX"], ["PAGER"],
             ["HOME", "PREF", "VOICE"], ["CAR"], ["MSG", "WORK"]]
WORDS = ("met at the trade fair in spring discussed the new supply contract prefers e-mail "
         "before noon follow up about the quarterly review call back regarding invoice "
         "d\u00e9j\u00e0 vu caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00fcber gr\u00fc\u00dfe "
         "ma\u00f1ana smörgåsbord").split()


def qp_encode(text, rng):
    """Quoted-printable of UTF-8 text: line ends as =0D=0A, soft breaks."""
    out = []
    for ch in text:
        if ch == "\n":
            out.append("=0D=0A")
            continue
        for byte in ch.encode("utf-8"):
            if byte == 0x3D or byte < 0x20 or byte > 0x7E:
                out.append("=%02X" % byte)
            else:
                out.append(chr(byte))
    # Soft line breaks keep every encoded line at most 76 characters.
    lines, line = [], ""
    for piece in out:
        if len(line) + len(piece) > 75:
            lines.append(line + "=")
            line = ""
        line += piece
    lines.append(line)
    return "\r\n".join(lines)


def esc_field(text):
    return text.replace(";", "\\;")


class Generator:
    def __init__(self, seed, photo_every):
        self.rng = random.Random(seed)
        self.photo_every = photo_every
        self.count = 0
        # A few photos, reused; each card's copy differs in its first bytes.
        self.photos = [self.make_photo(i) for i in range(16)]

    def make_photo(self, i):
        rng = self.rng
        size = 4400 + rng.randrange(400)  # about 6 KB of base64 text
        data = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(rng.getrandbits(8)
                                                          for _ in range(size))
        return base64.b64encode(data).decode("ascii")

    def card(self):
        rng = self.rng
        n = self.count
        self.count += 1
        first, last = rng.choice(FIRST), rng.choice(LAST)
        middle, prefix, suffix = rng.choice(MIDDLE), rng.choice(PREFIX), rng.choice(SUFFIX)
        company = rng.choice(COMPANY)
        units = rng.sample(UNIT, 2)
        city, state, zipc, country = rng.choice(CITIES)
        street = "%d %s" % (rng.randrange(1, 999), rng.choice(STREETS))
        lines = ["BEGIN:VCARD", "VERSION:2.1"]

        name = ";".join(esc_field(x) for x in (last, first, middle, prefix, suffix))
        full = " ".join(x for x in (prefix, first, middle, last, suffix) if x)
        if any(ord(c) > 127 for c in name):
            lines.append("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp_encode(name, rng))
            lines.append("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp_encode(full, rng))
        else:
            lines.append("N:" + name)
            lines.append("FN:" + full)
        org = ";".join(esc_field(x) for x in [company] + units)
        if any(ord(c) > 127 for c in org):
            lines.append("ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp_encode(org, rng))
        else:
            lines.append("ORG:" + org)
        title = rng.choice(TITLES)
        if len(title) > 40:
            # A folded line: the break and the next line's blank become one space.
            cut = title.index(" ", 30)
            lines.append("TITLE:" + title[:cut] + "\r\n " + title[cut + 1:])
        else:
            lines.append("TITLE:" + title)
        for types in rng.sample(TEL_TYPES, rng.choice((2, 3))):
            number = "+%d-%03d-%03d-%04d" % (rng.choice((1, 33, 39, 46, 49)),
                                              rng.randrange(1000), rng.randrange(1000),
                                              rng.randrange(10000))
            if rng.random() < 0.5:
                params = "".join(";" + t for t in types)
            else:
                params = "".join(";TYPE=" + t for t in types)
            lines.append("TEL" + params + ":" + number)
        user = "%s.%s%d" % (first.lower(), last.lower(), n)
        user = user.encode("ascii", "ignore").decode().replace("'", "")
        domain = company.split()[0].lower().encode("ascii", "ignore").decode() + ".example"
        lines.append("EMAIL;PREF;INTERNET:" + user + "@" + domain)
        adr = ";".join(esc_field(x) for x in ("", "", street, city, state, zipc, country))
        if any(ord(c) > 127 for c in adr):
            lines.append("ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                         qp_encode(adr, rng))
        else:
            lines.append("ADR;HOME:" + adr)
        label = "%s\n%s %s %s\n%s" % (street, zipc, city, state, country)
        lines.append("LABEL;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" +
                     qp_encode(label, rng))
        note_lines = []
        for _ in range(rng.randrange(2, 5)):
            note_lines.append(" ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 18))))
        lines.append("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" +
                     qp_encode("\n".join(note_lines), rng))
        lines.append("URL;WORK:http://www." + domain + "/people/" + user)
        lines.append("BDAY:%04d-%02d-%02d" % (rng.randrange(1940, 2005), rng.randrange(1, 13),
                                              rng.randrange(1, 29)))
        lines.append("X-ASSISTANT-NAME:%s %s, extension %d, available weekdays from nine"
                     "\r\n  until five" % (rng.choice(FIRST), rng.choice(LAST),
                                           rng.randrange(100, 999)))
        if self.photo_every and n % self.photo_every == self.photo_every - 1:
            b64 = self.photos[n % len(self.photos)]
            body = "\r\n".join("  " + b64[i:i + 76] for i in range(0, len(b64), 76))
            lines.append("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n" + body + "\r\n")
        lines.append("REV:%04d%02d%02dT%02d%02d%02dZ" % (
            rng.randrange(2015, 2025), rng.randrange(1, 13), rng.randrange(1, 29),
            rng.randrange(24), rng.randrange(60), rng.randrange(60)))
        lines.append("END:VCARD")
        return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def parse_size(text):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    t = text.strip().upper()
    if t and t[-1] in mult:
        return int(float(t[:-1]) * mult[t[-1]])
    return int(t)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("size", help="target size: bytes, or with K, M, G suffix")
    ap.add_argument("output", help="file to write ('-' for standard output)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--photo-every", type=int, default=10,
                    help="one card in N carries a base64 PHOTO (0: none)")
    args = ap.parse_args()
    target = parse_size(args.size)
    gen = Generator(args.seed, args.photo_every)
    out = sys.stdout.buffer if args.output == "-" else open(args.output, "wb")
    written = 0
    # Every card is generated afresh (nothing repeats); writes go out in
    # blocks of about 1 MB.
    chunk = []
    chunk_bytes = 0
    while written + chunk_bytes < target:
        c = gen.card()
        chunk.append(c)
        chunk_bytes += len(c)
        if chunk_bytes >= 1 << 20:
            out.write(b"".join(chunk))
            written += chunk_bytes
            chunk, chunk_bytes = [], 0
    out.write(b"".join(chunk))
    written += chunk_bytes
    if out is not sys.stdout.buffer:
        out.close()
    print("%s: %d cards, %d bytes" % (args.output, gen.count, written), file=sys.stderr)


if __name__ == "__main__":
    main()
