#!/usr/bin/env python3
"""Throughput and peak memory of mivra on generated RTF documents.

    python3 bench/run.py [--shared DIR] [--program PATH] [--runs N]
                         [--sizes 5M,50M] [--kind mixed] [--write]

The documents come from SHARED/bench/make_corpus.py (--kind mixed --seed 1) and
are cached under bench/.cache. For every document the script times, N times
each: `cat` (the floor: reading the file and nothing else), `mivra --dump` and
a full conversion with the default html personality; standard output goes to
/dev/null and pictures go to a scratch directory. A minimal document ("{\\rtf1 }")
gives the cost of starting the program. Reported: median wall-clock seconds,
MB/s (MB = 1,000,000 bytes, from the median) and the peak resident set size of
the process (from GNU time -v when /usr/bin/time exists, else from wait4).
With --write the table is also written to bench/RESULTS.md with the machine,
the build type and the commit.
"""

import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CACHE = os.path.join(HERE, ".cache")


def make_document(shared, size, kind, seed):
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, "%s-%s-seed%d.rtf" % (kind, size, seed))
    if not os.path.exists(path):
        generator = os.path.join(shared, "bench", "make_corpus.py")
        partial = path + ".part"
        subprocess.run([sys.executable, generator, "--size", size, "--kind", kind,
                        "--seed", str(seed), "-o", partial], check=True)
        os.replace(partial, path)
    return path


GNU_TIME = "/usr/bin/time"


def measure(argv, workdir, env):
    """Runs argv once; returns (wall seconds, peak RSS in KiB, exit status).

    The peak RSS comes from GNU time -v when it is installed. Otherwise it is
    the child's own rusage from wait4, which on Linux also counts the pages of
    this Python process at the fork, so small programs read too high.
    """
    report = os.path.join(workdir, ".time-report")
    use_time = os.access(GNU_TIME, os.X_OK)
    if use_time:
        argv = [GNU_TIME, "-v", "-o", report] + argv
    with open(os.devnull, "wb") as sink:
        started = time.perf_counter()
        child = subprocess.Popen(argv, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                 stdout=sink, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss
    if use_time:
        with open(report) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    peak = int(line.rsplit(":", 1)[1])
        os.remove(report)
    return elapsed, peak, child.returncode


def bench(label, argv, size, runs, workdir, env):
    times, peaks = [], []
    for _ in range(runs):
        elapsed, peak, status = measure(argv, workdir, env)
        if status != 0:
            raise SystemExit("%s: exit status %d for %s" % (label, status, " ".join(argv)))
        times.append(elapsed)
        peaks.append(peak)
        for name in os.listdir(workdir):
            if name.startswith("pict"):
                os.remove(os.path.join(workdir, name))
    median = statistics.median(times)
    rate = size / 1e6 / median if size and median > 0 else None
    return {"label": label, "median": median, "rate": rate, "rss": max(peaks),
            "min": min(times), "max": max(times)}


def format_table(rows):
    lines = ["| run | median s | min s | max s | MB/s | peak RSS MiB |",
             "|---|---:|---:|---:|---:|---:|"]
    for r in rows:
        rate = "%.1f" % r["rate"] if r["rate"] is not None else "-"
        lines.append("| %s | %.3f | %.3f | %.3f | %s | %.1f |"
                     % (r["label"], r["median"], r["min"], r["max"], rate, r["rss"] / 1024))
    return "\n".join(lines)


def describe_machine(program):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    build_type = "unknown"
    cache = os.path.join(os.path.dirname(program), "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    build_type = line.split("=", 1)[1].strip() or "(project default)"
    try:
        commit = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit = "unknown"
    return cpu, os.cpu_count(), build_type, commit


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shared", default=os.path.join(REPO, "..", "shared"),
                        help="the shared folder holding bench/make_corpus.py (default ../shared)")
    parser.add_argument("--program", default=os.path.join(REPO, "build", "mivra"),
                        help="the mivra executable (default build/mivra)")
    parser.add_argument("--runs", type=int, default=3, help="runs per measurement (default 3)")
    parser.add_argument("--sizes", default="5M,50M", help="document sizes (default 5M,50M)")
    parser.add_argument("--kind", default="mixed", help="make_corpus.py kind (default mixed)")
    parser.add_argument("--write", action="store_true", help="also write bench/RESULTS.md")
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    shared = os.path.abspath(args.shared)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s (build it first)" % program)
    env = {k: v for k, v in os.environ.items() if k not in ("MIVRA_SEARCH_PATH", "DJDIR")}
    cat = shutil.which("cat") or "/bin/cat"

    rows = []
    with tempfile.TemporaryDirectory(prefix="mivra-bench-") as workdir:
        empty = os.path.join(workdir, "empty.rtf")
        with open(empty, "wb") as f:
            f.write(b"{\\rtf1 }")
        rows.append(bench("empty document, convert", [program, empty], 0, args.runs,
                          workdir, env))
        for size in args.sizes.split(","):
            doc = make_document(shared, size, args.kind, 1)
            nbytes = os.path.getsize(doc)
            name = "%s %s" % (args.kind, size)
            rows.append(bench("%s, cat" % name, [cat, doc], nbytes, args.runs, workdir, env))
            rows.append(bench("%s, --dump" % name, [program, "--dump", doc], nbytes, args.runs,
                              workdir, env))
            rows.append(bench("%s, convert (html)" % name, [program, doc], nbytes, args.runs,
                              workdir, env))
            print(format_table(rows[-3:]).split("\n", 2)[2])
            sys.stdout.flush()

    table = format_table(rows)
    print()
    print(table)
    if args.write:
        cpu, cores, build_type, commit = describe_machine(program)
        results = os.path.join(HERE, "RESULTS.md")
        # Sections of their own ("## ...", such as the text fidelity) are kept.
        kept = ""
        if os.path.exists(results):
            with open(results) as f:
                old = f.read()
            start = old.find("\n## ")
            if start >= 0:
                kept = old[start:]
        with open(results, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Written by `bench/run.py --write` on %s.\n\n" % datetime.date.today())
            f.write("- machine: %s, %d logical cores, %s %s\n"
                    % (cpu, cores or 0, platform.system(), platform.release()))
            f.write("- build type: %s; commit: %s\n" % (build_type, commit))
            f.write("- documents: make_corpus.py --kind %s --seed 1, sizes %s\n"
                    % (args.kind, args.sizes))
            f.write("- %d runs each; median wall-clock time; MB = 10^6 bytes; "
                    "peak RSS of the process\n\n" % args.runs)
            f.write(table + "\n")
            f.write(kept)
    return 0


if __name__ == "__main__":
    sys.exit(main())
