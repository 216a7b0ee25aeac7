#!/usr/bin/env python3
"""The HTML page of vcfrender in a real browser.

Renders two sample files with `vcfrender --format html`: three cards (one
with a telephone, links and a photo, one whose values try to inject markup
and script, one plain), and the card with the photo alone.  Opens each page
in headless Chromium over the DevTools protocol (a pipe, no network port)
and checks from inside the page what a person would see: the name heading,
a telephone row with its type words, the photo decoded at its natural size
and beside the name, the tel:, mailto: and https: links and no other, the
contents list, the title, the light and the dark scheme and the printed
page, and that nothing from the file ran.  Saves a screenshot of each page
in either scheme beside the pages.

usage: run_browser_test.py VCFRENDER WORK_DIR [--chromium PATH]
Python standard library only.
"""

import argparse
import base64
import fcntl
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PHOTO_W, PHOTO_H = 120, 90


def png(width, height):
    """A small PNG: a colour gradient with a dark frame, so it is visible."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            edge = x < 4 or y < 4 or x >= width - 4 or y >= height - 4
            if edge:
                rows += bytes((30, 30, 60))
            else:
                rows += bytes((40 + x * 180 // width, 90 + y * 120 // height, 200))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def ada_card():
    b64 = base64.b64encode(png(PHOTO_W, PHOTO_H)).decode("ascii")
    folded = "\r\n".join("  " + b64[i:i + 72] for i in range(0, len(b64), 72))
    return [
        "BEGIN:VCARD",
        "VERSION:2.1",
        "N:Lovelace;Ada;;Countess of;",
        "FN:Ada Lovelace",
        "TITLE:Analyst",
        "ORG:Analytical Engines;Research",
        "TEL;WORK;VOICE:+44 20 7946 0000",
        "EMAIL;INTERNET:ada@example.org",
        "URL:https://example.org/ada?a=1&b=2",
        "ADR;WORK:;;12 St James's Square;London;;SW1Y 4JH;United Kingdom",
        "BDAY:18151210",
        "PHOTO;ENCODING=BASE64;TYPE=PNG:",
        folded,
        "",
        "NOTE:Caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac",
        "END:VCARD",
    ]


def sample_vcf():
    """Three cards: one with a photo, one whose values try to inject markup
    and script, one plain."""
    lines = ada_card() + [
        "BEGIN:VCARD",
        "VERSION:2.1",
        "FN:Mallory <script>window.__vcfRan=1</script>",
        'NOTE:<script>window.__vcfRan=2;document.title="owned"</script>'
        ' "><img src=x onerror="window.__vcfRan=3">',
        "URL:javascript:window.__vcfRan=4",
        "URL;WORK: JavaScript:window.__vcfRan=5",
        "URL;HOME:data:text/html,<script>window.__vcfRan=6</script>",
        'EMAIL;INTERNET:"><script>window.__vcfRan=7</script>@example.org',
        "END:VCARD",
        "BEGIN:VCARD",
        "VERSION:3.0",
        "FN:Charles Babbage",
        "TEL;TYPE=HOME:+44 20 7946 0001",
        "END:VCARD",
        "",
    ]
    return "\r\n".join(lines).encode("latin-1")


def photo_vcf():
    return "\r\n".join(ada_card() + [""]).encode("latin-1")


class Cdp:
    """The DevTools protocol over --remote-debugging-pipe: JSON messages,
    each ended by a NUL byte, commands on fd 3, answers and events on fd 4."""

    def __init__(self, browser, to_browser, from_browser):
        self.browser = browser
        self.out = to_browser
        self.inp = from_browser
        self.buf = b""
        self.next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self.inp], [], [], left)
            if not ready:
                continue
            data = os.read(self.inp, 1 << 20)
            if not data:
                raise RuntimeError("the browser closed the pipe (exit %s)" % self.browser.poll())
            self.buf += data
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.out, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, timeout=30):
        deadline = time.monotonic() + timeout
        for i, e in enumerate(self.events):
            if e.get("method") == method:
                return self.events.pop(i)
        while True:
            e = self._read_message(deadline)
            if e.get("method") == method:
                return e
            self.events.append(e)


def find_chromium(explicit):
    for cand in [explicit, os.environ.get("CHROMIUM"), "chromium", "chromium-browser",
                 "google-chrome"]:
        if cand and shutil.which(cand):
            return shutil.which(cand)
    return None


def high_fd(fd):
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 5)
    os.close(fd)
    if high > 9:
        raise RuntimeError("no free file descriptor below 10 for the browser's pipe")
    return high


def launch(chromium, profile, log):
    to_r, to_w = os.pipe()      # commands: we write to_w, the browser reads fd 3
    from_r, from_w = os.pipe()  # answers: the browser writes fd 4, we read from_r
    # The child's ends go above 4 first, so that no redirection below
    # closes what another has just set (the shell takes fds up to 9).
    to_r, from_w = high_fd(to_r), high_fd(from_w)
    args = [chromium, "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-extensions", "--hide-scrollbars", "--mute-audio",
            "--user-data-dir=" + profile, "--remote-debugging-pipe",
            "--window-size=900,1200", "about:blank"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # the sandbox refuses to run as root

    # The shell puts the two pipe ends on fds 3 and 4 and closes the
    # originals before it becomes the browser.
    redirect = 'exec "$0" "$@" 3<&%d 4>&%d %d<&- %d>&-' % (to_r, from_w, to_r, from_w)
    browser = subprocess.Popen(["/bin/sh", "-c", redirect] + args, pass_fds=(to_r, from_w),
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(to_r)
    os.close(from_w)
    return browser, Cdp(browser, to_w, from_r)


CHECKS_JS = r"""
(() => {
  const out = {};
  const box = e => { if (!e) return null; const r = e.getBoundingClientRect();
                     return {left: r.left, right: r.right, top: r.top, bottom: r.bottom}; };
  const h1 = document.querySelector('section.card h1');
  out.heading = h1 ? h1.textContent.trim() : null;
  out.headingFontPx = h1 ? getComputedStyle(h1).fontSize : null;
  out.headingBox = box(h1);
  out.title = document.title;
  out.lang = document.documentElement.lang;
  const rows = [...document.querySelectorAll('.row')].map(r => r.innerText.replace(/\s+/g, ' ').trim());
  out.rows = rows;
  out.telRow = rows.find(t => t.startsWith('Telephone')) || null;
  const telIdx = rows.findIndex(t => t.startsWith('Telephone'));
  out.telValue = telIdx >= 0 ? rows[telIdx + 1] : null;
  const img = document.querySelector('img.obj');
  out.img = img ? {complete: img.complete, naturalWidth: img.naturalWidth,
                   naturalHeight: img.naturalHeight, shownWidth: img.getBoundingClientRect().width}
                : null;
  out.imgBox = box(img);
  out.imgInPortrait = !!(img && img.closest('.portrait'));
  const label = [...document.querySelectorAll('.s0')].find(e => e.textContent === 'Telephone');
  out.labelBold = label ? getComputedStyle(label).fontWeight : null;
  out.labelUnderline = label ? getComputedStyle(label).textDecorationLine : null;
  out.scripts = document.querySelectorAll('script').length;
  out.handlers = [...document.querySelectorAll('*')].filter(
      e => [...e.attributes].some(a => a.name.startsWith('on'))).length;
  out.images = document.images.length;
  out.ran = typeof window.__vcfRan === 'undefined' ? null : window.__vcfRan;
  out.text = document.body.innerText;
  out.cards = document.querySelectorAll('section.card').length;
  out.links = [...document.querySelectorAll('a[href]')].map(
      a => ({href: a.getAttribute('href'), text: a.textContent, rel: a.getAttribute('rel'),
             download: a.hasAttribute('download'),
             card: a.closest('section.card') ? a.closest('section.card').id : null}));
  out.contents = [...document.querySelectorAll('nav.contents li a')].map(
      a => ({href: a.getAttribute('href'), text: a.textContent,
             target: (document.getElementById(a.getAttribute('href').slice(1)) || {}).id || null,
             targetName: (() => { const t = document.getElementById(a.getAttribute('href').slice(1));
                                  const h = t && t.querySelector('h1');
                                  return h ? h.textContent.trim() : null; })()}));
  out.contentsBeforeCards = (() => {
    const nav = document.querySelector('nav.contents');
    const card = document.querySelector('section.card');
    return !!(nav && card && (nav.compareDocumentPosition(card) & Node.DOCUMENT_POSITION_FOLLOWING));
  })();
  const cs = getComputedStyle(document.body);
  out.background = cs.backgroundColor;
  out.color = cs.color;
  const card = document.querySelector('section.card');
  out.cardBackground = card ? getComputedStyle(card).backgroundColor : null;
  out.cardBreak = card ? getComputedStyle(card).breakInside : null;
  return JSON.stringify(out);
})()
"""


def luminance(css):
    """The relative luminance (0 black .. 1 white) of a computed rgb() colour."""
    nums = [float(x) for x in css[css.index("(") + 1:css.index(")")].split(",")[:3]]

    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (lin(c) for c in nums)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class Page:
    """One tab of the browser: opens a file, evaluates the checks under a
    colour scheme or medium, takes screenshots."""

    def __init__(self, cdp):
        self.cdp = cdp
        target = cdp.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = cdp.call("Target.attachToTarget",
                                {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 900, "height": 1100, "deviceScaleFactor": 1, "mobile": False})

    def call(self, method, params=None):
        return self.cdp.call(method, params, session=self.session)

    def open(self, path):
        self.call("Page.navigate", {"url": "file://" + os.path.abspath(path)})
        self.cdp.wait_event("Page.loadEventFired")

    def media(self, scheme="light", medium=""):
        self.call("Emulation.setEmulatedMedia",
                  {"media": medium,
                   "features": [{"name": "prefers-color-scheme", "value": scheme}]})

    def facts(self):
        result = self.call("Runtime.evaluate", {"expression": CHECKS_JS, "returnByValue": True})
        return json.loads(result["result"]["value"])

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot",
                         {"format": "png", "captureBeyondViewport": True})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


def render(vcfrender, work, name, data):
    vcf = os.path.join(work, name + ".vcf")
    page = os.path.join(work, name + ".html")
    with open(vcf, "wb") as f:
        f.write(data)
    with open(page, "wb") as f:
        subprocess.run([vcfrender, "--format", "html", vcf], stdout=f, check=True)
    return page


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vcfrender")
    ap.add_argument("work")
    ap.add_argument("--chromium")
    opts = ap.parse_args()

    chromium = find_chromium(opts.chromium)
    if chromium is None:
        print("browser test: no chromium found (install Debian's chromium or set CHROMIUM)")
        return 1
    os.makedirs(opts.work, exist_ok=True)
    cards_page = render(opts.vcfrender, opts.work, "browser-cards", sample_vcf())
    photo_page = render(opts.vcfrender, opts.work, "browser-photo", photo_vcf())
    shots = {}
    facts = {}

    failures = []
    passes = 0

    def check(name, ok, detail=""):
        nonlocal passes
        if ok:
            passes += 1
        else:
            failures.append("%s: %s" % (name, detail))

    profile = tempfile.mkdtemp(prefix="vcf-chromium-")
    browser = None
    try:
        log = open(os.path.join(opts.work, "browser-chromium.log"), "wb")
        browser, cdp = launch(chromium, profile, log)
        tab = Page(cdp)
        for name, page in (("cards", cards_page), ("photo", photo_page)):
            tab.media("light")
            tab.open(page)
            for scheme in ("light", "dark"):
                tab.media(scheme)
                facts[name, scheme] = tab.facts()
                shot = os.path.join(opts.work, "browser-%s-%s.png" % (name, scheme))
                tab.screenshot(shot)
                shots[name, scheme] = shot
            tab.media("light", "print")
            facts[name, "print"] = tab.facts()
        cdp.call("Browser.close")
    finally:
        if browser is not None:
            try:
                browser.wait(timeout=15)
            except subprocess.TimeoutExpired:
                browser.kill()
                browser.wait()
        shutil.rmtree(profile, ignore_errors=True)

    # The page of three cards.
    f = facts["cards", "light"]
    check("name heading", f["heading"] == "Ada Lovelace", repr(f["heading"]))
    check("heading size from the style sheet (22pt)",
          f["headingFontPx"] in ("29.3333px", "29.33px", "29.3px"), f["headingFontPx"])
    check("title says how many contacts", f["title"] == "3 contacts", repr(f["title"]))
    check("language", f["lang"] == "en", repr(f["lang"]))
    check("three cards", f["cards"] == 3, f["cards"])
    check("telephone row with its type words", f["telRow"] == "Telephone (Work, Voice)",
          repr(f["telRow"]))
    check("telephone value", f["telValue"] == "+44 20 7946 0000", repr(f["telValue"]))
    check("label bold and underlined",
          f["labelBold"] in ("700", "bold") and f["labelUnderline"] == "underline",
          "%s %s" % (f["labelBold"], f["labelUnderline"]))
    img = f["img"]
    check("photo decoded at its natural size",
          img is not None and img["complete"] and img["naturalWidth"] == PHOTO_W
          and img["naturalHeight"] == PHOTO_H, repr(img))
    check("no script element", f["scripts"] == 0, f["scripts"])
    check("no event handler attribute", f["handlers"] == 0, f["handlers"])
    check("only the photo is an image", f["images"] == 1, f["images"])
    check("nothing from the file ran", f["ran"] is None, repr(f["ran"]))
    check("the injected markup shows as text",
          "<script>window.__vcfRan=2" in f["text"] and '"><img src=x onerror=' in f["text"],
          f["text"][-300:])
    check("UTF-8 value shown as UTF-8", "Caf\u00e9 na\u00efve \u20ac" in f["text"],
          f["text"][-300:])
    check("birthday in ISO form", "1815-12-10" in f["text"] and "18151210" not in f["text"],
          [r for r in f["rows"] if "1815" in r])
    check("empty address fields left out",
          not any(r.startswith(("PO box", "Extended address", "Region")) for r in f["rows"]),
          [r for r in f["rows"] if r.startswith(("PO", "Ext", "Reg"))])

    # The links made of values: those in the cards (not the contents list,
    # not an object's download link).
    links = [l for l in f["links"] if l["card"] is not None and not l["download"]]
    ada = [l for l in links if l["card"] == "card-1"]
    check("telephone links",
          {"href": "tel:+442079460000", "text": "+44 20 7946 0000"} in
          [{"href": l["href"], "text": l["text"]} for l in ada], ada)
    check("e-mail link", any(l["href"] == "mailto:ada@example.org"
                             and l["text"] == "ada@example.org" for l in ada), ada)
    check("web link", any(l["href"] == "https://example.org/ada?a=1&b=2"
                          and l["text"] == "https://example.org/ada?a=1&b=2" for l in ada), ada)
    check("every link is noopener noreferrer",
          all(l["rel"] == "noopener noreferrer" for l in links), links)
    check("only http, https, mailto and tel are links",
          all(l["href"].split(":")[0] in ("http", "https", "mailto", "tel") for l in links)
          and not any(l["card"] == "card-2" for l in links),
          links)
    check("the javascript: URL shows as text",
          "javascript:window.__vcfRan=4" in f["text"] and "JavaScript:window.__vcfRan=5" in f["text"],
          f["text"][-400:])
    want = [("#card-1", "Ada Lovelace"),
            ("#card-2", "Mallory <script>window.__vcfRan=1</script>"),
            ("#card-3", "Charles Babbage")]
    got = [(c["href"], c["text"]) for c in f["contents"]]
    check("contents list of the names", got == want, got)
    check("contents entries lead to their cards",
          all(c["target"] == c["href"][1:] and c["targetName"] == c["text"] for c in f["contents"]),
          f["contents"])
    check("contents before the cards", f["contentsBeforeCards"], "")

    # The page of one card with a photo.
    p = facts["photo", "light"]
    check("one card keeps its name as title", p["title"] == "Ada Lovelace", repr(p["title"]))
    check("no contents list for one card", p["contents"] == [], p["contents"])
    h, i = p["headingBox"], p["imgBox"]
    check("photo in the header", p["imgInPortrait"], "")
    check("photo beside the name",
          h is not None and i is not None and i["left"] >= h["right"] - 1
          and i["top"] < h["bottom"] and i["bottom"] > h["top"], "%s %s" % (h, i))

    # Light, dark and print.
    for name in ("cards", "photo"):
        light, dark, printed = facts[name, "light"], facts[name, "dark"], facts[name, "print"]
        check("%s: light scheme" % name,
              luminance(light["background"]) > 0.7 and luminance(light["color"]) < 0.1,
              "%s on %s" % (light["color"], light["background"]))
        check("%s: dark scheme" % name,
              luminance(dark["background"]) < 0.05 and luminance(dark["cardBackground"]) < 0.05
              and luminance(dark["color"]) > 0.6,
              "%s on %s (card %s)" % (dark["color"], dark["background"], dark["cardBackground"]))
        check("%s: print keeps each card together" % name,
              printed["cardBreak"] == "avoid", printed["cardBreak"])
        for scheme in ("light", "dark"):
            check("%s %s screenshot saved" % (name, scheme),
                  os.path.getsize(shots[name, scheme]) > 1000, shots[name, scheme])

    for fl in failures:
        print("FAIL:", fl)
    for key in sorted(shots):
        print("screenshot:", shots[key])
    print("%d passed, %d failed" % (passes, len(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
