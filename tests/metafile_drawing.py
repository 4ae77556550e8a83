#!/usr/bin/env python3
"""Metafiles written here for the purpose, each in a small RTF document, converted by the
program; the SVG it writes beside the html is read back (its XML, and the pixels of the
PNG images inside it, decoded with zlib) and checked for what the metafile draws:

  clip reset       the clip after RestoreDC, after SelectClipRgn with no region (WMF) and
                   after an EMF region selection with RGN_COPY and no region
  palette bitmap   an 8-bit bitmap's pixels take its palette's colours
  masked bitmap    an AND mask and an XOR image drawn onto one place make one image,
                   transparent where the mask is white
  anisotropic      a window and viewport of their own map the drawing onto the frame
  text alignment   baseline, top and bottom reference points, and update-cp text
  symbol text      the Symbol font's letters become Greek
  rotated text     an escapement on a y-flipped window reads as it does on paper
  dual EMF+        an EMF with EMF+ records is drawn once
  same bytes       the same document gives the same SVG twice

Usage: metafile_drawing.py PATH/TO/mivra
       metafile_drawing.py --seeds FOLDER   (writes the metafiles, and damaged copies, as fuzz seeds)"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}"
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL", what)


# ---------------------------------------------------------------- writing metafiles
def words(*values):
    return struct.pack("<%dH" % len(values), *[v & 0xFFFF for v in values])


def wmf_record(function, *params, data=b""):
    body = words(*params) + data
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf(records, objects=8):
    body = b"".join(records) + wmf_record(0)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, objects, 64, 0)
    return header + body


def colorref(r, g, b):
    return (r | g << 8 | b << 16,)


def wmf_color_words(r, g, b):
    value = r | g << 8 | b << 16
    return (value & 0xFFFF, value >> 16)


def wmf_font(height, face, escapement=0, weight=400, charset=0):
    name = face.encode("latin-1")[:31] + b"\0"
    return wmf_record(0x02FB, height, 0, escapement, escapement, weight,
                      data=bytes([0, 0, 0, charset, 0, 0, 0, 0]) + name)


def wmf_text(x, y, text):
    data = struct.pack("<H", len(text)) + text + (b"\0" if len(text) % 2 else b"") + words(y, x)
    return struct.pack("<IH", 3 + len(data) // 2, 0x0521) + data


def emf_record(kind, body=b""):
    if len(body) % 4:
        body += b"\0" * (4 - len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records, frame=(0, 0, 10000, 5000), handles=8):
    """An EMF on a reference device of 10 pixels to the millimetre; frame in 0.01 mm."""
    body = b"".join(records) + emf_record(14, struct.pack("<III", 0, 16, 20))
    size = 108 + len(body)
    header = struct.pack("<4i4iIIIIHHIIIiiii", 0, 0, 1000, 500, *frame, 0x464D4520, 0x10000, size,
                         len(records) + 2, handles, 0, 0, 0, 0, 1000, 1000, 100, 100)
    header += struct.pack("<IIIii", 0, 0, 0, 100000, 100000)
    return emf_record(1, header) + body


def emf_font(handle, height, face, escapement=0):
    logfont = struct.pack("<5i8B", height, 0, escapement, escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    logfont += face.encode("utf-16-le").ljust(64, b"\0")
    return emf_record(82, struct.pack("<I", handle) + logfont + b"\0" * 228)


def emf_text(x, y, text, dx=None):
    """EXTTEXTOUTW with advances (dx) when given."""
    units = text.encode("utf-16-le")
    count = len(text)
    string_at = 8 + 68
    dx_at = string_at + ((len(units) + 3) // 4) * 4
    body = struct.pack("<4iIff", 0, 0, 0, 0, 1, 1.0, 1.0)
    body += struct.pack("<iiIII4iI", x, y, count, string_at, 0, 0, 0, 0, 0, dx_at if dx else 0)
    body += units.ljust(dx_at - string_at, b"\0")
    if dx:
        body += struct.pack("<%di" % count, *dx)
    return emf_record(84, body)


def dib(width, height, bits, rows, palette=()):
    """A bottom-up DIB: info header, palette of (r, g, b), then rows given top-down."""
    stride = (width * bits + 31) // 32 * 4
    data = b"".join(row.ljust(stride, b"\0") for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 0, 0, len(palette), 0)
    info += b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    return info, data


def emf_blit(rop, x, y, w, h, info, data):
    """STRETCHBLT of a DIB onto (x, y, w, h)."""
    xform = struct.pack("<6f", 1, 0, 0, 1, 0, 0)
    fixed = 8 + 100
    body = struct.pack("<4i4iIii", 0, 0, 0, 0, x, y, w, h, rop, 0, 0) + xform
    width, height = struct.unpack("<ii", info[4:12])
    body += struct.pack("<IIIIIIii", 0xFFFFFF, 0, fixed, len(info), fixed + len(info), len(data),
                        width, abs(height))
    return emf_record(77, body + info + data)


# ---------------------------------------------------------------- converting
def rtf_with(picture, kind):
    word = b"\\emfblip" if kind == "emf" else b"\\wmetafile8"
    return (b"{\\rtf1\\ansi{\\pict" + word + b"\\picwgoal3000\\pichgoal1500 " + picture.hex().encode()
            + b"}}")


def convert(program, folder, name, picture, kind):
    out = os.path.join(folder, name)
    os.makedirs(out)
    path = os.path.join(out, "doc.rtf")
    with open(path, "wb") as f:
        f.write(rtf_with(picture, kind))
    run = subprocess.run([program, "-o", os.path.join(out, "doc.html"), path], capture_output=True, timeout=60)
    check(run.returncode == 0 and b"Warning" not in run.stderr, "%s: converted without warning (%s)"
          % (name, run.stderr.decode(errors="replace").strip()))
    svg = os.path.join(out, "pict001.svg")
    if not os.path.exists(svg):
        check(False, "%s: an SVG is written" % name)
        return None, b""
    with open(svg, "rb") as f:
        data = f.read()
    return ET.fromstring(data), data


def walk(element, clip=None, transforms=()):
    """(element, the clip-path id in force, the transforms above and on it) of every element."""
    for child in element:
        c = clip
        value = child.get("clip-path")
        if value:
            c = re.match(r"url\(#(.*)\)", value).group(1)
        t = transforms + ((child.get("transform"),) if child.get("transform") else ())
        yield child, c, t
        yield from walk(child, c, t)


def clip_paths(root):
    return {e.get("id"): e for e in root.iter(SVG + "clipPath")}


def texts(root):
    """[(text, clip id, transforms, element)] of the text elements."""
    return [("".join(e.itertext()), c, t, e) for e, c, t in walk(root) if e.tag == SVG + "text"]


def clip_box(root, clip_id):
    """The box of the clip path's own path (its rectangles), as (x0, y0, x1, y1)."""
    d = clip_paths(root)[clip_id].find(SVG + "path").get("d")
    values = re.findall(r"([MHV])(-?[0-9.]+)(?: (-?[0-9.]+))?", d)
    xs, ys = [], []
    for op, a, b in values:
        if op == "M":
            xs.append(float(a))
            ys.append(float(b))
        elif op == "H":
            xs.append(float(a))
        else:
            ys.append(float(a))
    return min(xs), min(ys), max(xs), max(ys)


