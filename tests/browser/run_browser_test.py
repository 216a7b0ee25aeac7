#!/usr/bin/env python3
"""The HTML page of vcfrender in a real browser.

Renders a sample file (a card with a telephone and a photo, a card whose
NOTE tries to inject markup) with `vcfrender --format html`, opens the page
in headless Chromium over the DevTools protocol (a pipe, no network port)
and checks from inside the page what a person would see: the name heading,
a telephone row with its type words, the photo decoded at its natural size,
the style sheet in force, and that nothing from the file ran.  Saves a
screenshot beside the page.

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


def sample_vcf():
    b64 = base64.b64encode(png(PHOTO_W, PHOTO_H)).decode("ascii")
    folded = "\r\n".join("  " + b64[i:i + 72] for i in range(0, len(b64), 72))
    lines = [
        "BEGIN:VCARD",
        "VERSION:2.1",
        "N:Lovelace;Ada;;Countess of;",
        "FN:Ada Lovelace",
        "TITLE:Analyst",
        "ORG:Analytical Engines;Research",
        "TEL;WORK;VOICE:+44 20 7946 0000",
        "EMAIL;INTERNET:ada@example.org",
        "ADR;WORK:;;12 St James's Square;London;;SW1Y 4JH;United Kingdom",
        "PHOTO;ENCODING=BASE64;TYPE=PNG:",
        folded,
        "",
        "NOTE:Caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac",
        "END:VCARD",
        "BEGIN:VCARD",
        "VERSION:2.1",
        "FN:Mallory <script>window.__vcfRan=1</script>",
        'NOTE:<script>window.__vcfRan=2;document.title="owned"</script>'
        ' "><img src=x onerror="window.__vcfRan=3">',
        "END:VCARD",
        "",
    ]
    return "\r\n".join(lines).encode("latin-1")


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
  const h1 = document.querySelector('section.card h1');
  out.heading = h1 ? h1.textContent.trim() : null;
  out.headingFontPx = h1 ? getComputedStyle(h1).fontSize : null;
  out.title = document.title;
  out.lang = document.documentElement.lang;
  const rows = [...document.querySelectorAll('.row')].map(r => r.innerText.replace(/\s+/g, ' ').trim());
  out.telRow = rows.find(t => t.startsWith('Telephone')) || null;
  const telIdx = rows.findIndex(t => t.startsWith('Telephone'));
  out.telValue = telIdx >= 0 ? rows[telIdx + 1] : null;
  const img = document.querySelector('img.obj');
  out.img = img ? {complete: img.complete, naturalWidth: img.naturalWidth,
                   naturalHeight: img.naturalHeight, shownWidth: img.getBoundingClientRect().width}
                : null;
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
  return JSON.stringify(out);
})()
"""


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
    vcf = os.path.join(opts.work, "browser-sample.vcf")
    page = os.path.join(opts.work, "browser-sample.html")
    shot = os.path.join(opts.work, "browser-sample.png")
    with open(vcf, "wb") as f:
        f.write(sample_vcf())
    with open(page, "wb") as f:
        subprocess.run([opts.vcfrender, "--format", "html", vcf], stdout=f, check=True)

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
        target = cdp.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = cdp.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        cdp.call("Page.enable", session=session)
        cdp.call("Runtime.enable", session=session)
        cdp.call("Emulation.setDeviceMetricsOverride",
                 {"width": 900, "height": 1100, "deviceScaleFactor": 1, "mobile": False},
                 session=session)
        cdp.call("Page.navigate", {"url": "file://" + os.path.abspath(page)}, session=session)
        cdp.wait_event("Page.loadEventFired")
        result = cdp.call("Runtime.evaluate", {"expression": CHECKS_JS, "returnByValue": True},
                          session=session)
        facts = json.loads(result["result"]["value"])
        shot_data = cdp.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True},
                             session=session)["data"]
        with open(shot, "wb") as f:
            f.write(base64.b64decode(shot_data))
        cdp.call("Browser.close")
    finally:
        if browser is not None:
            try:
                browser.wait(timeout=15)
            except subprocess.TimeoutExpired:
                browser.kill()
                browser.wait()
        shutil.rmtree(profile, ignore_errors=True)

    check("name heading", facts["heading"] == "Ada Lovelace", repr(facts["heading"]))
    check("heading size from the style sheet (22pt)",
          facts["headingFontPx"] in ("29.3333px", "29.33px", "29.3px"), facts["headingFontPx"])
    check("title is the first card's name", facts["title"] == "Ada Lovelace", repr(facts["title"]))
    check("language", facts["lang"] == "en", repr(facts["lang"]))
    check("two cards", facts["cards"] == 2, facts["cards"])
    check("telephone row with its type words", facts["telRow"] == "Telephone (Work, Voice)",
          repr(facts["telRow"]))
    check("telephone value", facts["telValue"] == "+44 20 7946 0000", repr(facts["telValue"]))
    check("label bold and underlined",
          facts["labelBold"] in ("700", "bold") and facts["labelUnderline"] == "underline",
          "%s %s" % (facts["labelBold"], facts["labelUnderline"]))
    img = facts["img"]
    check("photo decoded at its natural size",
          img is not None and img["complete"] and img["naturalWidth"] == PHOTO_W
          and img["naturalHeight"] == PHOTO_H, repr(img))
    check("no script element", facts["scripts"] == 0, facts["scripts"])
    check("no event handler attribute", facts["handlers"] == 0, facts["handlers"])
    check("only the photo is an image", facts["images"] == 1, facts["images"])
    check("nothing from the file ran", facts["ran"] is None, repr(facts["ran"]))
    check("the injected markup shows as text",
          "<script>window.__vcfRan=2" in facts["text"] and '"><img src=x onerror=' in facts["text"],
          facts["text"][-300:])
    check("UTF-8 value shown as UTF-8", "Caf\u00e9 na\u00efve \u20ac" in facts["text"],
          facts["text"][-300:])
    check("screenshot saved", os.path.getsize(shot) > 1000, shot)

    for f in failures:
        print("FAIL:", f)
    print("screenshot:", shot)
    print("%d passed, %d failed" % (passes, len(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
