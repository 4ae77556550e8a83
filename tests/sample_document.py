#!/usr/bin/env python3
"""Converts examples/sample.rtf with every shipped personality.

Usage:
    python3 tests/sample_document.py build/mivra

Checks, for each personality in the program's outputs folder (listed by
`--version`): the conversion ends with status 0 and none of the forms that a
line break inside a sentence would join ("reopened,and", "forfigures", ...)
appears in the output. The text output must hold every word of
tests/sample/sample.txt in order, and the footnote's words somewhere.
The last line is "N passed, N failed"; the exit status is 1 when any failed.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "examples", "sample.rtf")
REFERENCE = os.path.join(HERE, "sample", "sample.txt")
FOOTNOTE = "The figures are not yet audited."
JOINED = ["reopened,and", "forfigures", "theywere", "thecover", "is€4.50",
          "is\\u8364", "is&#8364;", "is\\texteuro"]


def words(text):
    return re.findall(r"\w+", text)


def is_subsequence(needles, haystack):
    it = iter(haystack)
    return all(any(n == h for h in it) for n in needles)


def outputs_dir(program):
    run = subprocess.run([program, "--version"], capture_output=True, text=True)
    for line in run.stderr.splitlines():
        if line.startswith("search path is: "):
            return line[len("search path is: "):].split(":")[0]
    raise SystemExit("cannot tell the outputs folder from --version")


def convert(program, personality, folder):
    run = subprocess.run([program, "--" + personality, SAMPLE], cwd=folder,
                         capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode("utf-8", "replace")


def main():
    program = os.path.abspath(sys.argv[1])
    personalities = sorted(os.listdir(outputs_dir(program)))
    with open(REFERENCE, encoding="utf-8") as f:
        reference = words(f.read())
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL:", what)

    for personality in personalities:
        with tempfile.TemporaryDirectory() as folder:
            status, out = convert(program, personality, folder)
        check(status == 0, f"{personality}: status {status}")
        joined = [j for j in JOINED if j in out]
        check(not joined, f"{personality}: joined words {joined}")
        if personality == "text":
            got = words(out)
            check(is_subsequence(reference, got),
                  "text: the sample's words are not all there in order")
            check(is_subsequence(words(FOOTNOTE), got), "text: the footnote is missing")
    check("text" in personalities, "the text personality is not installed")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
