"""Many documents converted on a Dask cluster (or Dask's local schedulers).

    from dask.distributed import Client
    import mivra.dask

    client = Client("tcp://scheduler:8786")        # or Client() for this machine
    rows = mivra.dask.convert_files(paths, to="text", out_dir="converted")

Each file is converted on a worker by ``mivra.convert_file``, so mivra must be installed
on every worker, and the paths must name the same files there: a shared file system, or
a cluster of one machine. Relative paths are made absolute on the client. An ``out_dir``
must be a folder the workers and the client all see; when it is not, pass
``out_dir=None`` and the texts come back in the rows. Importing ``mivra`` does not import
Dask; this module does.
"""

from __future__ import annotations

import os
import socket
import subprocess
import tempfile
import time
import warnings
from pathlib import Path
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import dask.bag

from . import _lib
from ._core import ConversionError, _converter_for, file_extension

__all__ = ["convert_files", "convert_bag", "convert_one"]

Row = Dict[str, Any]
COLUMNS = ("path", "status", "message", "warnings", "output", "output_path", "worker", "seconds")
StrPath = Union[str, "os.PathLike[str]"]

# The command-line options of the keyword options, for conversions by the program.
_FLAGS = {
    "inline": "--inline",
    "simple": "--simple",
    "noremap": "--noremap",
    "debug": "--debug",
    "dump": "--dump",
    "hidden_text": "--hidden-text",
    "verbose": "--verbose",
}


def _output_path(path: str, to: str, out_dir: str) -> str:
    return os.path.join(out_dir, Path(path).stem + file_extension(to))


def _program() -> str:
    """The program a time-limited conversion runs: MIVRA_PROGRAM, else the package's."""
    from . import program_path

    return os.environ.get("MIVRA_PROGRAM") or str(program_path())


def _by_program(
    path: str, to: str, output_name: Optional[str], pictures: bool, options: Dict[str, bool], timeout: float
) -> Tuple[int, str, List[str], Union[str, bytes, None]]:
    """A conversion by the program in a child process, killed at the time limit:
    the status, the error, the warnings and the output (written to ``output_name`` when
    it is given)."""
    args = [_program(), f"--{to}"]
    args += [flag for key, flag in _FLAGS.items() if options.get(key)]
    if not pictures:
        args.append("--nopict")
    if output_name is not None:
        args += ["-o", output_name]
    args.append(path)
    try:
        run = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return (
            _lib.ERROR_FAILED,
            f"mivra.dask: the conversion ran longer than its time limit of {timeout:g} s and was stopped",
            [],
            None,
        )
    said = run.stderr.decode("utf-8", "surrogateescape").splitlines()
    if run.returncode != _lib.OK:
        return run.returncode, said[-1] if said else "", said[:-1], None
    if output_name is not None:
        return _lib.OK, "", said, None
    if options.get("noremap"):
        return _lib.OK, "", said, run.stdout
    return _lib.OK, "", said, run.stdout.decode("utf-8", "surrogateescape")


def _write_replacing(target: str, data: bytes) -> None:
    """Writes data to target through a scratch file of its own in the same folder, so
    that tasks writing one target at once each replace it whole."""
    fd, scratch = tempfile.mkstemp(prefix=f".{os.path.basename(target)}.", suffix=".part", dir=os.path.dirname(target))
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(scratch, target)
    finally:
        if os.path.exists(scratch):
            os.unlink(scratch)


def _convert(
    path: str,
    to: str,
    output_path: Optional[str],
    pictures: bool,
    options: Dict[str, bool],
    timeout: Optional[float],
) -> Tuple[int, str, List[str], Union[str, bytes, None]]:
    """The conversion of one file on this machine: status, error, warnings, output."""
    folder = os.path.dirname(output_path) if output_path is not None else None
    if folder is not None:
        os.makedirs(folder, exist_ok=True)
    if timeout is not None:
        if output_path is None:
            return _by_program(path, to, None, pictures, options, timeout)
        fd, scratch = tempfile.mkstemp(prefix=f".{os.path.basename(output_path)}.", suffix=".part", dir=folder)
        os.close(fd)
        try:
            result = _by_program(path, to, scratch, pictures, options, timeout)
            if result[0] == _lib.OK:
                os.replace(scratch, output_path)
            return result
        finally:
            if os.path.exists(scratch):
                os.unlink(scratch)
    said: List[str] = []
    try:
        # Warnings are collected for the row, not given to the warnings module, which
        # other tasks on the worker's threads share.
        text = _converter_for(to, None)._convert_file(path, folder if pictures else None, dict(options), 3, said)
    except ConversionError as exc:
        return exc.status, exc.message, said, None
    if output_path is None:
        return _lib.OK, "", said, text
    data = text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")
    _write_replacing(output_path, data)
    return _lib.OK, "", said, None


