#!/usr/bin/env python3
"""Pictures as their viewers see them, on real documents with WMF, EMF, PNG and JPEG
pictures (tests/documents):

  browser: every picture the html links exists and is in a format browsers show; every
           SVG written is well-formed XML that `file` recognises; three SVGs made from metafiles (two WMF, one
           EMF), each on a page of its own at the size the html gives, make a headless
           Chromium screenshot that is not blank.
  latex:   the latex output compiles with pdflatex, every picture it includes exists,
           and the PDF holds a drawing for each; a cropped picture compiles too.

Usage: picture_viewers.py browser|latex PATH/TO/mivra
Exit status 77 (reported as skipped) when chromium, or pdflatex, is not installed.
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.dom.minidom
import zlib

from pdf_streams import pdf_file_objects

HERE = os.path.dirname(os.path.abspath(__file__))
DOCUMENTS = ["rtfpipe-phprtflite-image_from_strings", "tika-testRTFEmbeddedLink", "rtfpipe-Issue46"]
SHOWN = {"png", "jpg", "jpeg", "gif", "bmp", "svg"}


def convert(program, folder, name, personality, extension):
    out = os.path.join(folder, name)
    os.makedirs(out)
    target = os.path.join(out, "out." + extension)
    doc = os.path.join(HERE, "documents", name + ".rtf")
    run = subprocess.run([program, "--" + personality, "-o", target, doc], capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0 or "Warning" in run.stderr:
        sys.exit("FAIL %s: status %d, %s" % (name, run.returncode, run.stderr.strip()))
    with open(target, encoding="utf-8") as f:
        return out, f.read()


def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG, unfiltered, and the bytes per pixel."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, bpp = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = previous[x], previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return rows, bpp


def drawn_pixels(path):
    """The pixels of a screenshot that are not the white page."""
    rows, bpp = png_pixels(path)
    return sum(1 for row in rows for i in range(0, len(row), bpp) if row[i:i + 3] != b"\xff\xff\xff")


def browser(program):
    chromium = next((shutil.which(n) for n in ("chromium", "chromium-browser", "google-chrome")
                     if shutil.which(n)), None)
    if chromium is None:
        print("chromium is not installed: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        fixtures = []
        for name in DOCUMENTS:
            out, html = convert(program, folder, name, "html", "html")
            images = re.findall(r'<img width="(\d+)" height="(\d+)" src="([^"]+)"', html)
            if len(images) != len(re.findall(r"<img ", html)) or not images:
                failures.append("%s: pictures without a size: %s" % (name, re.findall(r"<img [^>]*>", html)))
            for width, height, src in images:
                if not os.path.isfile(os.path.join(out, src)) or src.rsplit(".", 1)[-1] not in SHOWN:
                    failures.append("%s: %s is no picture a browser shows" % (name, src))
            svgs = [i for i in images if i[2].endswith(".svg")]
            if not svgs:
                failures.append("%s: no SVG written" % name)
            else:
                fixtures.append((out, svgs[0]))
            for svg in glob.glob(os.path.join(out, "*.svg")):
                try:
                    xml.dom.minidom.parse(svg)
                except Exception as e:  # the browser draws nothing of a malformed SVG
                    failures.append("%s: not well-formed XML: %s" % (svg, e))
            if shutil.which("file"):
                for svg in glob.glob(os.path.join(out, "*.svg")):
                    kind = subprocess.run(["file", "-b", svg], capture_output=True, text=True).stdout
                    if "SVG Scalable Vector Graphics image" not in kind:
                        failures.append("%s: file calls it %r" % (svg, kind.strip()))
            else:
                print("file is not installed: SVG recognition not checked")
        for out, (width, height, src) in fixtures:
            page = os.path.join(out, "shot.html")
            with open(page, "w") as f:
                # As a background, so that a picture the browser cannot read draws nothing
                # (an <img> of a given size draws a frame for it).
                f.write('<!DOCTYPE html><html><body style="margin:0;background:#fff"><div style="width:%spx;'
                        'height:%spx;background:url(%s) 0 0/100%% 100%% no-repeat"></div></body></html>'
                        % (width, height, src))
            shot = os.path.join(out, "shot.png")
            profile = tempfile.mkdtemp(dir=folder)
            subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                            "--disable-background-networking", "--disable-component-update",
                            "--disable-sync", "--no-first-run", "--user-data-dir=" + profile,
                            "--screenshot=" + shot, "--window-size=800,900", "file://" + page],
                           capture_output=True, timeout=120)
            if not os.path.isfile(shot):
                failures.append("%s: no screenshot" % src)
            elif drawn_pixels(shot) < 50:
                failures.append("%s (%sx%s): the screenshot is blank" % (os.path.join(out, src), width, height))
    for f in failures:
        print("FAIL", f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


def latex(program):
    if shutil.which("pdflatex") is None:
        print("pdflatex is not installed: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name in DOCUMENTS[:2]:
            out, tex = convert(program, folder, name, "latex", "tex")
            run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "out.tex"],
                                 cwd=out, capture_output=True, text=True, timeout=300)
            if run.returncode != 0:
                failures.append("%s: pdflatex failed: %s" % (name, run.stdout[-800:]))
                continue
            included = re.findall(r"\\mivrapicture\{\d+\}\{\d+\}\{([^}]+)\}", tex)
            if not included:
                failures.append("%s: no picture included" % name)
            for path in included:
                if not os.path.isfile(os.path.join(out, path)):
                    failures.append("%s: %s does not exist" % (name, path))
            drawings = len(re.findall(rb"/Subtype\s*/(?:Image|Form)", pdf_file_objects(os.path.join(out, "out.pdf"))))
            if drawings < len(set(included)):
                failures.append("%s: %d drawings in the PDF for %d pictures" % (name, drawings, len(set(included))))
        # A cropped picture: trimmed and clipped by graphicx.
        out = os.path.join(folder, "cropped")
        os.makedirs(out)
        with open(os.path.join(out, "in.rtf"), "w") as f:
            f.write("{\\rtf1 {\\pict\\pngblip\\picwgoal300\\pichgoal150\\piccropl75\\piccropb-30 %s}}"
                    % tiny_png(20, 10).hex())
        subprocess.run([program, "--latex", "-o", os.path.join(out, "out.tex"), os.path.join(out, "in.rtf")],
                       check=True, timeout=60)
        with open(os.path.join(out, "out.tex")) as f:
            tex = f.read()
        run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "out.tex"],
                             cwd=out, capture_output=True, text=True, timeout=300)
        if "\\mivracroppedpicture{15}{12}{20}{10}{-5}{0}{pict001.png}" not in tex or run.returncode != 0:
            failures.append("cropped picture: %s" % (run.stdout[-800:] if run.returncode else tex[-300:]))
    for f in failures:
        print("FAIL", f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


def tiny_png(width, height):
    """A grey PNG of that size."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + b"\x80" * (3 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("browser", "latex"):
        sys.exit(__doc__)
    sys.exit(browser(sys.argv[2]) if sys.argv[1] == "browser" else latex(sys.argv[2]))