def png_pixels(uri):
    """The RGBA pixels (rows of tuples) of a data: URL's PNG, 8-bit RGB or RGBA."""
    data = __import__("base64").b64decode(uri.split(",", 1)[1])
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    channels = 4 if colour == 6 else 3
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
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
        rows.append([tuple(line[i:i + channels]) + ((255,) if channels == 3 else ())
                     for i in range(0, stride, channels)])
        previous = line
    return rows


def images(root):
    return [e for e, _, _ in walk(root) if e.tag == SVG + "image"]


# ---------------------------------------------------------------- cases
def clip_emf():
    records = [emf_font(1, -40, "Arial"), emf_record(37, struct.pack("<I", 1)),
               emf_record(30, struct.pack("<4i", 0, 0, 500, 250)),            # intersect: left half, top
               emf_record(33),                                                # SaveDC
               emf_record(30, struct.pack("<4i", 0, 0, 100, 100)),            # a smaller clip
               emf_text(10, 10, "inner"),
               emf_record(34, struct.pack("<i", -1)),                         # RestoreDC
               emf_text(10, 50, "restored"),
               emf_record(75, struct.pack("<II", 0, 5)),                      # RGN_COPY, no region
               emf_text(10, 400, "reset")]
    return emf(records)


def clip_wmf():
    records = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000),
               wmf_font(-40, "Arial"), wmf_record(0x012D, 0),
               wmf_record(0x0416, 100, 100, 0, 0),                            # IntersectClipRect
               wmf_text(10, 10, b"clipped"),
               wmf_record(0x012C, 0),                                          # SelectClipRgn(no region)
               wmf_text(10, 300, b"unclipped")]
    return wmf(records)


