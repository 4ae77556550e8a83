#!/usr/bin/env python3
"""The Python binding on the real corpus: the same bytes as the program, throughput with
threads, and the cost of a call beyond the conversion.

    ENV/bin/python bench/python_corpus.py [--corpus ../shared/corpus/real] [--program PATH]

(ENV: a virtual environment with the package installed, as python/README.md says.)

1. Same output: every document of the corpus through mivra.convert_file, for each
   installed personality, against the program's `--nopict --NAME PATH` (run in a scratch
   folder): the bytes, or for a document the program fails on, ConversionError with the
   program's exit status.
2. Throughput: the corpus held in memory, --copies times over in a fixed shuffled
   order, converted to html with pictures off by one shared mivra.Converter from a
   thread pool of 1 and of 2 threads, and by a pool of 2 processes as the machine's
   ceiling (--rounds times each, best round): documents and megabytes (10^6 bytes) per
   second.
3. Overhead of a call, for a document of about 1 KB: mivra.convert and
   Converter.convert against ctypes calling mivra_convert_buffer and
   mivra_take_output directly on one converter, and against a C loop of the same calls
   (compiled with cc when there is one). The ways take turns, batch by batch, so that
   a change of load on the machine touches them alike; medians of --batches batches.
   This runs in a process of its own in which malloc keeps freed memory (see main).

Exit status 1 when an output differs, 0 otherwise.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import warnings
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import mivra
from mivra import _lib

TOP = Path(__file__).resolve().parent.parent

C_LOOP = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "mivra.h"

int main(int argc, char **argv) {
  FILE *f = fopen(argv[1], "rb");
  static char doc[1 << 20];
  size_t n = fread(doc, 1, sizeof doc, f);
  fclose(f);
  long calls = atol(argv[2]);
  mivra_converter *cv = mivra_new(MIVRA_OPT_NOPICT);
  mivra_set_personality(cv, "html");
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (long i = 0; i < calls; i++) {
    if (mivra_convert_buffer(cv, doc, n) != 0) return 1;
    size_t length;
    char *out = mivra_take_output(cv, &length);
    mivra_release(out);
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.1f\n", ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / calls);
  mivra_free(cv);
  return 0;
}
"""


def small_document() -> bytes:
    """About 1 KB of RTF: a font table, a heading, paragraphs with bold and italic."""
    head = b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}{\\colortbl;\\red200\\green0\\blue0;}\n"
    body = b"{\\pard\\fs32\\b A short letter\\par}\n"
    para = b"{\\pard Dear reader, this is {\\b bold}, {\\i italic} and {\\cf1 red} text.\\par}\n"
    doc = head + body
    while len(doc) + len(para) < 1020:
        doc += para
    return doc + b"}"


def same_output(docs, program: str) -> int:
    print("== same output as the program (--nopict), per personality")
    differences = []
    with tempfile.TemporaryDirectory() as scratch:
        for to in mivra.PERSONALITIES:
            same = 0
            for doc in docs:
                run = subprocess.run(
                    [program, "--nopict", f"--{to}", str(doc)], capture_output=True, cwd=scratch
                )
                try:
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", mivra.ConversionWarning)
                        out = mivra.convert_file(doc, to=to)
                    got = (0, out if isinstance(out, bytes) else out.encode("utf-8", "surrogateescape"))
                except mivra.ConversionError as exc:
                    got = (exc.status, b"")
                want = (run.returncode, run.stdout if run.returncode == 0 else b"")
                if got == want:
                    same += 1
                else:
                    differences.append((to, doc.name, want[0], got[0]))
            print(f"{to:6} {len(docs)} documents, {same} identical, {len(docs) - same} different")
    for to, name, want, got in differences:
        print(f"DIFFERENT {to} {name}: program status {want}, binding status {got}")
    return len(differences)


_DATA: list = []
_PROCESS_CONVERTER = None


