#!/usr/bin/env python3
"""Tables in the latex output, compiled by pdflatex: a table with a header cell merged
across, a cell merged down, borders on some sides, a cell with two paragraphs and a line
break, a table nested in a cell, and enough rows to break across pages. The output must
compile, every cell's word must be in the PDF's text, and the long table must go on over
more than one page.

Usage: latex_tables.py PATH/TO/mivra
Exit status 77 (reported as skipped) when pdflatex or pdftotext is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROWS = 90
BORDERS = "\\clbrdrt\\brdrs\\clbrdrb\\brdrdb\\brdrw30\\clbrdrl\\brdrdot\\clbrdrr\\brdrs"
DOCUMENT = (
    "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl1134\\margr1134 Before.\\par "
    # a header cell merged across two columns, then a cell merged down over two rows
    "\\trowd" + BORDERS + "\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx9000"
    "\\pard\\intbl Alpha\\cell\\cell Beta\\cell\\row "
    "\\trowd\\clvmgf\\cellx2000\\cellx4000" + BORDERS + "\\cellx9000"
    "\\pard\\intbl Gamma\\cell Delta\\par Epsilon\\line Zeta\\cell Eta\\cell\\row "
    "\\trowd\\clvmrg\\cellx2000\\cellx4000\\cellx9000"
    "\\pard\\intbl\\cell Theta\\cell "
    # a table nested in the last cell, its row ended inside its properties group
    "\\pard\\intbl\\itap2 Iota\\nestcell Kappa\\nestcell"
    "{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}"
    "\\pard\\intbl\\itap1 Lambda\\cell\\row "
    + "".join("\\trowd\\cellx3000\\cellx9000\\pard\\intbl Row%d\\cell Mu\\cell\\row " % i
              for i in range(ROWS))
    + "\\pard After.\\par}"
)
WORDS = ["Before", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta",
         "Iota", "Kappa", "Lambda", "After"] + ["Row%d" % i for i in range(ROWS)]


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("pdflatex") is None or shutil.which("pdftotext") is None:
        print("SKIPPED: pdflatex or pdftotext is not installed")
        return 77
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "tables.rtf"), "w") as f:
            f.write(DOCUMENT)
        subprocess.run([program, "--latex", "-o", "tables.tex", "tables.rtf"], cwd=work,
                       check=True)
        for _ in range(2):  # longtable settles its column widths on the second run
            run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                                  "tables.tex"], cwd=work, capture_output=True, timeout=120)
            if run.returncode != 0:
                print(run.stdout.decode("latin-1")[-3000:])
                print("FAIL: pdflatex did not compile the output")
                return 1
        text = subprocess.run(["pdftotext", "tables.pdf", "-"], cwd=work, capture_output=True,
                              check=True).stdout.decode("utf-8", "replace")
        pages = text.count("\f")
    failures = 0
    missing = [w for w in WORDS if not re.search(r"\b%s\b" % w, text)]
    if missing:
        print("FAIL: words missing from the PDF: %s" % " ".join(missing))
        failures += 1
    if pages < 2:
        print("FAIL: the long table did not break across pages (%d page)" % pages)
        failures += 1
    print("%d passed, %d failed" % (2 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