def clip_reset(program, folder):
    root, _ = convert(program, folder, "clip-emf", clip_emf(), "emf")
    if root is None:
        return
    found = {t: c for t, c, _, _ in texts(root)}
    check(set(found) == {"inner", "restored", "reset"}, "clip (EMF): the three texts are drawn: %s" % found)
    if "inner" in found and "restored" in found:
        check(found["inner"] is not None and found["restored"] is not None, "clip (EMF): clipped texts have clips")
        if found["inner"] and found["restored"]:
            # 10 device pixels to the millimetre; the SVG counts CSS pixels (96 to the inch).
            k = 96 / 254
            inner, outer = clip_box(root, found["inner"]), clip_box(root, found["restored"])
            check(abs(inner[2] - 100 * k) < 0.1 and abs(inner[3] - 100 * k) < 0.1,
                  "clip (EMF): the inner clip is the smaller rectangle: %s" % (inner,))
            check(abs(outer[2] - 500 * k) < 0.1 and abs(outer[3] - 250 * k) < 0.1,
                  "clip (EMF): RestoreDC brings back the saved clip: %s" % (outer,))
    check(found.get("reset", "missing") is None, "clip (EMF): RGN_COPY with no region resets the clip")

    root, _ = convert(program, folder, "clip-wmf", clip_wmf(), "wmf")
    if root is None:
        return
    found = {t: c for t, c, _, _ in texts(root)}
    check(found.get("clipped") is not None, "clip (WMF): the first text is clipped: %s" % found)
    check("unclipped" in found and found["unclipped"] is None, "clip (WMF): SelectClipRgn with no region resets")


def palette_wmf():
    palette = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (255, 255, 255)]
    info, data = dib(2, 2, 8, [bytes([0, 1]), bytes([2, 3])], palette)
    stretch = wmf_record(0x0F43, *words_of(0x00CC0020), 0, 2, 2, 0, 0, 100, 100, 0, 0, data=info + data)
    return wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 100, 100), stretch])


def palette_bitmap(program, folder):
    root, _ = convert(program, folder, "palette", palette_wmf(), "wmf")
    if root is None:
        return
    found = images(root)
    check(len(found) == 1, "palette bitmap: one image")
    if found:
        pixels = png_pixels(found[0].get(XLINK + "href"))
        check(pixels == [[(255, 0, 0, 255), (0, 128, 0, 255)], [(0, 0, 255, 255), (255, 255, 255, 255)]],
              "palette bitmap: the pixels are the palette's colours, top row first: %s" % pixels)


def words_of(value):
    return value & 0xFFFF, value >> 16


def masked_emf():
    # The mask: white (keep the page) on the left column, black on the right.
    mask_info, mask_data = dib(2, 1, 1, [bytes([0b10000000])], [(0, 0, 0), (255, 255, 255)])
    image_info, image_data = dib(2, 1, 24, [bytes([0, 0, 0, 0, 0, 255])])  # black, then red (BGR)
    records = [emf_blit(0x008800C6, 0, 0, 200, 100, mask_info, mask_data),   # SRCAND
               emf_blit(0x00660046, 0, 0, 200, 100, image_info, image_data)]  # SRCINVERT
    return emf(records)


def masked_bitmap(program, folder):
    root, _ = convert(program, folder, "masked", masked_emf(), "emf")
    if root is None:
        return
    found = images(root)
    check(len(found) == 1, "masked bitmap: mask and image make one image (%d)" % len(found))
    if found:
        pixels = png_pixels(found[0].get(XLINK + "href"))
        check(pixels[0][0][3] == 0 and pixels[0][1] == (255, 0, 0, 255),
              "masked bitmap: transparent where the mask is white, the image where it is black: %s" % pixels)


def anisotropic_wmf():
    # The first window (200 by 100 units) is the frame. A viewport of the metafile's own does
    # not move it: the picture is shown in the frame. The black rectangle is the window's
    # right half; then a window scrolled and twice as large puts the grey one in the top left
    # quarter.
    black = wmf_record(0x02FC, 0, *wmf_color_words(0, 0, 0), 0)
    grey = wmf_record(0x02FC, 0, *wmf_color_words(128, 128, 128), 0)
    records = [wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 100, 200),
               wmf_record(0x020E, 100, 400), wmf_record(0x020D, 50, 50),
               wmf_record(0x02FA, 5, 0, 0, 0, 0), wmf_record(0x012D, 0),       # null pen
               black, wmf_record(0x012D, 1), wmf_record(0x041B, 100, 200, 0, 100),
               wmf_record(0x020B, 0, 100), wmf_record(0x020C, 200, 400),
               grey, wmf_record(0x012D, 2), wmf_record(0x041B, 100, 300, 0, 100)]
    return wmf(records)


