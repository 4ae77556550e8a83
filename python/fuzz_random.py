#!/usr/bin/env python3
"""Random bytes through mivra.convert: the process must not crash, and every failure must
be a ConversionError.

    python3 python/fuzz_random.py [--seconds 600] [--seed N] [--threads 2] [--save DIR]

The documents are random bytes, random RTF-like words (control words, groups, hex and
binary data, pictures), and examples/sample.rtf with random bytes changed; each is
converted to a random personality with random options, pictures off, to a callable or to
a scratch folder. The conversions run in a child process: when it dies (a signal, or a
Python exception that is not a ConversionError) the input is written to --save and the
run ends with status 1. Input number i of seed S is the same in every run, so a saved
seed and number are enough to convert it again (--replay S:I).
"""

from __future__ import annotations

import argparse
import multiprocessing
import os
import random
import sys
import tempfile
import threading
import time
import warnings
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The installed package, not the source folder beside this script (it has no library).
sys.path[:] = [p for p in sys.path if Path(p or ".").resolve() != HERE]
SAMPLE = HERE.parent / "examples" / "sample.rtf"

PERSONALITIES = ("html", "text", "vt", "latex", "rtf", "md")
OPTIONS = ("inline", "simple", "noremap", "debug", "dump", "hidden_text", "verbose")
WORDS = [
    b"\\rtf1", b"\\ansi", b"\\ansicpg1252", b"\\ansicpg932", b"\\deff0", b"\\fonttbl", b"\\f0",
    b"\\fswiss", b"\\fcharset128", b"\\colortbl", b"\\red255", b"\\green0", b"\\blue0",
    b"\\stylesheet", b"\\s1", b"\\par", b"\\pard", b"\\plain", b"\\b", b"\\i", b"\\ul", b"\\b0",
    b"\\fs24", b"\\cf1", b"\\cb2", b"\\highlight3", b"\\trowd", b"\\cellx1000", b"\\cell",
    b"\\row", b"\\intbl", b"\\tab", b"\\line", b"\\page", b"\\sect", b"\\footnote", b"\\chftn",
    b"\\field", b"\\fldinst", b"\\fldrslt", b"HYPERLINK \"http://x/\"", b"\\*", b"\\u8364?",
    b"\\uc2", b"\\'e9", b"\\'82\\'a0", b"\\pict", b"\\pngblip", b"\\wmetafile8", b"\\emfblip",
    b"\\jpegblip", b"\\picw100", b"\\pich100", b"\\picwgoal1440", b"\\bin4 ", b"\\bin-3",
    b"89504e470d0a1a0a", b"d7cdc69a", b"\\listtable", b"\\list", b"\\listlevel",
    b"\\levelnfc0", b"\\leveltext", b"\\ls1", b"\\ilvl2", b"\\pntext", b"\\pn", b"\\v",
    b"\\bkmkstart", b"\\bkmkend", b"\\info", b"\\title", b"\\outlinelevel3", b"\\lang1049",
    b"\\rtlch", b"\\upr", b"\\ud", b"\\objdata", b"\\result", b"\\shppict", b"\\nonshppict",
    b"\\fs-20", b"\\fs99999999999", b"\\", b"\\\\", b"\\{", b"\\}", b"\\~", b"\\-", b"\\_",
]


def make_input(seed: int, index: int) -> tuple:
    """Input number ``index`` of ``seed``: the document and how to convert it."""
    rng = random.Random(seed * 1_000_003 + index)
    kind = rng.randrange(3)
    if kind == 0:
        data = rng.randbytes(rng.choice([0, 1, 8, 64, 512, 4096, 32768]))
    elif kind == 1:
        parts = [b"{\\rtf1"]
        for _ in range(rng.randrange(1, 400)):
            r = rng.random()
            if r < 0.15:
                parts.append(b"{")
            elif r < 0.28:
                parts.append(b"}")
            elif r < 0.75:
                parts.append(rng.choice(WORDS))
            elif r < 0.9:
                parts.append(b" " + bytes(rng.choice(b"abcdefXYZ019 .,;") for _ in range(rng.randrange(12))))
            else:
                parts.append(rng.randbytes(rng.randrange(1, 16)))
        data = b"".join(parts)
    else:
        data = bytearray(SAMPLE_BYTES)
        for _ in range(rng.randrange(1, 40)):
            op = rng.randrange(3)
            at = rng.randrange(len(data) + 1)
            if op == 0 and data:
                data[min(at, len(data) - 1)] = rng.randrange(256)
            elif op == 1:
                data[at:at] = rng.choice(WORDS) if rng.random() < 0.5 else rng.randbytes(rng.randrange(1, 9))
            else:
                del data[at : at + rng.randrange(1, 64)]
        data = bytes(data)
    to = rng.choice(PERSONALITIES)
    options = {o: True for o in OPTIONS if rng.random() < 0.12}
    pictures = rng.choice(["none", "none", "callable", "folder"])
    return data, to, options, pictures


