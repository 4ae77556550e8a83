#!/usr/bin/env python3
"""How the characters of real documents come out of pdflatex in the latex output.

    python3 bench/latex_characters.py --program build/mivra --corpus ../shared/corpus/real

Each document is converted with --latex --nopict and compiled with pdflatex in a
scratch folder. For every document whose text (--text --nopict) holds Chinese,
Japanese or Korean characters, printed: how many there are, how many the PDF shows
as a code point (U+XXXX, the form for a character no loaded font has) and the CJK
fonts embedded. Then the totals, the documents that did not compile, and the code
points shown of every document, by count.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pdf_streams import pdf_file_objects  # noqa: E402

CJK_RANGES = ((0x1100, 0x11FF), (0x2E80, 0x9FFF), (0xA960, 0xA97F), (0xAC00, 0xD7FF),
              (0xF900, 0xFAFF), (0xFE30, 0xFE4F), (0xFF00, 0xFFEF), (0x20000, 0x3FFFF))
CJK_FONTS = re.compile(rb"/BaseFont\s*/[A-Z]{6}\+(gbsnu|bsmiu|udmj|Umj)")


def is_cjk(code):
    return any(first <= code <= last for first, last in CJK_RANGES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    names = sorted(n for n in os.listdir(args.corpus) if n.endswith(".rtf"))
    shown_all = collections.Counter()
    failed = []
    total_cjk = total_shown = 0
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            source = os.path.abspath(os.path.join(args.corpus, name))
            base = name[:-4]
            text = subprocess.run([program, "--text", "--nopict", source], capture_output=True,
                                  cwd=work).stdout.decode("utf-8", "replace")
            cjk = sum(1 for c in text if is_cjk(ord(c)))
            with open(os.path.join(work, base + ".tex"), "wb") as f:
                f.write(subprocess.run([program, "--latex", "--nopict", source],
                                       capture_output=True, cwd=work).stdout)
            subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                            base + ".tex"], cwd=work, capture_output=True, timeout=120)
            pdf = os.path.join(work, base + ".pdf")
            if not os.path.exists(pdf):
                failed.append(name)
                continue
            content = pdf_file_objects(pdf)
            shown = [int(h, 16) for h in re.findall(rb"U\+([0-9A-F]{4,6})", content)]
            shown_all.update(shown)
            if cjk == 0:
                continue
            shown_cjk = sum(1 for c in shown if is_cjk(c))
            fonts = sorted({m.decode() for m in CJK_FONTS.findall(content)})
            total_cjk += cjk
            total_shown += shown_cjk
            print("%-60s CJK characters %5d, shown as code points %4d, fonts %s"
                  % (name, cjk, shown_cjk, " ".join(fonts) or "-"))
    print("total: %d CJK characters, %d shown as code points" % (total_cjk, total_shown))
    print("documents that did not compile: %d %s" % (len(failed), " ".join(failed)))
    print("code points shown, all documents (count):")
    for code, count in shown_all.most_common():
        print("  U+%04X %d" % (code, count))


if __name__ == "__main__":
    main()
