#!/usr/bin/env python3
"""Run the mivra program on the cases of one or more case files and compare bytes.

Usage:
    run_cases.py --program PATH/TO/mivra [-k SUBSTRING] CASEFILE...

Case-file format
----------------
Lines before the first case header are a free comment. A case starts with a
line "=== name of the case" and holds sections, each opened by a header line
"--- SECTION". The text of a section is the lines between its header and the
next line that begins with "--- " or "=== ", with the final line feed of the
section removed: a header "--- stdout", a line "abc" and then "--- status"
mean exactly the three bytes "abc", and an empty line before the next header
ends the text with one line feed ("abc\n"). Files are read as bytes; what
stands in a section is what is compared.

    === name of the case
    --- args
    -P {personalities} -t marker
    --- input
    {\\rtf1 Hello}
    --- stdout
    ...expected bytes...
    --- stderr
    ...expected bytes...
    --- status
    0

Sections:

  args      One line, split like a shell command line (shlex). Tokens:
              {personalities}  absolute path of tests/personalities
              {fixtures}       absolute path of tests/fixtures
              {workdir}        absolute path of the case's working directory
              {input}          the input file, "input.rtf" (relative to the
                               working directory)
              {input_noext}    the same name without ".rtf", i.e. "input"
              {stdin}          (a whole token) removed; the input is fed on
                               standard input instead of being named
              {noinput}        (a whole token) removed; no input is named and
                               standard input is empty
            When the args name neither {input} nor {input_noext} and hold
            neither {stdin} nor {noinput}, "input.rtf" is passed as the LAST
            argument. Placeholders also expand inside a token
            ("{fixtures}:{personalities}").
  input     The RTF document, written to "input.rtf" in the working
            directory. Absent: an empty file.
  stdout    Expected standard output. Absent: standard output must be empty.
  stderr    Expected standard error. Absent: standard error is not checked.
  status    Expected exit status, a decimal number (default 0).
  env       Lines NAME=VALUE added to the environment ("NAME=" sets it to the
            empty text); a line "-NAME" removes NAME. Values expand the path
            placeholders above.
  file PATH A file created at PATH (relative to the working directory, parent
            directories made as needed) before the program runs: extra
            personality files, search-path directories, look-alike inputs.
  files     Lines "NAME" or "NAME SIZE": each file must exist in the working
            directory after the run, with exactly SIZE bytes when given.

A section header may end with " (escaped)": its lines are then joined with
nothing (the line feeds of the case file are dropped) and processed with
Python escape rules, so \\n, \\t, \\\\, \\x1b and \\xe9 become bytes. Use it
for trailing line feeds, control bytes and lines that begin with "--- ".

Every case runs in a fresh temporary directory, which is its working
directory (pictures are written there). The environment is the runner's with
MIVRA_SEARCH_PATH and DJDIR removed unless the case's env section sets them.
A case that runs longer than 60 seconds fails.

On a mismatch the case name is printed with a diff of the escaped bytes. The
last line of output is "N passed, N failed"; the exit status is 1 when any
case failed (or a case file could not be read), 0 otherwise.
"""

import argparse
import codecs
import difflib
import os
import shlex
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 60
INPUT_NAME = "input.rtf"
HERE = os.path.dirname(os.path.abspath(__file__))
SCRUBBED_ENV = ("MIVRA_SEARCH_PATH", "DJDIR")
SECTIONS = ("args", "input", "stdout", "stderr", "status", "env", "file", "files")


class CaseFileError(Exception):
    pass


class Case:
    def __init__(self, name, path, line):
        self.name = name
        self.where = "%s:%d" % (path, line)
        self.sections = {}
        self.files = []  # (relative path, bytes)


def decode_section(lines, escaped):
    if escaped:
        return codecs.escape_decode(b"".join(lines))[0]
    return b"\n".join(lines)


