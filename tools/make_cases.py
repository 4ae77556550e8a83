#!/usr/bin/env python3
"""Drafts case-file entries by running the program on a list of cases.

    tools/make_cases.py build/mivra CASES.py > draft.txt

CASES.py defines CASES = [(name, args, input[, check_stderr]), ...]. The output is
what the program does today: check every expected output by hand against the
intended behaviour before it goes into tests/cases/.
"""
import subprocess, sys, os, tempfile, shlex
prog = os.path.abspath(sys.argv[1]); cases_file = sys.argv[2]
root = os.path.dirname(os.path.abspath(__file__))
pers = os.path.join(os.path.dirname(root), "tests", "personalities")
out = []
exec(open(cases_file).read())  # defines CASES = [(name, args, input, check_stderr)]
for name, args, text, *rest in CASES:
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "input.rtf"), "wb").write(text.encode("latin-1"))
        argv = [a.replace("{personalities}", pers) for a in shlex.split(args)]
        stdin = subprocess.DEVNULL
        if "{stdin}" in argv:
            argv.remove("{stdin}"); stdin = open(os.path.join(d, "input.rtf"), "rb")
        elif not any("{input" in a for a in argv):
            argv.append("input.rtf")
        p = subprocess.run([prog] + argv, cwd=d, stdin=stdin, capture_output=True)
    def sec(title, data):
        s = data.decode("latin-1")
        if s.endswith("\n") or "\n--- " in s or "\n=== " in s or s.startswith("--- ") or any(ord(c) < 32 and c != "\n" for c in s) or any(ord(c) > 126 for c in s):
            esc = data.decode("latin-1").encode("unicode_escape").decode("ascii")
            return "--- %s (escaped)\n%s\n" % (title, esc)
        return "--- %s\n%s\n" % (title, s)
    e = "=== %s\n--- args\n%s\n" % (name, args)
    e += sec("input", text.encode("latin-1"))
    e += sec("stdout", p.stdout)
    if rest and rest[0]:
        e += sec("stderr", p.stderr)
    if p.returncode:
        e += "--- status\n%d\n" % p.returncode
    out.append(e)
sys.stdout.write("".join(out))
