#!/usr/bin/env python3
"""The Python binding on the real corpus: the same bytes as the program, throughput with
threads, and the cost of a call beyond the conversion.

    ENV/bin/python bench/python_corpus.py [--corpus ../shared/corpus/real] [--program PATH]

(ENV: a virtual environment with the package installed, as python/README.md says.)

1. Same output: every document of the corpus through mivra.convert_file, for each
   installed personality, against the program's `--nopict --NAME PATH` (run in a scratch
   folder): the bytes, or for a document the program fails on, ConversionError with the
   program's exit status.
2. Throughput: the corpus held in memory, converted to html with pictures off by one
   shared mivra.Converter from a thread pool of 1 and of 2 threads (--rounds times each,
   best round): documents and megabytes (10^6 bytes) per second.
3. Overhead of a call, for a document of about 1 KB: mivra.convert and
   Converter.convert against ctypes calling mivra_convert_buffer and
   mivra_take_output directly on one converter, and against a C loop of the same calls
   (compiled with cc when there is one). Medians of --batches batches.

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


def throughput(docs, rounds: int) -> None:
    print("\n== throughput: html, pictures off, the corpus in memory, one shared Converter")
    data = [(d.read_bytes(), str(d)) for d in docs]
    total = sum(len(b) for b, _ in data)
    conv = mivra.Converter("html")
    warnings.simplefilter("ignore", mivra.ConversionWarning)

    def one(item):
        try:
            conv.convert(item[0], name=item[1])
        except mivra.ConversionError:
            pass

    for item in data:  # warm up: the pool, the page cache, the personality
        one(item)
    best = {}
    for threads in (1, 2):
        times = []
        with ThreadPoolExecutor(threads) as pool:
            for _ in range(rounds):
                start = time.perf_counter()
                list(pool.map(one, data))
                times.append(time.perf_counter() - start)
        best[threads] = min(times)
        print(
            f"{threads} thread{'s' if threads > 1 else ' '}: best of {rounds} rounds "
            f"{best[threads]:.3f} s for {len(data)} documents ({total / 1e6:.2f} MB): "
            f"{len(data) / best[threads]:.1f} documents/s, {total / 1e6 / best[threads]:.2f} MB/s"
        )
    print(f"2 threads / 1 thread: {best[1] / best[2]:.2f}x (cores: {os.cpu_count()})")
    # The ceiling on this machine: the same work split over 2 processes (no shared
    # interpreter, no shared library state).
    import multiprocessing

    halves = [data[0::2], data[1::2]]
    times = []
    with multiprocessing.get_context("fork").Pool(2) as pool:
        pool.map(_convert_all, halves)
        for _ in range(rounds):
            start = time.perf_counter()
            pool.map(_convert_all, halves)
            times.append(time.perf_counter() - start)
    procs = min(times)
    print(f"2 processes: best of {rounds} rounds {procs:.3f} s: {len(data) / procs:.1f} documents/s, "
          f"{total / 1e6 / procs:.2f} MB/s; 2 processes / 1 thread: {best[1] / procs:.2f}x")


def _convert_all(items) -> None:
    warnings.simplefilter("ignore", mivra.ConversionWarning)
    conv = mivra.Converter("html")
    for data, name in items:
        try:
            conv.convert(data, name=name)
        except mivra.ConversionError:
            pass


def per_call(batches: int, calls: int) -> None:
    doc = small_document()
    print(f"\n== cost of one call, a {len(doc)}-byte document, html, pictures off "
          f"(median of {batches} batches of {calls} calls)")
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

    def measure(fn) -> float:
        fn()
        samples = []
        for _ in range(batches):
            start = time.perf_counter()
            fn()
            samples.append((time.perf_counter() - start) / calls * 1e6)
        return statistics.median(samples)

    rows = [("ctypes, direct calls", measure(direct))]
    rows.append(("mivra.Converter.convert", measure(via_converter)))
    rows.append(("mivra.convert", measure(via_module)))
    c_loop = c_loop_microseconds(doc, calls * batches)
    lib.mivra_free(cv)

    base = c_loop if c_loop is not None else rows[0][1]
    if c_loop is not None:
        print(f"{'C loop (cc -O2)':26} {c_loop:8.1f} us per call")
    for label, us in rows:
        print(f"{label:26} {us:8.1f} us per call, {us - base:+7.1f} us beyond the "
              f"{'C loop' if c_loop is not None else 'direct ctypes calls'}")


def c_loop_microseconds(doc: bytes, calls: int):
    cc = shutil.which("cc") or shutil.which("gcc")
    header = TOP / "include" / "mivra.h"
    library = _lib.library_path()
    if cc is None or not header.exists():
        print("(no cc or no include/mivra.h: the C loop is left out)")
        return None
    with tempfile.TemporaryDirectory() as tmp:
        src, exe, data = Path(tmp) / "loop.c", Path(tmp) / "loop", Path(tmp) / "doc.rtf"
        src.write_text(C_LOOP)
        data.write_bytes(doc)
        # The loop finds the package's library under the name it was linked with.
        libdir = Path(tmp) / "lib"
        libdir.mkdir()
        (libdir / "libmivra.so").symlink_to(library.resolve())
        (libdir / "libmivra.so.0").symlink_to(library.resolve())
        subprocess.run(
            [cc, "-O2", "-I", str(header.parent), str(src), "-o", str(exe), f"-L{libdir}",
             "-lmivra", f"-Wl,-rpath,{libdir}"],
            check=True,
        )
        subprocess.run([str(exe), str(data), "1000"], check=True, capture_output=True)
        out = subprocess.run([str(exe), str(data), str(calls)], check=True, capture_output=True, text=True)
        return float(out.stdout) / 1000.0


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--corpus", type=Path, default=TOP.parent / "shared" / "corpus" / "real")
    ap.add_argument("--program", default=str(mivra.program_path()))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--batches", type=int, default=7)
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--skip-same", action="store_true", help="leave out the output comparison")
    args = ap.parse_args()

    for variable in ("MIVRA_SEARCH_PATH", "DJDIR"):
        os.environ.pop(variable, None)
    docs = sorted(args.corpus.glob("*.rtf"))
    if not docs:
        print(f"no documents in {args.corpus}", file=sys.stderr)
        return 2
    print(f"mivra {mivra.__version__}, Python {platform.python_version()}, {platform.machine()}, "
          f"{os.cpu_count()} cores; corpus: {len(docs)} documents, "
          f"{sum(d.stat().st_size for d in docs) / 1e6:.2f} MB")
    differences = 0 if args.skip_same else same_output(docs, args.program)
    throughput(docs, args.rounds)
    per_call(args.batches, args.calls)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
