#!/usr/bin/env python3
"""Hostile inputs for mivra, each run with a clock.

Usage:
    python3 tests/pathological.py build/mivra [-k SUBSTRING] [--timeout SECONDS]

Every case generates its input, runs the program on it in a fresh temporary
directory (pictures land there) with a small personality of its own, and
checks the exit status and the shape of the output with a regular expression
or an exact comparison. A case that runs past the timeout fails. The last
line is "N passed, N failed"; the exit status is 1 when any case failed.

The dump of a nested group prints one ". " per level on two lines per group,
so its size grows with the square of the depth; the dump case therefore uses
a depth of a few thousand, while conversion runs at a million levels.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

# Every tag used below writes a short bracketed marker, so shapes read plainly.
PERSONALITY = """\
# personality for the pathological cases
document_begin
\t<doc>
document_end
\t</doc>
body_begin
\t<body>
body_end
\t</body>
comment_begin
\t<!--
comment_end
\t-->
word_begin
\t[
word_end
\t]
bold_begin
\t<b>
bold_end
\t</b>
fontsize_begin
\t<s%>
fontsize_end
\t</s>
font_begin
\t<f>
font_end
\t</f>
foreground_begin
\t<c%>
foreground_end
\t</c>
table_begin
\t<table>
table_end
\t</table>
table_row_begin
\t<tr>
table_row_end
\t</tr>
table_cell_begin
\t<td>
table_cell_end
\t</td>
imagelink_begin
\t<img 
imagelink_end
\t>
"""

# Tables on their grids, loaded on top of the personality above with "-t grid".
GRID_PERSONALITY = """\
table_layout_begin
\t<grid %2>
table_layout_end
\t</grid>
table_layout_row_begin
\t<r>
table_layout_row_end
\t</r>
table_layout_cell_begin
\t<c
table_layout_colspan
\t %1
table_layout_cell_content
\t>
table_layout_cell_end
\t</c>
table_layout_covered_cell
\t<v>
"""

# The page's tags, loaded on top of the personality above with "-t page".
PAGE_PERSONALITY = """\
paragraph_block_begin
\t<p>
paragraph_block_end
\t</p>
paragraph_layout_begin
\t<p %|%>
layout_left_indent
\tl%;
layout_right_indent
\tr%;
layout_first_indent
\tf%;
layout_space_before
\tb%;
layout_space_after
\ta%;
layout_line_multiple
\tm%;
layout_background
\tg%;
empty_paragraph
\t<e>
page_header_begin
\t<h>
page_header_end
\t</h>
page_footer_begin
\t<F>
page_footer_end
\t</F>
section_break
\t<S>
column_break
\t<C>
section_columns_begin
\t<cols%>
section_columns_end
\t</cols>
"""

BANNER = rb"<!-- Translation from RTF performed by Mivra, version [^\n]*? -->"
HEAD = rb"\A<doc>" + BANNER + rb"<body>"
TAIL = rb"</body></doc>\Z"


def shape(middle):
    """A regex for a whole converted document whose body is `middle`."""
    return re.compile(HEAD + middle + TAIL, re.DOTALL)


def nested_dump(depth, text):
    """The exact --dump output of `depth` nested groups around one text word."""
    parts = []
    for level in range(1, depth + 2):
        parts.append(b"\n" + b". " * level)
    parts.append(b'"' + text + b'" ')
    for level in range(depth, 0, -1):
        parts.append(b"\n" + b". " * level)
    parts.append(b"\n")
    return b"".join(parts)


def picture_bytes(size):
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(size))


def hex_lines(data, width=128):
    text = data.hex().encode()
    return b"\n".join(text[i:i + width] for i in range(0, len(text), width))


class Case:
    def __init__(self, name, make_input, args=(), status=0, stdout=None, exact=None,
                 stderr=None, check=None):
        self.name = name
        self.make_input = make_input  # () -> bytes
        self.args = list(args)
        self.status = status
        self.stdout = stdout  # compiled regex that must match the whole output
        self.exact = exact  # () -> bytes, the exact expected output
        self.stderr = stderr  # compiled regex searched in standard error
        self.check = check  # (workdir) -> problem text or None


def check_picture(expected):
    def check(workdir):
        path = os.path.join(workdir, "pict001.png")
        if not os.path.isfile(path):
            return "pict001.png was not written (files: %s)" % sorted(os.listdir(workdir))
        with open(path, "rb") as f:
            data = f.read()
        if data != expected:
            return "pict001.png holds %d bytes, expected %d" % (len(data), len(expected))
        return None
    return check


def damaged_metafiles(count):
    """The WMF and EMF pictures of tests/documents with bytes overwritten and cut short,
    as hexadecimal \\pict groups: the metafile libraries meet broken records."""
    import random
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "documents")
    originals = []
    for name in ("rtfpipe-phprtflite-image_from_strings", "rtfpipe-Issue46", "tika-testRTFEmbeddedLink"):
        with open(os.path.join(here, name + ".rtf"), "rb") as f:
            text = f.read()
        for m in re.finditer(rb"\\(wmetafile8|emfblip)[^ ]*? ([0-9a-fA-F\s]{200,})}", text):
            originals.append((b"\\" + m.group(1), bytes.fromhex(re.sub(rb"\s", b"", m.group(2)).decode())))
    rng = random.Random(18)
    groups = []
    for i in range(count):
        word, data = originals[i % len(originals)]
        data = bytearray(data)
        for _ in range(rng.choice([1, 4, 16, 64])):
            data[rng.randrange(len(data))] = rng.choice([0, 0xFF, 0x7F, 0x80, rng.randrange(256)])
        if rng.random() < 0.2:
            data = data[:rng.randrange(len(data))]
        groups.append(b"{\\pict" + word + b"\\picwgoal600\\pichgoal600 " + bytes(data).hex().encode() + b"}")
    return b"{\\rtf1 " + b"\n".join(groups) + b"}"


def cases():
    million = 1_000_000
    deep = million
    word = 20 * 1024 * 1024
    picture = picture_bytes(5 * million)
    yield Case("nested groups, convert",
               lambda: b"{" * deep + b"\\rtf1 x" + b"}" * deep,
               stdout=shape(rb"\[x\]"))
    # Past 10,000 levels braces are read as no group, each with its closing brace: what
    # a deeper group holds stays inside the group around it, and costs no memory a level.
    yield Case("20 MB of open braces",
               lambda: b"{" * (20 * million),
               stdout=re.compile(rb"\A<doc>" + BANNER + rb"<body></body></doc>\Z"),
               stderr=re.compile(rb"nests groups deeper than 10000 levels; the 19990000 groups deeper "
                                 rb"than that are read as part of the group around them\n"))
    yield Case("bold 12,000 groups deep ends with its group",
               lambda: b"{\\rtf1 " + b"{" * 12_000 + b"\\b x" + b"}" * 12_000 + b" y}",
               stdout=shape(rb"<b>\[x\]</b>\[ \]\[y\]"),
               stderr=re.compile(rb"\AWarning: input\.rtf nests groups deeper than 10000 levels; the 2001 groups"))
    yield Case("nested groups, dump",
               lambda: b"{" * 3000 + b"x" + b"}" * 3000,
               args=["--dump"], exact=lambda: nested_dump(3000, b"x"))
    yield Case("unclosed groups",
               lambda: b"{\\rtf1 " + b"{x" * 100_000,
               stdout=shape(rb"(?:\[x\]){100000}"))
    yield Case("unclosed groups, dump",
               lambda: b"{\\rtf1 " + b"{" * 1000 + b"x",
               args=["--dump"], stdout=re.compile(rb'\A\n\. \n\. \. "\\rtf1" .*"x" .*\n\Z', re.DOTALL))
    yield Case("20 MB text word",
               lambda: b"{\\rtf1 " + b"a" * word + b"}",
               stdout=shape(rb"\[a{%d}\]" % word))
    yield Case("20 MB text word, dump",
               lambda: b"{\\rtf1 " + b"a" * word + b"}",
               args=["-d"], exact=lambda: b'\n. \n. . "\\rtf1" "' + b"a" * word + b'" \n. \n')
    yield Case("1 MB control word",
               lambda: b"{\\rtf1 \\" + b"k" * million + b" x}",
               stdout=shape(rb"\[x\]"))
    yield Case("control word with a million-digit parameter",
               lambda: b"{\\rtf1 \\fs" + b"9" * million + b" x\\b" + b"9" * million + b" y}",
               stdout=shape(rb"<s-?\d+>\[x\](?:<b>)?\[y\](?:</b>)?</s>"))
    yield Case("a million bold toggles in one group",
               lambda: b"{\\rtf1 " + b"\\b \\b0 " * (million // 2) + b"x}",
               stdout=shape(rb"\[x\]"))
    yield Case("a million bold words in one group",
               lambda: b"{\\rtf1 " + b"\\b " * million + b"x}",
               stdout=shape(rb"(?:<b>){10000}\[x\](?:</b>){10000}"),
               stderr=re.compile(rb"\A(?:Too many attributes!\n){990000}\Z"))
    yield Case("font table of 10,000 fonts",
               lambda: (b"{\\rtf1{\\fonttbl"
                        + b"".join(b"{\\f%d\\fswiss Font %d;}" % (i, i) for i in range(10_000))
                        + b"}" + b"".join(b"\\f%d x" % (i % 8000) for i in range(10_000)) + b"}"),
               stdout=re.compile(rb"\A<doc>" + BANNER + rb"<!--font table contains \d+ fonts total-->"
                                 rb"<body>(?:<f>\[x\]){10000}(?:</f>){10000}" + TAIL))
    yield Case("3,000 colours",
               lambda: (b"{\\rtf1{\\colortbl;"
                        + b"".join(b"\\red%d\\green%d\\blue%d;" % (i % 256, i // 256, 7)
                                   for i in range(3000))
                        + b"}\\cf1000 x\\cf5 y}"),
               stdout=shape(rb"<c#e70307>\[x\]<c#040007>\[y\]</c></c>"))
    yield Case("10 MB hex picture",
               lambda: (b"{\\rtf1 {\\pict\\pngblip\\picw10\\pich10\n"
                        + hex_lines(picture) + b"\n}}"),
               stdout=shape(rb"<!--picture data found, picture dimensions are 10 by 10, "
                            rb"depth 1--><img pict001\.png>"),
               check=check_picture(picture))
    yield Case("100,000 cells and no row",
               lambda: b"{\\rtf1 \\intbl " + b"x\\cell " * 100_000 + b"}",
               stdout=shape(rb"<table><tr>(?:<td>\[x\]</td>){100000}</tr></table>"))
    yield Case("100,000 cells in a table group",
               lambda: b"{\\rtf1 \\intbl{" + b"x\\cell " * 100_000 + b"}}",
               stdout=shape(rb"<table><tr><td>\[x\]</td>(?:<td>\[x\]</td>){99999}</tr></table>"))
    # Every row has a layout of its own but shares its last boundary with the others: the
    # grid grows to its bound of columns, then a new table begins.
    yield Case("10,000 rows of different layouts on grids",
               lambda: b"{\\rtf1 " + b"".join(
                   b"\\trowd\\cellx%d\\cellx%d\\cellx20000\\pard\\intbl x\\cell y\\cell z\\cell\\row "
                   % (1 + i % 9973, 10000 + i % 9973) for i in range(10_000)) + b"}",
               args=["-t", "grid"],
               stdout=shape(rb"(?:<grid \d+>(?:<r>(?:<c(?: \d+)?>(?:\[[xyz]\])?</c>)+</r>)+</grid>)+"))
    # A definition of 100,000 cells, then 10,000 rows of one cell each: a row takes the
    # first 64 definitions, so each row writes at most 64 cells.
    yield Case("10,000 rows under a definition of 100,000 cells",
               lambda: (b"{\\rtf1 \\trowd" + b"".join(b"\\cellx%d" % (i + 1) for i in range(100_000))
                        + b"\\pard\\intbl " + b"x\\cell\\row " * 10_000 + b"}"),
               args=["-t", "grid"],
               stdout=shape(rb"<grid 64>(?:<r><c>\[x\]</c>(?:<c></c>){63}</r>){10000}</grid>"))
    for tail in (b"\\'", b"\\'4", b"\\", b"\\u", b"\\u8364", b"{\\*"):
        yield Case("%s at end of input" % tail.decode(),
                   (lambda t: lambda: b"{\\rtf1 x" + t)(tail),
                   stdout=shape(rb".*"))
        yield Case("%s at end of input, dump" % tail.decode(),
                   (lambda t: lambda: b"{\\rtf1 x" + t)(tail),
                   args=["-d"], stdout=re.compile(rb'\A\n\. \n\. \. "\\rtf1" "x" .*\n\Z', re.DOTALL))
    yield Case("a million field words in one group, then one instruction",
               lambda: b"{\\rtf1 {" + b"\\field " * million
                       + b"{\\*\\fldinst HYPERLINK x}{\\fldrslt y}}}",
               stdout=shape(rb".*\[y\].*"))
    yield Case("5 MB of raw picture data after \\bin",
               lambda: (b"{\\rtf1 {\\pict\\pngblip\\bin%d " % len(picture)) + picture + b"}}",
               stdout=shape(rb"<!--picture data found, picture dimensions are 0 by 0, "
                            rb"depth 1--><img pict001\.png>"),
               check=check_picture(picture))
    yield Case("60 damaged WMF and EMF pictures",
               lambda: damaged_metafiles(60),
               stdout=shape(rb"(?:<!--[^>]*--><img [^>]*\.(?:svg|wmf|emf)>){60}"))
    yield Case("\\bin with a count far past the end of input",
               lambda: b"{\\rtf1 x{\\pict\\bin9999999999999999999999 {}}",
               stdout=shape(rb"\[x\].*"))
    yield Case("100,000 sections with headers, footers, columns and column breaks",
               lambda: (b"{\\rtf1 " + b"{\\header h}{\\footerf f}\\titlepg x\\column y\\sect\\sectd\\cols3 "
                        * 100_000 + b"}"),
               args=["-t", "page"],
               stdout=shape(rb"<h><p>\[h\]</p></h><p>\[x\]</p><C><p>\[y\]</p>"
                            rb"(?:<S><cols3><p>\[x\]</p><C><p>\[y\]</p></cols>){99999}<F><p>\[f\]</p></F>"))
    yield Case("headers in headers 100,000 deep",
               lambda: b"{\\rtf1 " + b"{\\header x" * 100_000 + b"}" * 100_000 + b"}",
               args=["-t", "page"], stdout=shape(rb"<h><p>\[x\]</p></h>"))
    yield Case("200,000 paragraphs with indents, spacing, line spacing and shading",
               lambda: (b"{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}"
                        + b"\\pard\\li720\\fi-360\\ri-2147483648\\sb120\\sa99999999\\sl276\\slmult1"
                          b"\\cbpat1 x\\par\\par " * 200_000 + b"}"),
               args=["-t", "page"],
               stdout=shape(rb"(?:<p left\|b6;a1584;l36;r-1584;f-18;m1.15;g#000000;>\[x\]</p><e>){200000}"))
    every_byte = bytes(range(256))
    yield Case("all 256 byte values",
               lambda: b"{\\rtf1 " + every_byte * 64 + b"}" + every_byte,
               stdout=shape(rb".*"))
    yield Case("all 256 byte values, dump",
               lambda: every_byte * 64,
               args=["-d"], stdout=re.compile(rb"\A\n.*\n\Z", re.DOTALL))
    yield Case("all 256 byte values after a backslash",
               lambda: b"{\\rtf1 " + b"".join(b"\\" + bytes([b]) + b"x " for b in range(256)) + b"}",
               stdout=shape(rb".*"))
    yield Case("200,000 distinct words on one first letter",
               lambda: (b"{\\rtf1 " + b" ".join(b"a%06d" % i for i in range(200_000))
                        + b" " + b"".join(b"\\q%06d" % i for i in range(200_000)) + b"}"),
               stdout=shape(rb"\[a000000\]\[ \]\[a000001\].*\[a199999\]\[ \]"))


def run(program, case, timeout):
    with tempfile.TemporaryDirectory(prefix="mivra-patho-") as workdir:
        with open(os.path.join(workdir, "tags"), "w") as f:
            f.write(PERSONALITY)
        data = case.make_input()
        with open(os.path.join(workdir, "grid"), "w") as f:
            f.write(GRID_PERSONALITY)
        with open(os.path.join(workdir, "page"), "w") as f:
            f.write(PAGE_PERSONALITY)
        with open(os.path.join(workdir, "input.rtf"), "wb") as f:
            f.write(data)
        argv = [program, "-P", workdir, "-t", "tags"] + case.args + ["input.rtf"]
        env = {k: v for k, v in os.environ.items() if k not in ("MIVRA_SEARCH_PATH", "DJDIR")}
        started = time.monotonic()
        try:
            result = subprocess.run(argv, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            return ["timed out after %g s" % timeout], time.monotonic() - started
        elapsed = time.monotonic() - started
        problems = []
        if result.returncode != case.status:
            problems.append("exit status %d, expected %d; stderr starts %r"
                            % (result.returncode, case.status, result.stderr[:300]))
        out = result.stdout
        if case.exact is not None:
            expected = case.exact()
            if out != expected:
                at = next((i for i, (a, b) in enumerate(zip(out, expected)) if a != b),
                          min(len(out), len(expected)))
                problems.append("output differs at byte %d (%d bytes, expected %d): got %r"
                                % (at, len(out), len(expected), out[max(0, at - 20):at + 40]))
        if case.stdout is not None and not case.stdout.match(out):
            problems.append("output of %d bytes has the wrong shape: starts %r, ends %r"
                            % (len(out), out[:160], out[-160:]))
        if case.stderr is not None and not case.stderr.search(result.stderr):
            problems.append("stderr of %d bytes has the wrong shape: starts %r"
                            % (len(result.stderr), result.stderr[:200]))
        if case.check is not None and not problems:
            problem = case.check(workdir)
            if problem:
                problems.append(problem)
        return problems, elapsed


def main():
    parser = argparse.ArgumentParser(description="hostile inputs for mivra")
    parser.add_argument("program", help="the mivra executable")
    parser.add_argument("-k", dest="pattern", default=None,
                        help="run only the cases whose name contains this text")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds allowed per case (default 60)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    passed = failed = 0
    for case in cases():
        if args.pattern is not None and args.pattern not in case.name:
            continue
        problems, elapsed = run(program, case, args.timeout)
        if problems:
            failed += 1
            print("FAIL %s (%.2f s)" % (case.name, elapsed))
            for problem in problems:
                print("  " + problem)
        else:
            passed += 1
            print("ok   %s (%.2f s)" % (case.name, elapsed))
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
