#!/usr/bin/env python3
"""Peak memory of hostile document shapes, through the program and through Python.

Usage:
    python3 bench/memory.py [--program build/mivra] [--python ENV/bin/python]
                            [--shapes NAME,...] [--scale 1.0]

Each shape is generated at two sizes (the second ten times the first, except where the
shape names its own sizes) into a scratch folder and converted to html with pictures
off: by the program (`mivra --nopict FILE > /dev/null`) and, when --python names an
interpreter that has the mivra package, by `mivra.convert(data)` in a fresh interpreter.
The peak resident set size of each process comes from GNU time (`/usr/bin/time -f %M`).
The budget of a document of S bytes is 16 MiB + 4 S; the Python column counts the
interpreter's own growth over converting an empty document, less the document's bytes
and the output text that Python holds anyway. The last column says whether each run
stays within the budget.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, Dict, List, Tuple

MIB = 1024 * 1024


def braces(n: int) -> bytes:
    return b"{" * n


def nested(n: int) -> bytes:
    return b"{\\rtf1 " + b"{" * n + b"x" + b"}" * n + b"}"


def fonts(n: int) -> bytes:
    table = b"".join(b"{\\f%d\\fswiss Font %d;}" % (i, i) for i in range(n))
    return b"{\\rtf1{\\fonttbl" + table + b"}\\f7 x}"


def row_of_cells(n: int) -> bytes:
    return b"{\\rtf1 \\intbl " + b"x\\cell " * n + b"\\row}"


def two_cell_rows(n: int) -> bytes:
    return b"{\\rtf1 " + b"\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\n" * n + b"}"


def colours(n: int) -> bytes:
    table = b"".join(b"\\red%d\\green%d\\blue%d;" % (i % 256, i // 256 % 256, i % 7) for i in range(n))
    return b"{\\rtf1{\\colortbl;" + table + b"}\\cf9 x}"


def styles(n: int) -> bytes:
    sheet = b"".join(b"{\\s%d\\sbasedon%d\\b\\fs%d Style %d;}" % (i, i - 1, 20 + i % 9, i) for i in range(1, n + 1))
    return b"{\\rtf1{\\stylesheet" + sheet + b"}\\s5 x\\par}"


def list_levels(n: int) -> bytes:
    level = b"{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
    lists = b"".join(b"{\\list\\listtemplateid%d" % i + level * 9 + b"\\listid%d}" % i for i in range(1, n // 9 + 1))
    overrides = b"".join(b"{\\listoverride\\listid%d\\listoverridecount0\\ls%d}" % (i, i) for i in range(1, n // 9 + 1))
    return (b"{\\rtf1{\\*\\listtable" + lists + b"}{\\*\\listoverridetable" + overrides + b"}"
            + b"\\pard\\ls1\\ilvl0 x\\par}")


def fields(n: int) -> bytes:
    return b"{\\rtf1 " + b"".join(
        b"{\\field{\\*\\fldinst HYPERLINK \"http://example.org/%d\"}{\\fldrslt link %d}}" % (i, i) for i in range(n)
    ) + b"}"


def one_letter_words(n: int) -> bytes:
    return b"{\\rtf1 " + b"a " * n + b"}"


def empty_groups(n: int) -> bytes:
    return b"{\\rtf1 " + b"{}" * n + b"}"


# name: (maker, the two counts, what a count counts)
SHAPES: Dict[str, Tuple[Callable[[int], bytes], Tuple[int, int], str]] = {
    "open braces": (braces, (2_000_000, 20_000_000), "bytes of {"),
    "nested groups": (nested, (20_000, 200_000), "levels"),
    "fonts": (fonts, (20_000, 200_000), "fonts"),
    "a row of cells": (row_of_cells, (20_000, 200_000), "cells"),
    "two-cell rows": (two_cell_rows, (20_000, 200_000), "rows"),
    "colours": (colours, (20_000, 200_000), "colours"),
    "styles": (styles, (20_000, 200_000), "styles"),
    "list levels": (list_levels, (20_000, 200_000), "levels"),
    "fields": (fields, (20_000, 200_000), "fields"),
    "one-letter words": (one_letter_words, (250_000, 2_500_000), "words"),
    "empty groups": (empty_groups, (250_000, 2_500_000), "groups"),
}

PYTHON_CODE = r"""
import sys, mivra
data = open(sys.argv[1], "rb").read()
out = mivra.convert(data, to="html")
sys.stderr.write("mivra-output-bytes %d\n" % len(out.encode("utf-8", "surrogateescape")))
"""


def peak(args: List[str]) -> Tuple[float, float, bytes]:
    """Peak RSS in MiB, wall seconds and standard error of a run."""
    start = time.monotonic()
    run = subprocess.run(["/usr/bin/time", "-f", "peak-kib %M", *args], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    if run.returncode != 0:
        raise SystemExit(f"bench/memory.py: {' '.join(args)} ended with status {run.returncode}: "
                         + "\n".join(lines[-5:]))
    kib = next(int(line.split()[1]) for line in reversed(lines) if line.startswith("peak-kib "))
    return kib / 1024, seconds, run.stderr


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/mivra")
    parser.add_argument("--python", help="an interpreter that has the mivra package")
    parser.add_argument("--shapes", help="comma-separated shape names (default: all)")
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every count")
    args = parser.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        print("bench/memory.py needs GNU time (Debian: time)", file=sys.stderr)
        return 1
    names = args.shapes.split(",") if args.shapes else list(SHAPES)
    with tempfile.TemporaryDirectory(prefix="mivra-memory-") as scratch:
        empty = Path(scratch) / "empty.rtf"
        empty.write_bytes(b"{\\rtf1 }")
        python_base = None
        if args.python:
            python_base = peak([args.python, "-c", PYTHON_CODE, str(empty)])[0]
            print(f"Python converting an empty document: {python_base:.1f} MiB\n")
        print("| shape | count | input MiB | budget MiB | program MiB | s | Python growth MiB | within |")
        print("|---|---:|---:|---:|---:|---:|---:|---|")
        for name in names:
            make, counts, unit = SHAPES[name]
            for count in counts:
                count = max(1, int(count * args.scale))
                path = Path(scratch) / "shape.rtf"
                data = make(count)
                path.write_bytes(data)
                size = len(data)
                budget = 16 + 4 * size / MIB
                program, seconds, _ = peak([args.program, "--nopict", str(path)])
                within = program <= budget
                growth_text = "-"
                if args.python:
                    python, _, err = peak([args.python, "-c", PYTHON_CODE, str(path)])
                    out_bytes = next((int(line.split()[1]) for line in err.decode().splitlines()
                                      if line.startswith("mivra-output-bytes ")), 0)
                    # What Python holds of its own: the document's bytes, the output as bytes
                    # and as str.
                    own = (size + 2 * out_bytes) / MIB
                    growth = python - python_base - own
                    growth_text = f"{growth:.1f}"
                    within = within and growth <= budget
                print(f"| {name} | {count:,} {unit} | {size / MIB:.1f} | {budget:.1f} | {program:.1f} | "
                      f"{seconds:.2f} | {growth_text} | {'yes' if within else 'NO'} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
