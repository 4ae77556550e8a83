"""Mivra: RTF documents to html, text, terminal text, LaTeX, RTF or Markdown.

A binding of the C library ``libmivra.so`` (carried in this package) through ctypes::

    import mivra
    html = mivra.convert_file("letter.rtf")                  # pictures off, like --nopict
    text = mivra.convert(rtf_bytes, to="text")
    md = mivra.convert_file("letter.rtf", to="md", pictures="out/")  # out/pict001.png ...

``mivra.Converter`` keeps converters for reuse and may be shared by threads; every
conversion runs in C without the GIL. ``mivra.dask.convert_files`` converts many files
on a Dask cluster. ``python -m mivra`` is the command-line program.
"""

from __future__ import annotations

from pathlib import Path

from ._core import (
    DEFAULT,
    ConversionError,
    ConversionWarning,
    Converter,
    DocumentNotFoundError,
    DocumentOpenError,
    PictureSink,
    convert,
    convert_file,
    file_extension,
)
from ._lib import OPTION_BITS as _OPTION_BITS
from ._lib import PACKAGE_DIR as _PACKAGE_DIR
from ._lib import lib as _clib

__all__ = [
    "DEFAULT",
    "ConversionError",
    "ConversionWarning",
    "Converter",
    "DocumentNotFoundError",
    "DocumentOpenError",
    "OPTIONS",
    "PERSONALITIES",
    "PictureSink",
    "__version__",
    "convert",
    "convert_file",
    "file_extension",
    "library_version",
    "program_path",
]

#: The installed personalities, built into the library.
PERSONALITIES = ("html", "text", "vt", "latex", "rtf", "md")
#: The keyword options of the conversions, each a command-line option of the program.
OPTIONS = tuple(sorted(_OPTION_BITS))


def library_version() -> str:
    """The version of the loaded C library."""
    return _clib.mivra_version().decode()


__version__ = library_version()


def program_path() -> Path:
    """The command-line program ``mivra`` that ships in this package (the program that
    ``python -m mivra`` runs)."""
    return _PACKAGE_DIR / "bin" / "mivra"
