#!/usr/bin/env python3
"""The text of the latex output as a PDF reader gets it back: a document is converted,
compiled with pdflatex and read with pdftotext and pdfinfo. Every character must come
back as itself (spaces after formatting commands, the characters TeX would join into
ligatures, straight quotes, the Cyrillic letters T2A borrows from the Latin alphabet),
a note's mark must stand once where it was and its text once at the foot of the page,
and the title, author and keywords must be in the PDF's information, not in its text.

Usage: latex_text.py PATH/TO/mivra
Exit status 77 (reported as skipped) when pdflatex or the poppler tools are not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

DOCUMENT = (
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}"
    "{\\info{\\title A 50% title & more}{\\author Ann Writer}{\\keywords alpha}}"
    "One{\\fs20  two}{\\i  three}{\\b\\scaps  four}. a--b---c !`x ?`y ,,z <<w>> \"q\" 's' `g\\par "
    "Lorem met{\\super .\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Note {\\b text}.\\par}} after\\par "
    "\\u1083?\\u1100?\\u1074?\\u1110?\\u1074? \\u1030?\\u1032?\\u1112?\\u1032?\\par}"
)
# What the PDF's text must hold, each exactly once.
EXPECTED = [
    "One two three four. a--b---c !`x ?`y ,,z <<w>> \"q\" 's' `g",
    "Lorem met.1 after",
    "Note text.",
    "\u043b\u044c\u0432\u0456\u0432 \u0406\u0408\u0458\u0408",
]
INFO = {"Title": "A 50% title & more", "Author": "Ann Writer", "Keywords": "alpha"}


def main():
    program = os.path.abspath(sys.argv[1])
    for tool in ("pdflatex", "pdftotext", "pdfinfo"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is not installed" % tool)
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "doc.rtf"), "w") as f:
            f.write(DOCUMENT)
        subprocess.run([program, "--latex", "-o", "doc.tex", "doc.rtf"], cwd=work, check=True)
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "doc.tex"],
                       cwd=work, capture_output=True, timeout=240)
        pdf = os.path.join(work, "doc.pdf")
        if not os.path.exists(pdf):
            print("FAIL: pdflatex made no PDF")
            return 1
        text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                              check=True).stdout.decode("utf-8")
        lines = [line.strip() for line in text.splitlines()]
        for expected in EXPECTED:
            if lines.count(expected) != 1:
                failures.append("the text does not hold %r once" % expected)
        if "title" in text or "Writer" in text:
            failures.append("the information is in the text")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True).stdout.decode()
        for key, value in INFO.items():
            if "\n%s:" % key not in "\n" + info or not any(
                    line.split(":", 1)[1].strip() == value for line in info.splitlines()
                    if line.startswith(key + ":")):
                failures.append("pdfinfo %s is not %r" % (key, value))
        if failures:
            print("text:\n" + text + "\ninfo:\n" + info)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
