#!/usr/bin/env python3
"""Check that converted documents are well formed.

    wellformed.py nesting PROGRAM PERSONALITIES_DIR DOCUMENT...
        With the marker personality every tag writes its name, so the output is a
        log of begin and end events: each [x_begin] must be closed by its [x_end],
        innermost first, and nothing may end that is not open.
    wellformed.py html PROGRAM VNU_JAR DOCUMENT...
        The html output of each document goes through the Nu Html Checker
        (java -jar VNU_JAR --errors-only); it must report no error. Without java or
        the jar the test says so and exits with status 77 (skipped).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
# Tags named like pairs that stand alone (a section mark, the rule under a header row).
UNPAIRED = {"paragraph", "table_rule"}
TAG = re.compile(rb"\[([a-z0-9_.]+?)(_begin|_end|_label)(?::[^\]]*)?\]")
# A label tag begins its list's item in place of the item's begin tag; the item that
# holds a list two levels deeper is ended by the end tag of the list's items.
ITEM_ENDS = {"pointlist_item", "numericlist_item"}


def nesting_problems(log):
    stack, problems = [], []
    for m in TAG.finditer(log):
        name, side = m.group(1).decode(), m.group(2)
        if name in UNPAIRED:
            continue
        if side == b"_label" and name not in ITEM_ENDS:
            continue  # a note's label stands alone
        if side in (b"_begin", b"_label"):
            stack.append(name)
        elif stack and stack[-1] == "list_gap_item" and name in ITEM_ENDS:
            stack.pop()
        elif not stack or stack[-1] != name:
            problems.append("[%s_end] at byte %d closes %s" % (
                name, m.start(), "[%s_begin]" % stack[-1] if stack else "nothing"))
            if name in stack:  # resynchronise after the report
                del stack[len(stack) - 1 - stack[::-1].index(name):]
        else:
            stack.pop()
    problems += ["[%s_begin] still open at the end" % name for name in stack]
    return problems


def check_nesting(program, personalities, documents):
    failed = 0
    for doc in documents:
        with tempfile.TemporaryDirectory() as work:
            out = subprocess.run([program, "-P", personalities, "-t", "marker", "-t", "marker-structure",
                                  os.path.abspath(doc)], cwd=work, capture_output=True, timeout=60)
        problems = nesting_problems(out.stdout)
        if out.returncode != 0 or problems:
            failed += 1
            print("FAIL %s: exit %d; %s" % (doc, out.returncode, "; ".join(problems[:3])))
    print("%d passed, %d failed" % (len(documents) - failed, failed))
    return 1 if failed else 0


def check_html(program, jar, documents):
    if shutil.which("java") is None or not os.path.isfile(jar):
        suffix = os.path.join("node_modules", "vnu-jar", "build", "dist", "vnu.jar")
        folder = jar[:-len(suffix)].rstrip(os.sep) if jar.endswith(suffix) else "FOLDER"
        missing = "java and %s" % jar if shutil.which("java") is None else jar
        print("SKIPPED: the Nu Html Checker needs %s. Install it with"
              " 'npm install --prefix %s vnu-jar' (Debian: apt-get install npm"
              " default-jre-headless), or configure with -DMIVRA_VNU_JAR=/path/to/vnu.jar"
              % (missing, folder))
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        outputs = []
        for doc in documents:
            name = os.path.join(work, os.path.splitext(os.path.basename(doc))[0] + ".html")
            with open(name, "wb") as f:
                subprocess.run([program, "--html", os.path.abspath(doc)], cwd=work,
                               stdout=f, check=True, timeout=60)
            outputs.append(name)
        result = subprocess.run(["java", "-jar", jar, "--errors-only"] + outputs,
                                capture_output=True, text=True, timeout=300)
    report = (result.stdout + result.stderr).strip()
    print(report or "%d html files without errors" % len(outputs))
    return 1 if result.returncode != 0 else 0


def main(argv):
    if len(argv) < 4 or argv[0] not in ("nesting", "html"):
        sys.exit(__doc__)
    mode, program, extra, documents = argv[0], os.path.abspath(argv[1]), argv[2], argv[3:]
    if mode == "nesting":
        return check_nesting(program, extra, documents)
    return check_html(program, extra, documents)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
