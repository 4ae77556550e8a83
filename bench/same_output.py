#!/usr/bin/env python3
"""Check that two builds of mivra convert every document to the same bytes.

    python3 bench/same_output.py --old OLD/build/mivra --new build/mivra [DIR_OR_FILE ...]

Inputs: the files named and every *.rtf below the folders named; by default the
shared corpus (../shared/corpus/real, when it exists) and every *.rtf under tests/.

Each document is converted by both programs in each mode:
  html, text, vt, latex, rtf, md   --NAME --nopict, output on standard output
  html-pict                        --html --picture-prefix pict/ -o pict/out, run in a
                                   fresh scratch folder per run, so both builds see the
                                   same relative layout
  dump                             --dump --nopict
and the two runs are compared: standard output bytes, standard error text, exit
status and, for html-pict, the output file and every picture file (names and bytes).
A run that takes longer than --timeout seconds counts as a result of its own.

Prints one summary line per mode (documents, identical, different), then each
difference with the document, the mode and the first differing line. Exit status 0
only when everything is identical, 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent

MODES = {
    "html": ["--html", "--nopict"],
    "html-pict": ["--html", "--picture-prefix", "pict/", "-o", "pict/out"],
    "text": ["--text", "--nopict"],
    "vt": ["--vt", "--nopict"],
    "latex": ["--latex", "--nopict"],
    "rtf": ["--rtf", "--nopict"],
    "md": ["--md", "--nopict"],
    "dump": ["--dump", "--nopict"],
}


def run(program, mode, document, timeout):
    """Convert one document in a scratch folder; everything it produced, as a dict."""
    with tempfile.TemporaryDirectory(prefix="mivra-same-") as scratch:
        os.mkdir(os.path.join(scratch, "pict"))
        try:
            done = subprocess.run([program, *MODES[mode], document], cwd=scratch,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return {"status": f"timeout after {timeout} s"}
        result = {
            "status": done.returncode,
            "stdout": done.stdout,
            "stderr": done.stderr.decode("utf-8", "replace"),
        }
        folder = pathlib.Path(scratch, "pict")
        for path in sorted(folder.iterdir()):
            result["file " + path.name] = path.read_bytes()
        return result


def first_difference(what, old, new):
    """Where two outputs first differ (a line; a byte for pictures), as a short text."""
    if old is None or new is None:
        return "only in " + ("new" if old is None else "old")
    if what.startswith("file ") and what != "file out":
        byte = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b),
                    min(len(old), len(new)))
        return f"byte {byte}: old {len(old)} bytes, new {len(new)} bytes"
    if isinstance(old, str) and isinstance(new, str):
        old, new = old.encode(), new.encode()
    if not (isinstance(old, bytes) and isinstance(new, bytes)):
        return f"old {old!r}, new {new!r}"
    old_lines, new_lines = old.split(b"\n"), new.split(b"\n")
    for number, (a, b) in enumerate(zip(old_lines, new_lines), 1):
        if a != b:
            return f"line {number}: old {a[:200]!r} new {b[:200]!r}"
    number = min(len(old_lines), len(new_lines)) + 1
    return f"line {number}: one output ends, old has {len(old_lines)} lines, new {len(new_lines)}"


def compare(old_program, new_program, mode, document, timeout):
    """The differences of one document in one mode: a list of (what, first difference)."""
    old = run(old_program, mode, document, timeout)
    new = run(new_program, mode, document, timeout)
    if "stdout" not in old or "stdout" not in new:  # a run timed out
        old, new = {"status": old["status"]}, {"status": new["status"]}
    return [(key, first_difference(key, old.get(key), new.get(key)))
            for key in sorted(old.keys() | new.keys()) if old.get(key) != new.get(key)]


def documents(paths):
    found = []
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            found += sorted(p for p in path.rglob("*") if p.suffix.lower() == ".rtf")
        else:
            found.append(path)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--old", required=True, help="the program before the change")
    parser.add_argument("--new", required=True, help="the program after the change")
    parser.add_argument("--jobs", type=int, default=2, help="worker processes (2)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds per run (60)")
    parser.add_argument("inputs", nargs="*", help="documents and folders of documents")
    args = parser.parse_args()

    inputs = args.inputs
    if not inputs:
        corpus = ROOT.parent / "shared" / "corpus" / "real"
        inputs = ([corpus] if corpus.is_dir() else []) + [ROOT / "tests"]
    docs = documents(inputs)
    if not docs:
        sys.exit("same_output: no documents found")
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)

    start = time.monotonic()
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        jobs = {(mode, doc): pool.submit(compare, old, new, mode, os.path.abspath(doc),
                                         args.timeout)
                for mode in MODES for doc in docs}
        results = {key: job.result() for key, job in jobs.items()}

    for mode in MODES:
        different = sum(1 for doc in docs if results[mode, doc])
        print(f"{mode:10} documents {len(docs):4}  identical {len(docs) - different:4}"
              f"  different {different:4}")
    differences = 0
    for (mode, doc), found in results.items():
        for what, where in found:
            differences += 1
            print(f"DIFFERENT {doc} [{mode}] {what}: {where}")
    print(f"{len(docs)} documents, {len(MODES)} modes, {time.monotonic() - start:.1f} s")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
