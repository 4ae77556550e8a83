#!/usr/bin/env python3
"""How much of a document's text a reader finds in the PDF that pdflatex makes of the latex output.

    python3 bench/latex_text.py --program build/mivra --corpus ../shared/corpus/real \
        --ref ../shared/corpus/reference-text [--fidelity ../shared/bench/fidelity.py] [--keep DIR]

Each document is converted with --latex --nopict and with --text --nopict; the latex
output is compiled with pdflatex (-interaction=nonstopmode -halt-on-error, 120 s) and
its text read back with pdftotext (UTF-8). Words that TeX hyphenated at a line end are
joined again (a letter, a hyphen and a line feed before a letter). Both sets of texts are
scored against the reference texts with fidelity.py; printed: its summary for each,
the documents that did not compile, and the documents whose latex recall is lower
than their text recall by more than 0.01.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HYPHENATED = re.compile(r"(\w)-\n(\w)")


def convert(program, source, base, work):
    texts = os.path.join(work, "text")
    latex = os.path.join(work, "latex")
    scratch = os.path.join(work, "scratch", base)
    os.makedirs(scratch, exist_ok=True)
    text = subprocess.run([program, "--text", "--nopict", source], capture_output=True,
                          cwd=scratch, timeout=60).stdout
    with open(os.path.join(texts, base + ".txt"), "wb") as f:
        f.write(text)
    tex = subprocess.run([program, "--latex", "--nopict", source], capture_output=True,
                         cwd=scratch, timeout=60).stdout
    with open(os.path.join(scratch, base + ".tex"), "wb") as f:
        f.write(tex)
    try:
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", base + ".tex"],
                       cwd=scratch, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        pass
    pdf = os.path.join(scratch, base + ".pdf")
    if not os.path.exists(pdf):
        return False
    out = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                         timeout=60).stdout.decode("utf-8", "replace")
    with open(os.path.join(latex, base + ".txt"), "w", encoding="utf-8") as f:
        f.write(HYPHENATED.sub(r"\1\2", out))
    return True


def score(fidelity, ref, cand):
    tsv = cand + ".tsv"
    run = subprocess.run([sys.executable, fidelity, ref, cand, "--tsv", tsv], capture_output=True,
                         text=True)
    rows = {}
    with open(tsv, encoding="utf-8") as f:
        next(f)
        for line in f:
            name, _, _, _, recall, _ = line.rstrip("\n").split("\t")
            rows[name] = None if recall == "-" else float(recall)
    return run.stderr.strip(), rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--ref", required=True)
    parser.add_argument("--fidelity", default=os.path.join(here, "..", "..", "shared", "bench",
                                                           "fidelity.py"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="write the texts and the latex files into this folder")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp()
    for sub in ("text", "latex"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    names = sorted(n[:-4] for n in os.listdir(args.corpus) if n.endswith(".rtf"))
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            done = pool.map(lambda b: convert(program, os.path.abspath(
                os.path.join(args.corpus, b + ".rtf")), b, work), names)
            failed = [b for b, ok in zip(names, done) if not ok]
        text_summary, text_rows = score(args.fidelity, args.ref, os.path.join(work, "text"))
        latex_summary, latex_rows = score(args.fidelity, args.ref, os.path.join(work, "latex"))
        print("--text:\n" + text_summary)
        print("--latex through pdflatex and pdftotext:\n" + latex_summary)
        print("compiled %d of %d" % (len(names) - len(failed), len(names)))
        for b in failed:
            print("not compiled: " + b)
        for name, recall in sorted(latex_rows.items()):
            base = text_rows.get(name)
            if recall is not None and base is not None and recall < base - 0.01:
                print("latex recall %.4f, text %.4f: %s" % (recall, base, name[:-4]))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