def anisotropic(program, folder):
    root, _ = convert(program, folder, "anisotropic", anisotropic_wmf(), "wmf")
    if root is None:
        return
    box = [float(v) for v in root.get("viewBox").split()]
    check(box == [0, 0, 200, 100], "anisotropic: the frame is the first window: %s" % box)
    paths = {e.get("fill"): [float(n) for n in re.findall(r"-?[0-9.]+", e.get("d"))]
             for e, _, _ in walk(root) if e.tag == SVG + "path"}
    expected = {"#000000": (100, 0, 200, 100), "#808080": (0, 0, 100, 50)}
    for fill, (x0, y0, x1, y1) in expected.items():
        numbers = paths.get(fill, [])
        xs, ys = numbers[0::2], numbers[1::2]
        check(bool(numbers) and (min(xs), min(ys), max(xs), max(ys)) == (x0, y0, x1, y1),
              "anisotropic: the %s rectangle lies at %s: %s" % (fill, (x0, y0, x1, y1), numbers))


def alignment_wmf():
    records = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000), wmf_font(-100, "Arial"),
               wmf_record(0x012D, 0), wmf_record(0x0102, 1),
               wmf_record(0x012E, 24), wmf_text(100, 300, b"baseline"),
               wmf_record(0x012E, 0), wmf_text(100, 300, b"top"),
               wmf_record(0x012E, 8), wmf_text(100, 300, b"bottom"),
               wmf_record(0x0214, 200, 50), wmf_record(0x012E, 1), wmf_text(0, 0, b"AB"), wmf_text(0, 0, b"CD")]
    return wmf(records)


def text_alignment(program, folder):
    root, _ = convert(program, folder, "alignment", alignment_wmf(), "wmf")
    if root is None:
        return
    found = {t: e for t, _, _, e in texts(root)}
    # The window is the frame (1000 units wide, 1000 CSS pixels): units are pixels.
    if all(k in found for k in ("baseline", "top", "bottom")):
        y = {k: float(found[k].get("y")) for k in ("baseline", "top", "bottom")}
        check(abs(y["baseline"] - 300) < 0.01, "text: a baseline reference is the baseline: %s" % y)
        check(abs(y["top"] - (300 + 90.5)) < 0.2, "text: a top reference lies an ascent above it: %s" % y)
        check(abs(y["bottom"] - (300 - 21.2)) < 0.2, "text: a bottom reference a descent below it: %s" % y)
        check(found["baseline"].get("font-family").startswith("'Arial', 'Liberation Sans', Arimo"),
              "text: Arial is named with its metric-compatible fonts: %s" % found["baseline"].get("font-family"))
    else:
        check(False, "text: the aligned texts are drawn: %s" % list(found))
    if "AB" in found and "CD" in found:
        ab, cd = float(found["AB"].get("x")), float(found["CD"].get("x"))
        check(abs(ab - 50) < 0.01 and cd > ab + 50, "text: update-cp text starts at the current position "
              "and moves it: %s %s" % (ab, cd))


def symbol_wmf():
    return wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000), wmf_font(-100, "Symbol", charset=2),
                wmf_record(0x012D, 0), wmf_text(100, 100, b"pD=a")])


def symbol_emf():
    return emf([emf_font(1, -40, "Symbol"), emf_record(37, struct.pack("<I", 1)),
                emf_text(10, 10, "\uf070\uf044", dx=[20, 20])])


def symbol_text(program, folder):
    root, _ = convert(program, folder, "symbol", symbol_wmf(), "wmf")
    if root is None:
        return
    found = [t for t, _, _, _ in texts(root)]
    check(found == ["\u03c0\u0394=\u03b1"], "symbol: the Symbol font's letters are Greek: %s" % found)
    root, _ = convert(program, folder, "symbol-emf", symbol_emf(), "emf")
    if root is not None:
        found = [t for t, _, _, _ in texts(root)]
        check(found == ["\u03c0\u0394"], "symbol (EMF): private-use Symbol codes are Greek: %s" % found)


def rotated_wmf():
    # A y-up window (extent negative), as plotting programs write: escapement 2700 reads
    # upwards on paper, and 900 downwards.
    records = [wmf_record(0x020B, 1000, 0), wmf_record(0x020C, -1000, 1000),
               wmf_font(-50, "Arial", escapement=2700), wmf_record(0x012D, 0), wmf_text(100, 500, b"up"),
               wmf_font(-50, "Arial", escapement=900), wmf_record(0x012D, 1), wmf_text(500, 500, b"down")]
    return wmf(records)


