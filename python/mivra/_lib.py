"""The C library, loaded with ctypes, and the prototypes of its functions.

Every call through ``lib`` releases the GIL for as long as the C function runs (ctypes.CDLL
does that for each foreign call), so conversions on distinct converters use every core.
"""

from __future__ import annotations

import ctypes
import os
from pathlib import Path

# Status codes and option bits, as include/mivra.h defines them.
OK = 0
ERROR_FAILED = 1
ERROR_DOCUMENT = 10
ERROR_USAGE = 253

OPT_NOPICT = 1 << 0
OPT_NOREMAP = 1 << 1
OPT_INLINE = 1 << 2
OPT_SIMPLE = 1 << 3
OPT_DEBUG = 1 << 4
OPT_DUMP = 1 << 5
OPT_HIDDEN_TEXT = 1 << 6
OPT_VERBOSE = 1 << 7

# Keyword options of the Python API: each is a command-line option of the program.
OPTION_BITS = {
    "inline": OPT_INLINE,
    "simple": OPT_SIMPLE,
    "noremap": OPT_NOREMAP,
    "debug": OPT_DEBUG,
    "dump": OPT_DUMP,
    "hidden_text": OPT_HIDDEN_TEXT,
    "verbose": OPT_VERBOSE,
}

PACKAGE_DIR = Path(__file__).resolve().parent
LIBRARY_NAME = "libmivra.so"

WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)
PICTURE_FN = ctypes.CFUNCTYPE(
    ctypes.c_int,
    ctypes.c_char_p,
    ctypes.c_char_p,
    ctypes.POINTER(ctypes.c_ubyte),
    ctypes.c_size_t,
    ctypes.c_void_p,
)
MESSAGE_FN = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)


def library_path() -> Path:
    """The shared library this package loads.

    The environment variable ``MIVRA_LIBRARY`` names another one (a build folder's
    ``libmivra.so``, say); otherwise it is the copy inside the package.
    """
    named = os.environ.get("MIVRA_LIBRARY")
    if named:
        return Path(named)
    return PACKAGE_DIR / LIBRARY_NAME


def _load() -> ctypes.CDLL:
    path = library_path()
    try:
        lib = ctypes.CDLL(str(path))
    except OSError as exc:
        raise ImportError(
            f"mivra: cannot load the C library {path}: {exc} "
            "(install the package with pip, which builds it, or set MIVRA_LIBRARY)"
        ) from exc

    cv = ctypes.c_void_p
    c_int, c_uint, c_size, c_str = ctypes.c_int, ctypes.c_uint, ctypes.c_size_t, ctypes.c_char_p

    def proto(name: str, restype, *argtypes) -> None:
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = list(argtypes)

    proto("mivra_version", c_str)
    proto("mivra_new", cv, c_uint)
    proto("mivra_free", None, cv)
    proto("mivra_set_options", c_int, cv, c_uint)
    proto("mivra_set_search_path", c_int, cv, c_str)
    proto("mivra_set_personality", c_int, cv, c_str)
    proto("mivra_load_personality_file", c_int, cv, c_str)
    proto("mivra_load_personality_text", c_int, cv, c_str, c_size)
    proto("mivra_file_extension", c_str, cv)
    proto("mivra_set_output", c_int, cv, WRITE_FN, cv)
    proto("mivra_set_output_name", c_int, cv, c_str)
    proto("mivra_set_picture_prefix", c_int, cv, c_str)
    proto("mivra_set_picture_callback", c_int, cv, PICTURE_FN, cv)
    proto("mivra_set_message_callback", c_int, cv, MESSAGE_FN, cv)
    proto("mivra_set_document_name", c_int, cv, c_str)
    proto("mivra_feed", c_int, cv, c_str, c_size)
    proto("mivra_finish", c_int, cv)
    proto("mivra_convert_buffer", c_int, cv, c_str, c_size)
    proto("mivra_convert_file", c_int, cv, c_str)
    proto("mivra_take_output", cv, cv, ctypes.POINTER(c_size))
    proto("mivra_release", None, cv)
    proto("mivra_status", c_int, cv)
    proto("mivra_message", c_str, cv)
    proto("mivra_reset", None, cv)
    return lib


lib = _load()