def convert_one(
    path: StrPath,
    to: str = "html",
    out_dir: Optional[StrPath] = None,
    pictures: bool = False,
    options: Optional[Dict[str, bool]] = None,
    timeout: Optional[float] = None,
    *,
    given: Optional[str] = None,
    output_path: Optional[str] = None,
    refused: Optional[str] = None,
) -> Row:
    """Converts one file and returns its row; a failure is a row too, never an exception.

    The row: ``path`` (as given), ``status`` (0, or the program's exit status for the
    failure: 10 for a document that cannot be read, 1 for an output that cannot be
    written or a conversion stopped at its time limit), ``message`` (the error; "" on
    success), ``warnings`` (the conversion's warnings, a list of lines as the program
    prints them), ``output`` (the converted text, or None when it was written to
    ``out_dir`` or the conversion failed), ``output_path`` (the file written, or None),
    ``worker`` (the host name of the machine that converted it) and ``seconds`` (the time
    the conversion took there).

    ``timeout``: a time limit in seconds; the conversion then runs in a child process
    (the package's program), which is stopped at the limit. ``given``, ``output_path``
    and ``refused`` are set by ``convert_bag``: the path as the caller wrote it, the
    output file, and the reason the file is not converted at all.
    """
    start = time.perf_counter()
    name = os.fspath(path) if isinstance(path, (str, os.PathLike)) else repr(path)
    status, message, said, output = _lib.OK, "", [], None
    target = output_path
    try:
        if refused is not None:
            status, message, target = _lib.ERROR_FAILED, refused, None
        else:
            if target is None and out_dir is not None:
                target = _output_path(os.path.abspath(name), to, os.path.abspath(os.fspath(out_dir)))
            status, message, said, output = _convert(name, to, target, pictures, dict(options or {}), timeout)
    except Exception as exc:  # an output that cannot be written, a path of the wrong type
        status, message = _lib.ERROR_FAILED, f"{type(exc).__name__}: {exc}"
    return {
        "path": given if given is not None else name,
        "status": status,
        "message": message,
        "warnings": said,
        "output": output,
        "output_path": target if status == _lib.OK else None,
        "worker": socket.gethostname(),
        "seconds": time.perf_counter() - start,
    }


def _plan(paths: Sequence[str], to: str, out_dir: Optional[str]) -> List[Dict[str, Any]]:
    """Each path's task: the absolute path, the output file and, for an output that
    another input already writes or that is the input itself, the reason it is refused
    (the command line's messages)."""
    tasks: List[Dict[str, Any]] = []
    taken: Dict[str, str] = {}
    for given in paths:
        absolute = os.path.abspath(given)
        task: Dict[str, Any] = {"path": absolute, "given": given, "output_path": None, "refused": None}
        if out_dir is not None:
            target = _output_path(absolute, to, out_dir)
            key = os.path.normcase(os.path.realpath(target))
            if key in taken:
                task["refused"] = f"has the output name of {taken[key]}; not converted"
            elif key == os.path.normcase(os.path.realpath(absolute)):
                task["refused"] = f"the output file '{target}' is the input file; nothing was written"
            else:
                taken[key] = given
                task["output_path"] = target
        tasks.append(task)
    return tasks


def _run_task(task: Dict[str, Any], **kwargs: Any) -> Row:
    return convert_one(
        task["path"], given=task["given"], output_path=task["output_path"], refused=task["refused"], **kwargs
    )


