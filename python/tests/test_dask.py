"""A folder converted on a local cluster of two worker processes."""

from __future__ import annotations

import shutil
from pathlib import Path

import pytest

import mivra
from conftest import DOCUMENTS, program_output, run_program, stderr_lines

distributed = pytest.importorskip("distributed")
mivra_dask = pytest.importorskip("mivra.dask")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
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


@pytest.mark.parametrize("to", ["html", "text"])
def test_cluster_gives_the_program_output(client, folder: Path, to: str, tmp_path: Path) -> None:
    paths = paths_of(folder)
    rows = mivra_dask.convert_files(paths, to=to, frame=False)
    assert [r["path"] for r in rows] == paths
    workers = set(client.scheduler_info()["workers"])
    assert len(workers) == 2
    for row in rows:
        assert set(row) == {"path", "status", "message", "output", "seconds"}
        assert row["seconds"] >= 0
        run = run_program(["--nopict", f"--{to}", row["path"]], cwd=tmp_path)
        if broken(row["path"]):
            assert run.returncode == mivra._lib.ERROR_DOCUMENT
            assert (row["status"], row["message"], row["output"]) == (
                run.returncode,
                stderr_lines(run)[-1],
                None,
            )
        else:
            assert run.returncode == 0
            assert row["status"] == 0
            assert row["output"].encode("utf-8", "surrogateescape") == run.stdout, row["path"]
            assert row["message"] == "\n".join(stderr_lines(run))


def test_cluster_writes_into_a_folder(client, folder: Path, tmp_path: Path) -> None:
    paths = paths_of(folder)
    out = tmp_path / "out"
    frame = mivra_dask.convert_files(paths, to="md", out_dir=out)
    pandas = pytest.importorskip("pandas")
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["path", "status", "message", "output", "seconds"]
    assert frame["output"].isna().all()

    ext = mivra.file_extension("md")
    good = [p for p in paths if not broken(p)]
    assert sorted(x.name for x in out.iterdir()) == sorted(Path(p).stem + ext for p in good)
    for path in good:
        expected = program_output(["--nopict", "--md", path], cwd=tmp_path)
        assert (out / (Path(path).stem + ext)).read_bytes() == expected, path
    failed = frame[frame["status"] != 0]
    assert sorted(failed["path"]) == sorted(p for p in paths if broken(p))