def _convert_index(i: int) -> None:
    """In a worker process of the pool: converts document i of the corpus it inherited."""
    global _PROCESS_CONVERTER
    if _PROCESS_CONVERTER is None:
        warnings.simplefilter("ignore", mivra.ConversionWarning)
        _PROCESS_CONVERTER = mivra.Converter("html")
    data, name = _DATA[i]
    try:
        _PROCESS_CONVERTER.convert(data, name=name)
    except mivra.ConversionError:
        pass


def throughput(docs, rounds: int, copies: int) -> None:
    print(f"\n== throughput: html, pictures off, the corpus in memory {copies} times over "
          "in a fixed shuffled order, one shared Converter")
    import multiprocessing
    import random

    _DATA[:] = [(d.read_bytes(), str(d)) for d in docs]
    order = list(range(len(_DATA))) * copies
    random.Random(1).shuffle(order)
    total = sum(len(_DATA[i][0]) for i in order)
    conv = mivra.Converter("html")
    warnings.simplefilter("ignore", mivra.ConversionWarning)

    def one(i: int) -> None:
        data, name = _DATA[i]
        try:
            conv.convert(data, name=name)
        except mivra.ConversionError:
            pass

    def report(label: str, seconds: float) -> None:
        print(f"{label:11} best of {rounds} rounds {seconds:.3f} s for {len(order)} conversions "
              f"({total / 1e6:.1f} MB): {len(order) / seconds:.0f} documents/s, "
              f"{total / 1e6 / seconds:.1f} MB/s")

    for i in range(len(_DATA)):  # warm up: the pool, the personality, the caches
        one(i)
    best = {}
    for threads in (1, 2):
        times = []
        with ThreadPoolExecutor(threads) as pool:
            for _ in range(rounds):
                start = time.perf_counter()
                list(pool.map(one, order))
                times.append(time.perf_counter() - start)
        best[threads] = min(times)
        report(f"{threads} thread" + ("s" if threads > 1 else ""), best[threads])
    # The ceiling on this machine: the same conversions on 2 processes (no shared
    # interpreter, no shared library state), each taking the next document when free.
    times = []
    with multiprocessing.get_context("fork").Pool(2) as pool:
        pool.map(_convert_index, range(len(_DATA)), chunksize=1)
        for _ in range(rounds):
            start = time.perf_counter()
            pool.map(_convert_index, order, chunksize=1)
            times.append(time.perf_counter() - start)
    procs = min(times)
    report("2 processes", procs)
    print(f"speed-up over 1 thread: 2 threads {best[1] / best[2]:.2f}x, 2 processes "
          f"{best[1] / procs:.2f}x (cores: {os.cpu_count()})")


def per_call(batches: int, calls: int) -> None:
    doc = small_document()
    print(f"\n== cost of one call, a {len(doc)}-byte document, html, pictures off "
          f"(median of {batches} batches of {calls} calls, the ways taking turns)")
    lib = _lib.lib
    cv = lib.mivra_new(_lib.OPT_NOPICT)
    lib.mivra_set_personality(cv, b"html")
    length = ctypes.c_size_t()

    def direct():
        for _ in range(calls):
            if lib.mivra_convert_buffer(cv, doc, len(doc)) != 0:
                raise RuntimeError("conversion failed")
            block = lib.mivra_take_output(cv, ctypes.byref(length))
            ctypes.string_at(block, length.value).decode("utf-8")
            lib.mivra_release(block)

    conv = mivra.Converter("html")

    def via_converter():
        for _ in range(calls):
            conv.convert(doc)

    def via_module():
        for _ in range(calls):
            mivra.convert(doc)

    ways = {"ctypes, direct calls": direct, "mivra.Converter.convert": via_converter,
            "mivra.convert": via_module}
    loop = CLoop(doc)
    if loop.ready:
        ways = {"C loop (cc -O2)": lambda: loop.run(calls), **ways}
    samples: dict = {label: [] for label in ways}
    for fn in ways.values():
        fn()
    for _ in range(batches):
        for label, fn in ways.items():
            start = time.perf_counter()
            inner = fn()
            seconds = inner if inner is not None else time.perf_counter() - start
            samples[label].append(seconds / calls * 1e6)
    loop.close()
    lib.mivra_free(cv)

    medians = {label: statistics.median(v) for label, v in samples.items()}
    base_label = "C loop (cc -O2)" if loop.ready else "ctypes, direct calls"
    base = medians[base_label]
    for label, us in medians.items():
        extra = "" if label == base_label else f", {us - base:+6.1f} us beyond the {base_label}"
        print(f"{label:26} {us:8.1f} us per call{extra}")


