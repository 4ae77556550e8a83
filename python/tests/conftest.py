"""Shared helpers: the documents of the checkout and the program that the package ships,
whose outputs the binding must give byte for byte."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path
from typing import List, Optional, Sequence

import pytest

# The library and the program read these; the tests use the installed personalities.
for _variable in ("MIVRA_SEARCH_PATH", "DJDIR"):
    os.environ.pop(_variable, None)
# rsvg-convert, which turns metafile pictures into PDF for the latex output, stamps each
# PDF with the time it was made; a fixed time makes two conversions' pictures comparable.
os.environ["SOURCE_DATE_EPOCH"] = "0"

import mivra  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "examples" / "sample.rtf"
DOCUMENTS: List[Path] = [SAMPLE, *sorted((ROOT / "tests" / "documents").glob("*.rtf"))]
# The documents that hold pictures.
PICTURE_DOCUMENTS: List[Path] = [p for p in DOCUMENTS if b"\\pict" in p.read_bytes()]
PERSONALITIES = mivra.PERSONALITIES


def program() -> str:
    """The program to compare with: MIVRA_PROGRAM, else the one in the package."""
    return os.environ.get("MIVRA_PROGRAM") or str(mivra.program_path())


def run_program(
    args: Sequence[str], *, cwd: Path, stdin: Optional[bytes] = None
) -> subprocess.CompletedProcess:
    """Runs the program in ``cwd`` (where it would put pictures) and returns its run."""
    return subprocess.run(
        [program(), *map(str, args)],
        input=stdin if stdin is not None else b"",
        capture_output=True,
        cwd=cwd,
        timeout=300,
    )


def program_output(args: Sequence[str], *, cwd: Path, stdin: Optional[bytes] = None) -> bytes:
    run = run_program(args, cwd=cwd, stdin=stdin)
    assert run.returncode == 0, (args, run.returncode, run.stderr)
    return run.stdout


def as_bytes(output) -> bytes:
    """The bytes of a conversion's result, as the program would write them."""
    return output if isinstance(output, bytes) else output.encode("utf-8", "surrogateescape")


def stderr_lines(run: subprocess.CompletedProcess) -> List[str]:
    return run.stderr.decode("utf-8", "surrogateescape").splitlines()


def files_in(folder: Path, *, leave_out: Sequence[str] = ()) -> dict:
    return {p.name: p.read_bytes() for p in folder.iterdir() if p.name not in leave_out}


def document_id(path: Path) -> str:
    return path.stem


@pytest.fixture
def scratch(tmp_path: Path) -> Path:
    """An empty working folder for the program (it writes pictures to its folder)."""
    folder = tmp_path / "program"
    folder.mkdir()
    return folder
