"""Folders converted on a local cluster of two worker processes with two threads each:
the program's outputs, nothing lost and nothing raced."""

from __future__ import annotations

import os
import shutil
import socket
import warnings
from pathlib import Path

import pytest

import mivra
from conftest import DOCUMENTS, SAMPLE, program_output, run_program, stderr_lines

distributed = pytest.importorskip("distributed")
mivra_dask = pytest.importorskip("mivra.dask")

COLUMNS = ["path", "status", "message", "warnings", "output", "output_path", "worker", "seconds"]


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=2,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
    )
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> Path:
    """The documents, a file the reader cannot read (a folder named like a document)
    and, in the list of paths, a file that does not exist."""
    folder = tmp_path_factory.mktemp("documents")
    for doc in DOCUMENTS:
        shutil.copy(doc, folder / doc.name)
    (folder / "a-folder.rtf").mkdir()
    return folder


def paths_of(folder: Path) -> list:
    return sorted(str(p) for p in folder.glob("*.rtf")) + [str(folder / "missing.rtf")]


def broken(path: str) -> bool:
    return path.endswith(("a-folder.rtf", "missing.rtf"))


def check_row(row: dict, to: str, cwd: Path, *, timeout: bool = False) -> None:
    """A row against the program's run for its path."""
    run = run_program(["--nopict", f"--{to}", row["path"]], cwd=cwd)
    said = stderr_lines(run)
    assert row["worker"] == socket.gethostname()
    assert row["seconds"] >= 0
    if broken(row["path"]):
        assert run.returncode == mivra._lib.ERROR_DOCUMENT
        assert (row["status"], row["message"], row["warnings"], row["output"]) == (
            run.returncode,
            said[-1],
            said[:-1],
            None,
        )
    else:
        assert run.returncode == 0
        assert (row["status"], row["message"], row["warnings"]) == (0, "", said), row["path"]
        assert row["output"].encode("utf-8", "surrogateescape") == run.stdout, row["path"]


@pytest.mark.parametrize("to", ["html", "text"])
def test_cluster_gives_the_program_output(client, folder: Path, to: str, tmp_path: Path) -> None:
    paths = paths_of(folder)
    rows = mivra_dask.convert_files(paths, to=to, frame=False)
    assert [r["path"] for r in rows] == paths
    assert len(client.scheduler_info()["workers"]) == 2
    for row in rows:
        assert list(row) == COLUMNS
        assert row["output_path"] is None
        check_row(row, to, tmp_path)


def test_a_time_limit_stops_a_long_conversion_and_keeps_the_others(client, folder: Path, tmp_path: Path) -> None:
    # Five megabytes of text take the program a good part of a second.
    long = tmp_path / "long.rtf"
    long.write_bytes(b"{\\rtf1 " + b"many words of text " * 300_000 + b"}")
    rows = mivra_dask.convert_files([str(long)], to="text", timeout=0.01, frame=False)
    assert rows[0]["status"] == mivra._lib.ERROR_FAILED
    assert "time limit of 0.01 s" in rows[0]["message"]
    assert rows[0]["output"] is None
    # A limit the conversions keep: the program's outputs, messages and warnings.
    paths = paths_of(folder)
    rows = mivra_dask.convert_files(paths, to="text", timeout=120, frame=False)
    for row in rows:
        check_row(row, "text", tmp_path)
    out = tmp_path / "out"
    rows = mivra_dask.convert_files([str(SAMPLE)], to="md", out_dir=out, timeout=120, frame=False)
    assert rows[0]["status"] == 0, rows[0]
    assert Path(rows[0]["output_path"]).read_bytes() == program_output(["--nopict", "--md", SAMPLE], cwd=tmp_path)
    assert sorted(p.name for p in out.iterdir()) == ["sample.md"]


def test_cluster_writes_into_a_folder(client, folder: Path, tmp_path: Path) -> None:
    paths = paths_of(folder)
    out = tmp_path / "out"
    frame = mivra_dask.convert_files(paths, to="md", out_dir=out)
    pandas = pytest.importorskip("pandas")
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == COLUMNS
    assert frame["output"].isna().all()

    ext = mivra.file_extension("md")
    good = [p for p in paths if not broken(p)]
    assert sorted(x.name for x in out.iterdir()) == sorted(Path(p).stem + ext for p in good)
    for row in frame.to_dict("records"):
        if broken(row["path"]):
            assert row["status"] == 10 and row["output_path"] is None
            continue
        written = out / (Path(row["path"]).stem + ext)
        assert row["output_path"] == str(written)
        assert written.read_bytes() == program_output(["--nopict", "--md", row["path"]], cwd=tmp_path)
    failed = frame[frame["status"] != 0]
    assert sorted(failed["path"]) == sorted(p for p in paths if broken(p))


