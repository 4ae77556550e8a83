"""Many documents converted on a Dask cluster (or Dask's local schedulers).

    from dask.distributed import Client
    import mivra.dask

    client = Client("tcp://scheduler:8786")        # or Client() for this machine
    rows = mivra.dask.convert_files(paths, to="text", out_dir="converted")

Each file is converted on a worker by ``mivra.convert_file``, so mivra must be installed
on every worker, and the paths (and ``out_dir``) must name the same files there: a
shared file system, or a cluster of one machine. Importing ``mivra`` does not import
Dask; this module does.
"""

from __future__ import annotations

import os
import time
from pathlib import Path
from typing import Any, Dict, Iterable, List, Optional, Union

import dask.bag

from . import _lib
from ._core import ConversionError, _converter_for, file_extension

__all__ = ["convert_files", "convert_bag", "convert_one"]

Row = Dict[str, Any]
COLUMNS = ("path", "status", "message", "output", "seconds")


def convert_one(
    path: Union[str, "os.PathLike[str]"],
    to: str = "html",
    out_dir: Optional[Union[str, "os.PathLike[str]"]] = None,
    pictures: bool = False,
    options: Optional[Dict[str, bool]] = None,
) -> Row:
    """Converts one file and returns its row; a failure is a row too, never an exception.

    The row: ``path`` (as given), ``status`` (0, or the program's exit status for the
    failure: 10 for a document that cannot be read, 1 for an output that cannot be
    written), ``message`` (the error, or on success the warnings, one a line),
    ``output`` (the converted text, or None when it was written to ``out_dir`` or the
    conversion failed) and ``seconds`` (the time the conversion took on the worker).
    """
    start = time.perf_counter()
    status, message, output = _lib.OK, "", None
    try:
        said: List[str] = []
        folder = None
        if out_dir is not None and pictures:
            folder = Path(out_dir)
            folder.mkdir(parents=True, exist_ok=True)
        # Warnings are collected for the row, not given to the warnings module, which
        # other tasks on the worker's threads share.
        text = _converter_for(to, None)._convert_file(path, folder, dict(options or {}), 3, said)
        message = "\n".join(said)
        if out_dir is None:
            output = text
        else:
            Path(out_dir).mkdir(parents=True, exist_ok=True)
            target = Path(out_dir) / (Path(os.fspath(path)).stem + file_extension(to))
            data = text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")
            scratch = target.with_name(f".{target.name}.{os.getpid()}.part")
            try:
                scratch.write_bytes(data)
                os.replace(scratch, target)
            finally:
                if scratch.exists():
                    scratch.unlink()
    except ConversionError as exc:
        status, message = exc.status, exc.message
    except Exception as exc:  # an output that cannot be written, a path of the wrong type
        status, message = _lib.ERROR_FAILED, f"{type(exc).__name__}: {exc}"
    return {
        "path": os.fspath(path) if isinstance(path, (str, os.PathLike)) else repr(path),
        "status": status,
        "message": message,
        "output": output,
        "seconds": time.perf_counter() - start,
    }


def convert_bag(
    paths: Iterable[Union[str, "os.PathLike[str]"]],
    to: str = "html",
    out_dir: Optional[Union[str, "os.PathLike[str]"]] = None,
    *,
    pictures: bool = False,
    npartitions: Optional[int] = None,
    **options: bool,
) -> dask.bag.Bag:
    """The lazy Dask bag of ``convert_files``' rows, for use in a larger computation."""
    paths = [os.fspath(p) for p in paths]
    if out_dir is not None:
        out_dir = os.path.abspath(os.fspath(out_dir))
    if npartitions is None:
        npartitions = min(max(len(paths), 1), 256)
    return dask.bag.from_sequence(paths, npartitions=npartitions).map(
        convert_one, to=to, out_dir=out_dir, pictures=pictures, options=options or None
    )


def convert_files(
    paths: Iterable[Union[str, "os.PathLike[str]"]],
    to: str = "html",
    out_dir: Optional[Union[str, "os.PathLike[str]"]] = None,
    *,
    pictures: bool = False,
    npartitions: Optional[int] = None,
    frame: Optional[bool] = None,
    **options: bool,
) -> Union[List[Row], "Any"]:
    """Converts every file of ``paths`` to the personality ``to`` as Dask tasks.

    The tasks run on the active ``dask.distributed.Client`` when there is one (else on
    Dask's default scheduler for bags, local processes). Without ``out_dir`` each row's
    ``output`` holds the converted text; with it the output is written to
    ``out_dir/NAME.EXT`` (NAME the file's name without its extension, EXT the
    personality's, ".html" ...) and ``output`` is None. ``pictures=True`` writes the
    pictures into ``out_dir`` too (pict001.png ...); otherwise there are none, as with the
    program's ``--nopict``. The keyword options are those of ``mivra.convert``.

    Returns one row per path, in the order given (see ``convert_one``): a pandas
    DataFrame when pandas can be imported (``frame=False``: a list of dicts always).
    """
    if pictures and out_dir is None:
        raise ValueError("mivra.dask: pictures=True needs out_dir")
    for key in options:
        if key not in _lib.OPTION_BITS:
            raise TypeError(f"mivra: unknown option {key!r}")
    rows: List[Row] = list(
        convert_bag(
            paths, to, out_dir, pictures=pictures, npartitions=npartitions, **options
        ).compute()
    )
    if frame is False:
        return rows
    try:
        import pandas
    except ImportError:
        if frame:
            raise
        return rows
    return pandas.DataFrame(rows, columns=list(COLUMNS))