def parse_case_file(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()  # the line feed that ends the file ends the last line only
    cases = []
    case = None
    header = None  # (case, section name, argument, escaped, line number)
    body = []

    def close_section():
        if header is None:
            return
        owner, name, argument, escaped, lineno = header
        text = decode_section(body, escaped)
        if name == "file":
            if not argument:
                raise CaseFileError("%s:%d: 'file' section needs a path" % (path, lineno))
            owner.files.append((argument, text))
        else:
            if name in owner.sections:
                raise CaseFileError("%s:%d: section '%s' given twice" % (path, lineno, name))
            owner.sections[name] = text

    for number, line in enumerate(lines, 1):
        if line.startswith(b"=== "):
            close_section()
            header, body = None, []
            case = Case(line[4:].decode("utf-8", "replace").strip(), path, number)
            cases.append(case)
        elif line.startswith(b"--- "):
            close_section()
            body = []
            if case is None:
                raise CaseFileError("%s:%d: section before the first case" % (path, number))
            words = line[4:].decode("utf-8").strip()
            escaped = words.endswith(" (escaped)") or words == "(escaped)"
            if escaped:
                words = words[: -len("(escaped)")].strip()
            name, _, argument = words.partition(" ")
            if name not in SECTIONS:
                raise CaseFileError("%s:%d: unknown section '%s'" % (path, number, name))
            header = (case, name, argument.strip(), escaped, number)
        elif header is not None:
            body.append(line)
        elif case is not None and line.strip():
            raise CaseFileError("%s:%d: text outside a section" % (path, number))
    close_section()
    return cases


def expand(text, paths):
    for key, value in paths.items():
        text = text.replace("{%s}" % key, value)
    return text


def build_command(program, case, paths):
    raw = case.sections.get("args", b"").decode("utf-8")
    if "\n" in raw:
        raise CaseFileError("%s: 'args' must be one line" % case.where)
    tokens = shlex.split(raw)
    feed_stdin = "{stdin}" in tokens
    no_input = "{noinput}" in tokens
    tokens = [t for t in tokens if t not in ("{stdin}", "{noinput}")]
    names_input = any("{input}" in t or "{input_noext}" in t for t in tokens)
    argv = [program] + [expand(t, paths) for t in tokens]
    if not (feed_stdin or no_input or names_input):
        argv.append(INPUT_NAME)
    return argv, feed_stdin


def build_env(case, paths):
    env = dict(os.environ)
    for name in SCRUBBED_ENV:
        env.pop(name, None)
    text = case.sections.get("env", b"").decode("utf-8")
    for line in text.split("\n"):
        if not line.strip():
            continue
        if line.startswith("-"):
            env.pop(line[1:].strip(), None)
            continue
        name, eq, value = line.partition("=")
        if not eq:
            raise CaseFileError("%s: env line without '=': %r" % (case.where, line))
        env[name.strip()] = expand(value, paths)
    return env


def escaped_lines(data):
    return [repr(line)[2:-1] + "\n" for line in data.splitlines(keepends=True)]


def show_diff(label, expected, actual):
    out = ["  %s differs (expected %d bytes, got %d):\n" % (label, len(expected), len(actual))]
    diff = difflib.unified_diff(escaped_lines(expected), escaped_lines(actual),
                                "expected", "actual", n=2)
    out.extend("    " + line for line in diff)
    return "".join(out)


def check_files(case, workdir):
    problems = []
    text = case.sections.get("files", b"").decode("utf-8")
    for line in text.split("\n"):
        if not line.strip():
            continue
        parts = line.split()
        path = os.path.join(workdir, parts[0])
        if not os.path.isfile(path):
            problems.append("  file %s was not written\n" % parts[0])
        elif len(parts) > 1 and os.path.getsize(path) != int(parts[1]):
            problems.append("  file %s has %d bytes, expected %s\n"
                            % (parts[0], os.path.getsize(path), parts[1]))
    return problems


def run_case(program, case):
    """Returns a list of problem descriptions; empty when the case passed."""
    with tempfile.TemporaryDirectory(prefix="mivra-case-") as workdir:
        paths = {
            "personalities": os.path.join(HERE, "personalities"),
            "fixtures": os.path.join(HERE, "fixtures"),
            "workdir": workdir,
            "input": INPUT_NAME,
            "input_noext": INPUT_NAME[: -len(".rtf")],
        }
        argv, feed_stdin = build_command(program, case, paths)
        env = build_env(case, paths)
        document = case.sections.get("input", b"")
        with open(os.path.join(workdir, INPUT_NAME), "wb") as f:
            f.write(document)
        for relative, content in case.files:
            target = os.path.join(workdir, relative)
            os.makedirs(os.path.dirname(target) or workdir, exist_ok=True)
            with open(target, "wb") as f:
                f.write(content)
        try:
            result = subprocess.run(
                argv, cwd=workdir, env=env,
                input=document if feed_stdin else b"",
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return ["  timed out after %d seconds\n" % TIMEOUT_SECONDS]
        problems = []
        expected_out = case.sections.get("stdout", b"")
        if result.stdout != expected_out:
            problems.append(show_diff("stdout", expected_out, result.stdout))
        if "stderr" in case.sections and result.stderr != case.sections["stderr"]:
            problems.append(show_diff("stderr", case.sections["stderr"], result.stderr))
        status_text = case.sections.get("status", b"0").decode("utf-8").strip() or "0"
        status = result.returncode
        if status != int(status_text):
            problems.append("  exit status %d, expected %s\n" % (status, status_text))
            if "stderr" not in case.sections and result.stderr:
                problems.append("  stderr was: %r\n" % result.stderr[:2000])
        problems.extend(check_files(case, workdir))
        return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the mivra executable")
    parser.add_argument("-k", dest="pattern", default=None,
                        help="run only the cases whose name contains this text")
    parser.add_argument("casefiles", nargs="+")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    passed = failed = 0
    for path in args.casefiles:
        try:
            cases = parse_case_file(path)
        except (OSError, CaseFileError, UnicodeDecodeError, ValueError) as error:
            print("cannot read case file %s: %s" % (path, error))
            failed += 1
            continue
        for case in cases:
            if args.pattern is not None and args.pattern not in case.name:
                continue
            try:
                problems = run_case(program, case)
            except (CaseFileError, ValueError, OSError) as error:
                problems = ["  %s\n" % error]
            if problems:
                failed += 1
                sys.stdout.write("FAIL %s (%s)\n%s" % (case.name, case.where, "".join(problems)))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
