#!/usr/bin/env python3
"""Links, field results, pictures and stray picture data on a folder of real documents.

    python3 bench/links_pictures.py --program build/mivra --corpus ../shared/corpus/real
                                    [--ref ../shared/corpus/reference-text]

Each document is converted in a scratch folder of its own: with the html personality
(pictures on) and, for the field words, with --text --nopict. Printed:
- links: every <a href> of the html output; those whose href holds a quotation mark,
  a backslash or a character that may not stand in a URL; those without visible text;
- field words lost (with --ref): words of field results (the text of the \\fldrslt
  groups) that the reference text has more often than the --text output;
- pictures: for each document with Word's picture wrapper (\\shppict), the number of
  wrappers and what `file` says of the picture files written (when `file` exists);
- hex runs: outputs of html, text, latex, rtf and vt holding more than 64 hexadecimal
  digits in a row.
"""

import argparse
import collections
import html.parser
import os
import re
import shutil
import subprocess
import tempfile
import unicodedata

TOKEN = re.compile(r"[^\W_]+", re.UNICODE)
URL_CHARS = re.compile(r"^[A-Za-z0-9!#$%&'()*+,\-./:;=?@\[\]_~]*$")
HEX_RUN = re.compile(rb"[0-9A-Fa-f]{65,}")


def words(text):
    text = unicodedata.normalize("NFC", text.lstrip("\ufeff")).casefold()
    return collections.Counter(TOKEN.findall(text))


def field_result_text(data):
    """The text of the \\fldrslt groups of an RTF document, roughly (for counting)."""
    out, stack, i = [], [], 0
    control = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)", re.S)
    while i < len(data):
        c = data[i:i + 1]
        if c == b"{":
            stack.append(False)
            i += 1
        elif c == b"}":
            if stack:
                stack.pop()
            i += 1
        elif c == b"\\":
            m = control.match(data, i)
            if not m:
                i += 1
                continue
            name = m.group(1)
            if name == b"fldrslt" and stack:
                stack[-1] = True
            inside = any(stack)
            if name == b"bin" and m.group(2):
                i = m.end() + max(0, int(m.group(2)))
                continue
            if inside and m.group(3):
                out.append(bytes([int(m.group(3), 16)]).decode("cp1252", "replace"))
            if inside and name in (b"par", b"tab", b"line", b"cell", b"row"):
                out.append(" ")
            if inside and name == b"u" and m.group(2):
                out.append(chr(int(m.group(2)) % 65536))
            i = m.end()
        else:
            if any(stack) and c not in (b"\r", b"\n"):
                out.append(c.decode("latin-1"))
            i += 1
    return words("".join(out))


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.current = [], None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "href" in attrs:
            self.current = [attrs["href"], ""]
            self.links.append(self.current)
        elif tag == "img" and self.current is not None:
            self.current[1] += "[img]"

    def handle_endtag(self, tag):
        if tag == "a":
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.current[1] += data


def convert(program, args, document, folder):
    os.makedirs(folder, exist_ok=True)
    run = subprocess.run([program] + args + [document], cwd=folder, capture_output=True,
                         timeout=60)
    return run.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--ref")
    a = parser.parse_args()
    program = os.path.abspath(a.program)
    docs = sorted(f for f in os.listdir(a.corpus) if f.endswith(".rtf"))
    has_file = shutil.which("file") is not None
    links = bad = empty = linked_docs = lost = lost_docs = 0
    hex_outputs = collections.Counter()
    pictures = []
    with tempfile.TemporaryDirectory() as work:
        for name in docs:
            path = os.path.abspath(os.path.join(a.corpus, name))
            folder = os.path.join(work, name)
            page = convert(program, ["--html"], path, folder)
            for personality in ("html", "text", "latex", "rtf", "vt"):
                out = page if personality == "html" else convert(
                    program, ["--" + personality, "--nopict"], path, folder + "-" + personality)
                if HEX_RUN.search(out):
                    hex_outputs[personality] += 1
                    print("hex run: %s (%s)" % (name, personality))
            p = Links()
            p.feed(page.decode("utf-8", "replace"))
            linked_docs += 1 if p.links else 0
            for href, text in p.links:
                links += 1
                if '"' in href or "\\" in href or not URL_CHARS.match(href):
                    bad += 1
                    print("bad href: %s %r" % (name, href))
                if not text.strip():
                    empty += 1
                    print("link without text: %s %r" % (name, href))
            with open(path, "rb") as f:
                data = f.read()
            wrappers = data.count(b"\\shppict")
            if wrappers > 0:
                files = sorted(f for f in os.listdir(folder) if f.startswith("pict"))
                kinds = collections.Counter()
                for f in files:
                    kind = subprocess.run(["file", "-b", os.path.join(folder, f)],
                                          capture_output=True, text=True).stdout if has_file else "?"
                    kinds[kind.split(",")[0].strip()] += 1
                pictures.append((name, wrappers, len(files), dict(kinds)))
            if a.ref:
                ref = os.path.join(a.ref, name[:-4] + ".txt")
                if os.path.exists(ref):
                    text = convert(program, ["--text", "--nopict"], path, folder + "-text")
                    r = words(open(ref, encoding="utf-8", errors="replace").read())
                    c = words(text.decode("utf-8", "replace"))
                    n = sum(min(k, max(0, r[w] - c[w])) for w, k in field_result_text(data).items())
                    if n:
                        lost += n
                        lost_docs += 1
                        print("field words lost: %s %d" % (name, n))
    for name, wrappers, made, kinds in pictures:
        print("pictures: %s: %d wrapper(s), %d file(s) %s" % (name, wrappers, made, kinds))
    print("links: %d in %d documents; bad hrefs %d; links without visible text %d"
          % (links, linked_docs, bad, empty))
    if a.ref:
        print("field words lost: %d in %d documents" % (lost, lost_docs))
    print("outputs with a hex run over 64 digits: %d %s"
          % (sum(hex_outputs.values()), dict(hex_outputs)))


if __name__ == "__main__":
    main()
