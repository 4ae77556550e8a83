"""Conversions from many threads at once give what one thread gives."""

from __future__ import annotations

import threading
import warnings
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import mivra
from conftest import DOCUMENTS, PERSONALITIES, SAMPLE

THREADS = 8
CONVERSIONS = 100


def jobs():
    """Every document and personality, from memory and from its file, with and without
    pictures (to a callable) and with an option: the settings change from one call to
    the next on the pooled converters."""
    out = []
    for i, doc in enumerate(DOCUMENTS):
        for j, to in enumerate(PERSONALITIES):
            out.append((doc, to, (i + j) % 4))
    return out


def run(conv_for, job):
    doc, to, mode = job
    conv = conv_for(to)
    pictures: dict = {}
    if mode == 0:
        out = conv.convert_file(doc)
    elif mode == 1:
        out = conv.convert(doc.read_bytes(), name=doc.name)
    elif mode == 2:
        out = conv.convert_file(doc, pictures=lambda n, d: pictures.__setitem__(n, d))
    else:
        out = conv.convert_file(doc, inline=True, noremap=True)
    return out, pictures


@pytest.mark.filterwarnings("ignore::mivra.ConversionWarning")
def test_eight_threads_give_the_outputs_of_one() -> None:
    work = jobs()
    converters = {to: mivra.Converter(to) for to in PERSONALITIES}
    expected = {job: run(converters.__getitem__, job) for job in work}

    # Shared converters, and the module-level functions' own.
    module_level = {to: _ModuleLevel(to) for to in PERSONALITIES}
    plan = [work[(t * 7 + k) % len(work)] for t in range(THREADS) for k in range(CONVERSIONS)]
    started = threading.Barrier(THREADS)

    def worker(t: int):
        started.wait()
        results = []
        for k in range(CONVERSIONS):
            job = plan[t * CONVERSIONS + k]
            pick = converters.__getitem__ if (t + k) % 2 else module_level.__getitem__
            results.append((job, run(pick, job)))
        return results

    with ThreadPoolExecutor(THREADS) as pool:
        outcomes = [r for rs in pool.map(worker, range(THREADS)) for r in rs]

    assert len(outcomes) == THREADS * CONVERSIONS
    for job, got in outcomes:
        assert got == expected[job], (job[0].name, job[1], job[2])
    # Each converter made at most one C converter per thread that used it at once.
    for conv in converters.values():
        assert 1 <= len(conv._free) <= THREADS


class _ModuleLevel:
    """mivra.convert and mivra.convert_file with the interface of a Converter."""

    def __init__(self, to: str) -> None:
        self.to = to

    def convert(self, data, **kw):
        return mivra.convert(data, to=self.to, **kw)

    def convert_file(self, path: Path, **kw):
        return mivra.convert_file(path, to=self.to, **kw)


def test_threads_each_get_their_own_warnings() -> None:
    """Warnings reach the thread whose conversion gave them, not another."""
    documents = {
        "plain": b"no header at all",
        "cut": b"{\\rtf1 {\\b cut",
        "fine": SAMPLE.read_bytes(),
    }
    single = {}
    for key, data in documents.items():
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            mivra.convert(data)
        single[key] = [str(w.message) for w in caught]

    got: dict = {}
    lock = threading.Lock()

    def record(message, category, filename, lineno, file=None, line=None):
        with lock:
            got.setdefault(threading.current_thread().name, []).append(str(message))

    def worker(key: str) -> None:
        for _ in range(50):
            mivra.convert(documents[key])

    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = record
        threads = [threading.Thread(target=worker, args=(key,), name=key) for key in documents]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for key in documents:
        assert got.get(key, []) == single[key] * 50
