#!/usr/bin/env python3
"""Batch conversion against one process per document, on the shared corpus.

    python3 bench/batch.py [--program build/mivra] [--corpus ../shared/corpus/real]
                           [--jobs 2] [--runs 3]

Measures, with the default html personality and pictures on:
  - the wall time of `mivra -o DIR -j JOBS corpus/*.rtf` against a loop that runs the
    program once per document (`--picture-prefix DIR/NAME-pict -o DIR/NAME.html`), the
    median of RUNS runs each, and checks that both give the same files byte for byte;
  - the peak resident set size of one batch over the corpus and of one batch over the
    corpus ten times over (ten links to each document under other names).
Both runs use relative folders, so that picture links are relative and the files of the
two ways can be compared.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def run(args, cwd):
    """Wall seconds and peak RSS (KiB) of one process."""
    start = time.perf_counter()
    process = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    stderr = process.stderr.read()
    process.stderr.close()
    if status != 0:
        sys.exit(f"{' '.join(args[:4])} ...: status {status}: {stderr.decode(errors='replace')[:400]}")
    return seconds, usage.ru_maxrss


def stem(path):
    name = os.path.basename(path)
    return name[:-4] if name.lower().endswith(".rtf") else name


def files_of(folder):
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if name.endswith(".pdf"):
            data = re.sub(rb"/CreationDate \([^)]*\)", b"", data)
        result[name] = data
    return result


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(REPO, "build", "mivra"))
    parser.add_argument("--corpus", default=os.path.join(REPO, "..", "shared", "corpus", "real"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    docs = sorted(os.path.abspath(os.path.join(args.corpus, n)) for n in os.listdir(args.corpus)
                  if n.endswith(".rtf"))
    work = tempfile.mkdtemp(prefix="mivra-batch-bench-")
    try:
        batch_times, loop_times = [], []
        for _ in range(args.runs):
            fresh(os.path.join(work, "batch"))
            batch_times.append(run([program, "-o", "batch", "-j", str(args.jobs)] + docs, work)[0])
            fresh(os.path.join(work, "loop"))
            start = time.perf_counter()
            for doc in docs:
                run([program, "--picture-prefix", os.path.join("loop", stem(doc) + "-pict"),
                     "-o", os.path.join("loop", stem(doc) + ".html"), doc], work)
            loop_times.append(time.perf_counter() - start)
        same = files_of(os.path.join(work, "batch")) == files_of(os.path.join(work, "loop"))

        many = os.path.join(work, "ten")
        os.mkdir(many)
        linked = []
        for k in range(10):
            for doc in docs:
                link = os.path.join(many, f"{stem(doc)}-{k}.rtf")
                os.symlink(doc, link)
                linked.append(link)
        fresh(os.path.join(work, "once"))
        _, rss_once = run([program, "-o", "once", "-j", str(args.jobs)] + docs, work)
        fresh(os.path.join(work, "tenfold"))
        _, rss_ten = run([program, "-o", "tenfold", "-j", str(args.jobs)] + linked, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    batch, loop = statistics.median(batch_times), statistics.median(loop_times)
    print(f"documents: {len(docs)}; jobs: {args.jobs}; runs: {args.runs}")
    print(f"| run | median s |")
    print(f"|---|---:|")
    print(f"| one process per document | {loop:.3f} |")
    print(f"| `mivra -o DIR -j {args.jobs}` | {batch:.3f} |")
    print(f"batch / loop: {batch / loop:.2f}; same files: {'yes' if same else 'NO'}")
    print(f"peak RSS, corpus once: {rss_once / 1024:.1f} MiB; ten times over: {rss_ten / 1024:.1f} MiB "
          f"({(rss_ten / rss_once - 1) * 100:+.1f} %)")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
