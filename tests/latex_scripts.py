#!/usr/bin/env python3
"""Writing systems in the latex output, compiled with pdflatex: a document with
Cyrillic, Greek, Japanese, Korean and an emoji must compile without a missing
character, load the Cyrillic, Greek and CJK support only because it holds such
letters, set Japanese and Korean in the CJK fonts when they are installed, and
write the characters no loaded font covers as their code points; a Latin-only
document loads none of that support.

Usage: latex_scripts.py PATH/TO/mivra
Exit status 77 (reported as skipped) when pdflatex is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from pdf_streams import pdf_file_objects

# Cyrillic, Greek (with a symbol variant, U+03D1), Japanese (kanji and kana), Korean
# (U+D55C, a common syllable, and U+ACDC, one the Korean font lacks though it has
# its row), an emoji as a surrogate pair and signs set by LaTeX commands.
MIXED = ("{\\rtf1\\ansi\\uc1 Latin \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? "
         "{\\b \\u1046?} \\u922?\\u945?\\u955?\\u951?{\\i \\u956?\\u941?} \\u977? "
         "\\u26085?\\u26412?\\u12398? \\u-10916?\\u-21284? \\u-10179?\\u-9047? "
         "a\\u8201?b \\u8804?\\u8594? end.\\par}")
# A thin space, a less-than-or-equal sign and an arrow are set by LaTeX commands.
COMMANDS = (b"U+2009", b"U+2264", b"U+2192")
# Code points of MIXED that a CJK font sets, and the font file that holds each
# (the one its package installs; without it the character is shown as its code).
CJK_SET = ((b"U+65E5", "c70gbsn.fd"), (b"U+672C", "c70gbsn.fd"), (b"U+306E", "c70gbsn.fd"),
           (b"U+D55C", "c70uhcmj.fd"))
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
        for package in ("T2A", "textalpha", "mivra@cjk"):
            if package not in preamble:
                failures.append("mixed: no %s in the preamble" % package)
        if "fbox" in tex:
            failures.append("mixed: a boxed fallback is left in the preamble")
        # The characters without a font are named in the text the PDF shows; the
        # CJK characters are set in a CJK font where its package is installed.
        shown = pdf_file_objects(os.path.join(work, "mixed.pdf"))
        for code in (b"U+1F4A9", b"U+ACDC"):
            if code not in shown:
                failures.append("mixed: %s is not shown" % code)
        for code in COMMANDS:
            if code in shown:
                failures.append("mixed: %s is shown as its code point" % code)
        for code, font_file in CJK_SET:
            installed = tex_file_found(font_file)
            if installed and code in shown:
                failures.append("mixed: %s is shown as its code though %s is installed"
                                % (code, font_file))
            if not installed:
                print("note: %s is not installed, %s is shown as its code" % (font_file, code))
                if code not in shown:
                    failures.append("mixed: %s is neither set nor shown" % code)
        fonts = set(re.findall(rb"/BaseFont\s*/[A-Z]{6}\+([A-Za-z]+)", shown))
        if tex_file_found("c70gbsn.fd") and b"gbsnu" not in fonts:
            failures.append("mixed: no Arphic subfont embedded (fonts: %s)" % sorted(fonts))
        if tex_file_found("c70uhcmj.fd") and b"Umj" not in fonts:
            failures.append("mixed: no Korean subfont embedded (fonts: %s)" % sorted(fonts))

        tex, status, log = compile_document(program, work, "latin", LATIN)
        preamble = tex.split("\\begin{document}")[0]
        if status != 0:
            failures.append("latin: pdflatex failed")
        for package in ("T2A", "textalpha", "mivra@cjk"):
            if package in preamble:
                failures.append("latin: %s loaded without need" % package)
    for failure in failures:
        print("FAIL", failure)
    print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
    return 1 if failures else 0


def tex_file_found(name):
    """Whether TeX finds NAME (kpsewhich), as pdflatex would."""
    run = subprocess.run(["kpsewhich", name], capture_output=True, text=True)
    return run.returncode == 0 and run.stdout.strip() != ""


if __name__ == "__main__":
    sys.exit(main())