def rotated_emf():
    return emf([emf_font(1, -40, "Arial", escapement=900), emf_record(37, struct.pack("<I", 1)),
                emf_text(100, 400, "up")])


def rotated_text(program, folder):
    root, _ = convert(program, folder, "rotated", rotated_wmf(), "wmf")
    if root is None:
        return
    found = {t: " ".join(tr) for t, _, tr, _ in texts(root)}
    check("rotate(-90)" in found.get("up", ""), "rotated: 2700 on a flipped axis reads upwards: %s" % found)
    check("rotate(90)" in found.get("down", ""), "rotated: 900 on a flipped axis reads downwards: %s" % found)
    root, _ = convert(program, folder, "rotated-emf", rotated_emf(), "emf")
    if root is not None:
        found = {t: " ".join(tr) for t, _, tr, _ in texts(root)}
        check("rotate(-90)" in found.get("up", ""), "rotated (EMF): 900 reads upwards: %s" % found)


def dual_emf():
    # An EMF+ header (dual: EMF records follow) and GetDC, then the EMF drawing.
    plus_header = struct.pack("<HHII", 0x4001, 1, 28, 16) + struct.pack("<IIII", 0xDBC01002, 1, 96, 96)
    get_dc = struct.pack("<HHII", 0x4004, 0, 12, 0)
    comment = lambda data: emf_record(70, struct.pack("<I", 4 + len(data)) + b"EMF+" + data)
    records = [comment(plus_header), comment(get_dc), emf_font(1, -40, "Arial"), emf_record(37, struct.pack("<I", 1)),
               emf_text(10, 10, "once", dx=[20, 20, 20, 20])]
    return emf(records)


def dual_emf_plus(program, folder):
    root, _ = convert(program, folder, "dual", dual_emf(), "emf")
    if root is not None:
        found = [t for t, _, _, _ in texts(root)]
        check(found == ["once"], "dual EMF+: drawn once: %s" % found)


def bitmap_text_emf():
    info, data = dib(3, 3, 24, [bytes(range(9)), bytes(range(9, 18)), bytes(range(18, 27))])
    return emf([emf_blit(0x00CC0020, 0, 0, 300, 300, info, data), emf_font(1, -40, "Arial"),
                emf_record(37, struct.pack("<I", 1)), emf_text(10, 10, "same")])


def same_bytes(program, folder):
    picture = bitmap_text_emf()
    _, first = convert(program, folder, "same-1", picture, "emf")
    _, second = convert(program, folder, "same-2", picture, "emf")
    check(first == second and first != b"", "same bytes: two conversions give the same SVG")


BUILT = [("clip", clip_emf), ("clip", clip_wmf), ("palette", palette_wmf), ("masked", masked_emf),
         ("anisotropic", anisotropic_wmf), ("alignment", alignment_wmf), ("symbol", symbol_wmf),
         ("symbol", symbol_emf), ("rotated", rotated_wmf), ("rotated", rotated_emf), ("dual", dual_emf),
         ("bitmap-text", bitmap_text_emf)]


def damaged(picture, kind):
    """Damaged copies: cut short, a record's size made huge, and counts made huge."""
    copies = [("cut", picture[:len(picture) * 2 // 3])]
    first = 108 if kind == "emf" else 18
    at = first + (8 if kind == "emf" else 10)
    big = bytearray(picture)
    if kind == "emf":
        big[first + 4:first + 8] = struct.pack("<I", 0x7FFFFFFC)
    else:
        big[first:first + 4] = struct.pack("<I", 0x7FFFFFFF)
    copies.append(("size", bytes(big)))
    counts = bytearray(picture)
    for k in range(at, len(counts) - 4, 37):
        counts[k:k + 2] = b"\xff\x7f"
    copies.append(("counts", bytes(counts)))
    return copies


def write_seeds(folder):
    """The metafiles of the cases, and damaged copies, as fuzz seeds."""
    os.makedirs(folder, exist_ok=True)
    for name, build in BUILT:
        kind = "emf" if build.__name__.endswith("emf") else "wmf"
        picture = build()
        with open(os.path.join(folder, "built-%s.%s" % (name, kind)), "wb") as f:
            f.write(picture)
        for how, copy in damaged(picture, kind):
            with open(os.path.join(folder, "damaged-%s-%s.%s" % (name, how, kind)), "wb") as f:
                f.write(copy)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        write_seeds(sys.argv[2])
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        for case in (clip_reset, palette_bitmap, masked_bitmap, anisotropic, text_alignment, symbol_text,
                     rotated_text, dual_emf_plus, same_bytes):
            case(program, folder)
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