class CLoop:
    """The same calls from C: a program compiled against the package's library that
    times its own loop (so the start of the process is not counted)."""

    def __init__(self, doc: bytes) -> None:
        self.ready = False
        self.tmp = tempfile.TemporaryDirectory()
        cc = shutil.which("cc") or shutil.which("gcc")
        header = TOP / "include" / "mivra.h"
        library = _lib.library_path()
        if cc is None or not header.exists():
            print("(no cc or no include/mivra.h: the C loop is left out)")
            return
        tmp = Path(self.tmp.name)
        src, self.exe, self.data = tmp / "loop.c", tmp / "loop", tmp / "doc.rtf"
        src.write_text(C_LOOP)
        self.data.write_bytes(doc)
        # The loop finds the package's library under the name it was linked with.
        libdir = tmp / "lib"
        libdir.mkdir()
        (libdir / "libmivra.so").symlink_to(library.resolve())
        (libdir / "libmivra.so.0").symlink_to(library.resolve())
        subprocess.run(
            [cc, "-O2", "-I", str(header.parent), str(src), "-o", str(self.exe), f"-L{libdir}",
             "-lmivra", f"-Wl,-rpath,{libdir}"],
            check=True,
        )
        self.ready = True

    def run(self, calls: int) -> float:
        out = subprocess.run([str(self.exe), str(self.data), str(calls)], check=True,
                             capture_output=True, text=True)
        return float(out.stdout) * calls / 1e9  # seconds for all the calls

    def close(self) -> None:
        self.tmp.cleanup()


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--corpus", type=Path, default=TOP.parent / "shared" / "corpus" / "real")
    ap.add_argument("--program", default=str(mivra.program_path()))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--copies", type=int, default=4, help="times the corpus is converted in a round")
    ap.add_argument("--batches", type=int, default=7)
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--skip-same", action="store_true", help="leave out the output comparison")
    ap.add_argument("--per-call-only", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()

    for variable in ("MIVRA_SEARCH_PATH", "DJDIR"):
        os.environ.pop(variable, None)
    if args.per_call_only:
        per_call(args.batches, args.calls)
        return 0
    docs = sorted(args.corpus.glob("*.rtf"))
    if not docs:
        print(f"no documents in {args.corpus}", file=sys.stderr)
        return 2
    print(f"mivra {mivra.__version__}, Python {platform.python_version()}, {platform.machine()}, "
          f"{os.cpu_count()} cores; corpus: {len(docs)} documents, "
          f"{sum(d.stat().st_size for d in docs) / 1e6:.2f} MB")
    # In a process of its own, with malloc told to keep freed memory: a conversion maps
    # and unmaps a 4 MB block, which costs a fresh process about 120 us a document and a
    # process that has converted large documents nothing (glibc then serves it from the
    # heap). Kept alike for C and Python, the difference is the cost of the call.
    sys.stdout.flush()
    env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="33554432", MALLOC_TRIM_THRESHOLD_="134217728")
    subprocess.run(
        [sys.executable, __file__, "--per-call-only", "--batches", str(args.batches),
         "--calls", str(args.calls)],
        env=env, check=True,
    )
    differences = 0 if args.skip_same else same_output(docs, args.program)
    throughput(docs, args.rounds, args.copies)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
