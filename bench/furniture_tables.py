#!/usr/bin/env python3
"""The tables of page headers and footers: does the html hold the document's cells?

Usage: furniture_tables.py --program build/mivra [--verbose] RTF_FILES_OR_DIRS...

For each document (an .rtf file, or every *.rtf in a folder given) the header and the footer
an output without pages shows are read from the RTF itself, as the README describes the
choice: the first section's (before its first \\sect), the first-page ones (\\headerf,
\\footerf) when \\titlepg is set, else those of every page (\\header; with \\facingp the right
pages' first), else the right or the left pages'. Their table cells are the text between the
cell marks (\\cell, \\nestcell). mivra converts the document to html (--nopict); the cells of
the tables in its <header> and <footer> are compared with the document's: the cells that hold
text, in order, by their words (letters and digits). Printed: one line per document whose
header or footer holds a table, then the totals. Exit status 0 whatever was measured.
"""
import argparse
import html.parser
import os
import re
import subprocess
import sys

TOKEN = re.compile(rb"\\bin(-?\d+) ?|\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+",
                   re.S)
KINDS = ("header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf")
# Groups whose text is not the text of the page: destinations, field instructions, pictures.
SKIPPED = {"fldinst", "pict", "objdata", "nonshppict", "shprslt", "bkmkstart", "bkmkend", "fonttbl",
           "colortbl", "stylesheet", "info", "listtext", "pntext", "sn", "sv", "xe", "tc"}


def tokens(data):
    """(kind, value) pairs: 'word' (name, parameter), 'char' (text), 'open', 'close'."""
    pos = 0
    while pos < len(data):
        m = TOKEN.match(data, pos)
        if m is None:
            pos += 1
            continue
        pos = m.end()
        if m.group(1) is not None:
            pos += max(0, int(m.group(1)))
        elif m.group(2) is not None:
            name = m.group(2).decode("ascii")
            param = int(m.group(3)) if m.group(3) else None
            if name == "u" and param is not None:
                yield "char", chr(param % 65536)
            elif name in ("par", "line", "tab"):
                yield "char", " "
            else:
                yield "word", (name, param)
        elif m.group(4) is not None:
            yield "char", bytes([int(m.group(4), 16)]).decode("cp1252", "replace")
        elif m.group(5) is not None:
            c = m.group(5).decode("latin-1")
            yield ("word", ("*", None)) if c == "*" else ("char", c if c in "{}\\" else " ")
        elif m.group(6) is not None:
            yield ("open", None) if m.group(6) == b"{" else ("close", None)
        elif m.group(7) is not None:
            yield "char", m.group(7).decode("cp1252", "replace")


def words(text):
    return re.findall(r"\w+", text.lower())


def furniture_of(data):
    """The chosen header and footer: each a list of cells (each the words of a cell with
    text) or None when it holds no table."""
    groups = {}
    first_page = facing = False
    depth = 0
    current = None  # [kind, depth, cells, text, skip depth]
    section_ended = False
    first_in_group = False
    for kind, value in tokens(data):
        if kind == "open":
            depth += 1
            first_in_group = True
            continue
        if kind == "close":
            if current is not None:
                if current[4] is not None and depth == current[4]:
                    current[4] = None
                if depth == current[1]:
                    if current[0] not in groups:
                        groups[current[0]] = current[2]
                    current = None
            depth -= 1
            first_in_group = False
            continue
        starts = first_in_group
        first_in_group = False
        if kind == "word":
            name, param = value
            if name == "*" and starts:
                first_in_group = True  # the destination's name follows
                if current is not None and current[4] is None:
                    current[4] = depth
                continue
            if current is None:
                if name == "sect" and depth == 1:
                    section_ended = True
                elif name == "titlepg" and not section_ended:
                    first_page = param != 0
                elif name == "facingp":
                    facing = param != 0
                elif name in KINDS and starts and not section_ended:
                    current = [name, depth, [], "", None]
                continue
            if current[4] is None and starts and name in SKIPPED:
                current[4] = depth
            if current[4] is None and name in ("cell", "nestcell"):
                if words(current[3]):
                    current[2].append(words(current[3]))
                current[3] = ""
            continue
        if current is not None and current[4] is None:
            current[3] += value

    def chosen(prefix):
        order = []
        if first_page:
            order.append(prefix + "f")
        if facing:
            order.append(prefix + "r")
        order += [prefix, prefix + "r", prefix + "l"]
        for k in order:
            if k in groups:
                return groups[k]
        return []

    return chosen("header"), chosen("footer")


class Cells(html.parser.HTMLParser):
    """The cells of the tables in <header> and <footer>: the words of each td with text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.place = None
        self.cells = {"header": [], "footer": []}
        self.open_cells = []

    def handle_starttag(self, tag, attrs):
        if tag in ("header", "footer"):
            self.place = tag
        elif tag == "td" and self.place:
            self.open_cells.append("")

    def handle_endtag(self, tag):
        if tag in ("header", "footer"):
            self.place = None
        elif tag == "td" and self.open_cells:
            text = self.open_cells.pop()
            if words(text):
                self.cells[self.place].append(words(text))

    def handle_data(self, data):
        if self.open_cells:
            self.open_cells[-1] += data


def documents(paths):
    for p in paths:
        if os.path.isdir(p):
            for name in sorted(os.listdir(p)):
                if name.endswith(".rtf"):
                    yield os.path.join(p, name)
        else:
            yield p


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    totals = {"documents": 0, "with tables": 0, "same cells": 0, "cells": 0, "cells found": 0}
    for path in documents(args.paths):
        totals["documents"] += 1
        with open(path, "rb") as f:
            data = f.read()
        header, footer = furniture_of(data)
        if not header and not footer:
            continue
        totals["with tables"] += 1
        out = subprocess.run([args.program, "--nopict", path], capture_output=True, timeout=120).stdout
        found = Cells()
        found.feed(out.decode("utf-8", "replace"))
        same = found.cells["header"] == header and found.cells["footer"] == footer
        totals["same cells"] += same
        for want, got in ((header, found.cells["header"]), (footer, found.cells["footer"])):
            totals["cells"] += len(want)
            totals["cells found"] += sum(1 for c in want if c in got)
        print("%s: header cells %d (html %d), footer cells %d (html %d)%s"
              % (os.path.basename(path), len(header), len(found.cells["header"]), len(footer),
                 len(found.cells["footer"]), "" if same else "  DIFFERENT"))
        if args.verbose and not same:
            print("  document:", header, footer)
            print("  html:    ", found.cells["header"], found.cells["footer"])
    print("documents: %d" % totals["documents"])
    print("documents whose header or footer holds a table: %d" % totals["with tables"])
    print("of them with the same cells in the html: %d" % totals["same cells"])
    print("header and footer cells with text: %d, found in the html's: %d" % (totals["cells"], totals["cells found"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