SAMPLE_BYTES = SAMPLE.read_bytes() if SAMPLE.exists() else b"{\\rtf1 sample\\par}"


def child(seed: int, seconds: float, threads: int, progress, stop_at, outcome) -> None:
    """Converts inputs until the time is up; progress[t] is the input thread t is on."""
    import mivra

    warnings.simplefilter("ignore", mivra.ConversionWarning)
    folder = tempfile.mkdtemp(prefix="mivra-fuzz-")
    deadline = time.monotonic() + seconds
    failures: list = []

    def run(t: int) -> None:
        index = t
        while time.monotonic() < deadline and not failures:
            progress[t] = index
            data, to, options, mode = make_input(seed, index)
            pictures = None
            if mode == "callable":
                pictures = lambda name, data: None  # noqa: E731
            elif mode == "folder":
                pictures = os.path.join(folder, str(t))
            try:
                mivra.convert(data, to=to, pictures=pictures, **options)
                outcome[2 * t] += 1
            except mivra.ConversionError:
                outcome[2 * t + 1] += 1
            except BaseException as exc:  # not a ConversionError: a fault
                failures.append(f"input {seed}:{index}: {type(exc).__name__}: {exc}")
                stop_at.value = index
                return
            index += threads
            if mode == "folder" and index % 64 < threads:
                for name in os.listdir(pictures):
                    os.unlink(os.path.join(pictures, name))

    workers = [threading.Thread(target=run, args=(t,)) for t in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    if failures:
        sys.stderr.write("\n".join(failures) + "\n")
        sys.exit(2)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=600.0)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--save", type=Path, default=Path("fuzz-failures"))
    ap.add_argument("--replay", help="SEED:INDEX: convert that one input in this process")
    args = ap.parse_args()

    if args.replay:
        seed, index = map(int, args.replay.split(":"))
        data, to, options, pictures = make_input(seed, index)
        import mivra

        print(f"input {seed}:{index}: {len(data)} bytes, to={to}, options={options}, pictures={pictures}")
        try:
            mivra.convert(data, to=to, pictures=None if pictures == "none" else (lambda n, d: None), **options)
        except mivra.ConversionError as exc:
            print(f"ConversionError status {exc.status}: {exc.message}")
        return 0

    ctx = multiprocessing.get_context("spawn")
    progress = ctx.Array("q", [-1] * args.threads, lock=False)
    stop_at = ctx.Value("q", -1, lock=False)
    outcome = ctx.Array("q", [0] * (2 * args.threads), lock=False)
    start = time.monotonic()
    proc = ctx.Process(target=child, args=(args.seed, args.seconds, args.threads, progress, stop_at, outcome))
    proc.start()
    proc.join()
    elapsed = time.monotonic() - start
    done, errors = sum(outcome[0::2]), sum(outcome[1::2])
    print(
        f"seed {args.seed}: {done + errors} conversions in {elapsed:.0f} s with {args.threads} threads: "
        f"{done} converted, {errors} ConversionError, child exit code {proc.exitcode}"
    )
    if proc.exitcode == 0:
        return 0
    # A crash (negative exit code: the signal) or an exception: keep the inputs in flight.
    args.save.mkdir(parents=True, exist_ok=True)
    suspects = [stop_at.value] if stop_at.value >= 0 else [i for i in progress if i >= 0]
    for index in suspects:
        data, to, options, pictures = make_input(args.seed, index)
        target = args.save / f"input-{args.seed}-{index}.rtf"
        target.write_bytes(data)
        print(f"in flight: {target} (to={to}, options={options}, pictures={pictures}; --replay {args.seed}:{index})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
