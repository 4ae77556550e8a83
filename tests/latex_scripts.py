#!/usr/bin/env python3
"""Writing systems in the latex output, compiled with pdflatex: a document with
Cyrillic, Greek, Japanese and an emoji must compile without a missing character,
load the Cyrillic and Greek support only because it holds such letters, and write
the characters no loaded font covers as their code points; a Latin-only document
loads none of that support.

Usage: latex_scripts.py PATH/TO/mivra
Exit status 77 (reported as skipped) when pdflatex is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

# Cyrillic, Greek (with a symbol variant, U+03D1), Japanese (kanji and kana) and an
# emoji as a surrogate pair.
MIXED = ("{\\rtf1\\ansi\\uc1 Latin \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? "
         "{\\b \\u1046?} \\u922?\\u945?\\u955?\\u951?{\\i \\u956?\\u941?} \\u977? "
         "\\u26085?\\u26412?\\u12398? \\u-10179?\\u-9047? end.\\par}")
LATIN = "{\\rtf1\\ansi Plain caf\\'e9 text.\\par}"


def compile_document(program, work, name, rtf):
    with open(os.path.join(work, name + ".rtf"), "w") as f:
        f.write(rtf)
    subprocess.run([program, "--latex", "-o", name + ".tex", name + ".rtf"], cwd=work,
                   check=True)
    with open(os.path.join(work, name + ".tex"), encoding="utf-8") as f:
        tex = f.read()
    run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                          name + ".tex"], cwd=work, capture_output=True, timeout=240)
    with open(os.path.join(work, name + ".log"), encoding="latin-1") as f:
        log = f.read()
    return tex, run.returncode, log


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("pdflatex") is None:
        print("SKIPPED: pdflatex is not installed")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        tex, status, log = compile_document(program, work, "mixed", MIXED)
        preamble = tex.split("\\begin{document}")[0]
        if status != 0 or not os.path.exists(os.path.join(work, "mixed.pdf")):
            failures.append("mixed: pdflatex failed: %s" % re.findall(r"^!.*", log, re.M))
        missing = re.findall(r"^Missing character.*", log, re.M)
        if missing:
            failures.append("mixed: %s" % missing)
        for package in ("T2A", "textalpha"):
            if package not in preamble:
                failures.append("mixed: no %s in the preamble" % package)
        if "fbox" in tex:
            failures.append("mixed: a boxed fallback is left in the preamble")
        # The characters without a font are named in the text the PDF shows.
        shown = pdf_content(os.path.join(work, "mixed.pdf"))
        for code in (b"U+65E5", b"U+672C", b"U+306E", b"U+1F4A9"):
            if code not in shown:
                failures.append("mixed: %s is not shown" % code)

        tex, status, log = compile_document(program, work, "latin", LATIN)
        preamble = tex.split("\\begin{document}")[0]
        if status != 0:
            failures.append("latin: pdflatex failed")
        for package in ("T2A", "textalpha", "CJK"):
            if package in preamble:
                failures.append("latin: %s loaded without need" % package)
    for failure in failures:
        print("FAIL", failure)
    print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
    return 1 if failures else 0


def pdf_content(path):
    """The PDF's compressed streams inflated (the page text is in them)."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        data = f.read()
    parts = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            parts.append(zlib.decompress(m.group(1)))
        except zlib.error:
            pass
    return b"\n".join(parts)


if __name__ == "__main__":
    sys.exit(main())
