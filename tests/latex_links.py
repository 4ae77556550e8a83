#!/usr/bin/env python3
"""Links in the latex output, checked by the program that reads it: the document is
compiled with pdflatex, and the URI of each link in the PDF must equal the target the
RTF document gave, characters that LaTeX treats specially included (each link's text
holds a line break and a paragraph end, which a link's text in LaTeX cannot hold); a link
to a bookmark must lead to a named destination in the same file.

Usage: latex_links.py PATH/TO/mivra
Exit status 77 (reported as skipped) when pdflatex is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from pdf_streams import pdf_objects

TARGETS = [
    "http://x.org/~user/a_b.html?q=1&r=%20$x#frag",
    "mailto:someone@example.org",
]
DOCUMENT = (
    "{\\rtf1\\ansi {\\*\\bkmkstart Mark_1}{\\*\\bkmkend Mark_1}Start.\\par "
    + "".join(
        # the link's text goes on over a line break; it ends with its paragraph
        "{\\ul {\\field{\\*\\fldinst HYPERLINK \"%s\"}{\\fldrslt link %d\\line on\\par after}}}\\par "
        % (t, i)
        for i, t in enumerate(TARGETS)
    )
    + "{\\field{\\*\\fldinst HYPERLINK \\\\l \"Mark_1\"}{\\fldrslt back}}}"
)


def pdf_string(raw):
    """A PDF literal string's bytes, with its backslash escapes undone."""
    return re.sub(rb"\\([()\\])", rb"\1", raw).decode("latin-1")


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("pdflatex") is None:
        print("SKIPPED: pdflatex is not installed")
        return 77
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "links.rtf"), "w") as f:
            f.write(DOCUMENT)
        subprocess.run([program, "--latex", "-o", "links.tex", "links.rtf"], cwd=work,
                       check=True)
        run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                              "links.tex"], cwd=work, capture_output=True, timeout=120)
        if run.returncode != 0:
            print(run.stdout.decode("latin-1")[-3000:])
            print("FAIL: pdflatex did not compile the output")
            return 1
        with open(os.path.join(work, "links.pdf"), "rb") as f:
            objects = pdf_objects(f.read())
    uris = [pdf_string(u) for u in re.findall(rb"/URI\s*\(((?:[^()\\]|\\.)*)\)", objects)]
    # A link broken over lines has an annotation for each line.
    uris = [u for i, u in enumerate(uris) if i == 0 or uris[i - 1] != u]
    failures = 0
    if uris != TARGETS:
        print("FAIL: URIs in the PDF %r, expected %r" % (uris, TARGETS))
        failures += 1
    if not re.search(rb"/S\s*/GoTo\s*/D\s*\(Mark_1\)", objects):
        print("FAIL: no link to the destination Mark_1")
        failures += 1
    if not re.search(rb"/Names|/Dests", objects) or b"(Mark_1)" not in objects:
        print("FAIL: no named destination Mark_1")
        failures += 1
    print("%d passed, %d failed" % (3 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