def convert_bag(
    paths: Iterable[StrPath],
    to: str = "html",
    out_dir: Optional[StrPath] = None,
    *,
    pictures: bool = False,
    npartitions: Optional[int] = None,
    timeout: Optional[float] = None,
    **options: bool,
) -> dask.bag.Bag:
    """The lazy Dask bag of ``convert_files``' rows, for use in a larger computation.

    The paths and ``out_dir`` are made absolute here, on the client; a personality ``to``
    that does not exist raises ``ConversionError`` here, before any task runs."""
    for key in options:
        if key not in _lib.OPTION_BITS:
            known = ", ".join(sorted(_lib.OPTION_BITS))
            raise TypeError(f"mivra: unknown option {key!r} (the options are {known})")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"mivra.dask: timeout must be a number of seconds above 0, not {timeout!r}")
    if pictures and out_dir is None:
        raise ValueError("mivra.dask: pictures=True needs out_dir")
    file_extension(to)  # an unknown personality fails once, here
    given = [os.fspath(p) for p in paths]
    folder = os.path.abspath(os.fspath(out_dir)) if out_dir is not None else None
    tasks = _plan(given, to, folder)
    if npartitions is None:
        npartitions = min(max(len(tasks), 1), 256)
    return dask.bag.from_sequence(tasks, npartitions=npartitions).map(
        _run_task, to=to, pictures=pictures, options=options or None, timeout=timeout
    )


def _visible(path: str) -> bool:
    return os.path.exists(path)


def _warn_unseen(rows: List[Row], out_dir: StrPath) -> None:
    """Warns once when files the workers report written are not on this machine."""
    written = [r["output_path"] for r in rows if r["status"] == _lib.OK and r["output_path"]]
    unseen = [p for p in written if not _visible(p)]
    if unseen:
        folder = os.path.abspath(os.fspath(out_dir))
        warnings.warn(
            f"mivra.dask: {len(unseen)} of the {len(written)} files the workers wrote to {folder} "
            "are not there on this machine: the workers do not share the folder with it. Pass "
            "out_dir=None to have the texts returned in the rows, or a folder every worker and "
            "this machine see.",
            UserWarning,
            stacklevel=3,
        )


def convert_files(
    paths: Iterable[StrPath],
    to: str = "html",
    out_dir: Optional[StrPath] = None,
    *,
    pictures: bool = False,
    npartitions: Optional[int] = None,
    frame: Optional[bool] = None,
    timeout: Optional[float] = None,
    **options: bool,
) -> Union[List[Row], "Any"]:
    """Converts every file of ``paths`` to the personality ``to`` as Dask tasks.

    The tasks run on the active ``dask.distributed.Client`` when there is one (else on
    Dask's default scheduler for bags, local processes). Without ``out_dir`` each row's
    ``output`` holds the converted text; with it the output is written to
    ``out_dir/NAME.EXT`` (NAME the file's name without its extension, EXT the
    personality's, ".html" ...), ``output`` is None and ``output_path`` names the file.
    Two inputs with one NAME would write one file: the later ones are refused (a failed
    row, "has the output name of ...; not converted"), as is an output that would be its
    own input. ``out_dir`` must be a folder the workers and this machine share: when the
    files written are not to be seen here, a warning says so. ``pictures=True`` writes the
    pictures into ``out_dir`` too (pict001.png ...); otherwise there are none, as with
    the program's ``--nopict``. ``timeout``: a time limit in seconds for each document
    (see ``convert_one``). The keyword options are those of ``mivra.convert``.

    Returns one row per path, in the order given (see ``convert_one``): a pandas
    DataFrame when pandas can be imported (``frame=False``: a list of dicts always).
    """
    bag = convert_bag(paths, to, out_dir, pictures=pictures, npartitions=npartitions, timeout=timeout, **options)
    rows: List[Row] = list(bag.compute())
    if out_dir is not None:
        _warn_unseen(rows, out_dir)
    if frame is False:
        return rows
    try:
        import pandas
    except ImportError:
        if frame:
            raise
        return rows
    return pandas.DataFrame(rows, columns=list(COLUMNS))