def test_jobs_writing_the_same_output_at_once_all_succeed(client, tmp_path: Path) -> None:
    """Two hundred jobs at once, each converting a file of the same name into one folder,
    the threads of a worker often writing the output together: every row succeeds, the
    file is whole and no scratch file is left."""
    paths = []
    for i in range(200):
        (tmp_path / f"in{i}").mkdir()
        paths.append(str(shutil.copy(SAMPLE, tmp_path / f"in{i}" / "report.rtf")))
    out = tmp_path / "out"
    bags = [mivra_dask.convert_bag([path], to="text", out_dir=out) for path in paths]
    rows = [row for rows in client.compute(bags, sync=True) for row in rows]
    assert len(rows) == 200
    assert [r["message"] for r in rows if r["status"] != 0] == []
    assert [x.name for x in out.iterdir()] == ["report.txt"]
    assert (out / "report.txt").read_bytes() == program_output(["--nopict", "--text", SAMPLE], cwd=tmp_path)


def test_two_inputs_with_one_output_name_convert_once(client, tmp_path: Path) -> None:
    for sub in ("a", "b"):
        (tmp_path / sub).mkdir()
    (tmp_path / "a" / "report.rtf").write_bytes(b"{\\rtf1 from a}")
    (tmp_path / "b" / "report.rtf").write_bytes(b"{\\rtf1 from b}")
    first, second = str(tmp_path / "a" / "report.rtf"), str(tmp_path / "b" / "report.rtf")
    out = tmp_path / "out"
    rows = mivra_dask.convert_files([first, second], to="text", out_dir=out, frame=False)
    assert (rows[0]["status"], rows[0]["output_path"]) == (0, str(out / "report.txt"))
    assert (rows[1]["status"], rows[1]["message"], rows[1]["output_path"]) == (
        1,
        f"has the output name of {first}; not converted",
        None,
    )
    assert (out / "report.txt").read_text() == "from a\n"
    # Two hundred copies of one path: one conversion, and the copies refused.
    rows = mivra_dask.convert_files([first] * 200, to="text", out_dir=out, frame=False)
    assert [r["status"] for r in rows] == [0] + [1] * 199
    assert {r["message"] for r in rows[1:]} == {f"has the output name of {first}; not converted"}
    assert [x.name for x in out.iterdir()] == ["report.txt"]
    # An output that would be its input is refused as the program refuses it.
    rows = mivra_dask.convert_files([first], to="rtf", out_dir=tmp_path / "a", frame=False)
    assert rows[0]["status"] == 1
    assert rows[0]["message"] == f"the output file '{first}' is the input file; nothing was written"
    assert (tmp_path / "a" / "report.rtf").read_bytes() == b"{\\rtf1 from a}"


def test_relative_paths_are_the_clients(client, folder: Path, tmp_path: Path, monkeypatch) -> None:
    monkeypatch.chdir(folder)
    rows = mivra_dask.convert_files([SAMPLE.name], to="text", out_dir="here", frame=False)
    assert rows[0]["path"] == SAMPLE.name
    assert rows[0]["status"] == 0, rows[0]["message"]
    assert rows[0]["output_path"] == str(folder / "here" / "sample.txt")
    assert (folder / "here" / "sample.txt").read_bytes() == program_output(["--nopict", "--text", SAMPLE], cwd=tmp_path)


def test_an_unknown_personality_fails_once_before_any_task(client, folder: Path) -> None:
    with pytest.raises(mivra.ConversionError, match="the personalities are html, text") as caught:
        mivra_dask.convert_files(paths_of(folder), to="pdf")
    assert caught.value.status == 1


def test_files_the_client_cannot_see_are_named_once(client, folder: Path, tmp_path: Path, monkeypatch) -> None:
    """The workers write into a folder this machine does not share (made so by hiding
    the files from the client's check): one warning names the folder."""
    monkeypatch.setattr(mivra_dask, "_visible", lambda path: False)
    out = tmp_path / "elsewhere"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rows = mivra_dask.convert_files(paths_of(folder), to="text", out_dir=out, frame=False)
    said = [str(w.message) for w in caught if issubclass(w.category, UserWarning)]
    assert len(said) == 1, said
    assert str(out) in said[0] and "out_dir=None" in said[0]
    assert all(r["output_path"] is None or os.path.exists(r["output_path"]) for r in rows)
