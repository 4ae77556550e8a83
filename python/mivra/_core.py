"""Converters: a pool of C converters behind a thread-safe Python object."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
import warnings
from pathlib import Path
from typing import Callable, Dict, List, Mapping, Optional, Tuple, Union

from . import _lib
from ._lib import lib

__all__ = [
    "DEFAULT",
    "ConversionError",
    "ConversionWarning",
    "Converter",
    "DocumentNotFoundError",
    "DocumentOpenError",
    "PictureSink",
    "convert",
    "convert_file",
    "file_extension",
]

StrPath = Union[str, "os.PathLike[str]"]
#: Called once for each picture of a document: its file name as the output links it
#: ("pict001.png") and its bytes.
PictureSink = Callable[[str, bytes], None]
#: Where pictures go: None (no pictures and no picture links), a folder, or a callable.
Pictures = Union[None, StrPath, PictureSink]

_NO_PICTURE_FN = _lib.PICTURE_FN(0)  # a null function pointer


class _ConverterDefault:
    """The default of ``pictures`` in ``Converter.convert`` and ``Converter.convert_file``:
    the converter's own ``pictures``."""

    __slots__ = ()

    def __repr__(self) -> str:
        return "mivra.DEFAULT"

    def __reduce__(self) -> str:
        return "DEFAULT"


#: The default of a call's ``pictures``: the setting of the Converter it is called on.
DEFAULT = _ConverterDefault()


class ConversionError(ValueError):
    """A conversion (or a setting, such as a personality) failed.

    ``status`` is the program's exit status for the same failure (1: a personality,
    the output or a picture sink failed; 10: the document cannot be read; 253: a wrong
    call) and ``message`` the line the program prints before it exits with that status.
    ``str(error)`` shows both: "[status 10] Error (line 0): ...". It pickles, so that it
    crosses process pools and Dask as itself.
    """

    def __init__(self, status: int, message: str) -> None:
        super().__init__(status, message)
        self.status = status
        self.message = message

    def __str__(self) -> str:
        return f"[status {self.status}] {self.message or 'the conversion failed'}"

    def __reduce__(self):
        return (type(self), (self.status, self.message))


class DocumentOpenError(ConversionError, OSError):
    """The document file cannot be opened (status 10): a ConversionError that is also an
    OSError, with ``errno``, ``strerror`` and ``filename`` (the file named in the
    message)."""

    def __init__(self, status: int, message: str, code: Optional[int] = None, filename: Optional[str] = None) -> None:
        ConversionError.__init__(self, status, message)
        self.errno = code
        self.strerror = os.strerror(code) if code else None
        self.filename = filename

    def __reduce__(self):
        return (type(self), (self.status, self.message, self.errno, self.filename))


class DocumentNotFoundError(DocumentOpenError, FileNotFoundError):
    """The document file does not exist (status 10): also a FileNotFoundError."""


_OPEN_FAILURE = "Error (line 0): Cannot open input file '"


def _conversion_error(status: int, message: str) -> ConversionError:
    """The error of a failed conversion: a file that cannot be opened is an OSError too."""
    if status == _lib.ERROR_DOCUMENT and message.startswith(_OPEN_FAILURE):
        name, _, reason = message[len(_OPEN_FAILURE):].rpartition("': ")
        code = next((c for c in sorted(errno.errorcode) if os.strerror(c) == reason), None)
        cls = DocumentNotFoundError if code == errno.ENOENT else DocumentOpenError
        return cls(status, message, code, name)
    return ConversionError(status, message)


class ConversionWarning(UserWarning):
    """A warning or note of a conversion, with the text the program prints on standard
    error for it ("Warning: ...")."""


def _decode(raw: bytes) -> str:
    # The output is UTF-8; bytes that are not (a document's own bytes in a dump) are kept
    # as surrogates, so str.encode("utf-8", "surrogateescape") gives the program's bytes.
    return raw.decode("utf-8", "surrogateescape")


def _option_bits(options: Mapping[str, object]) -> int:
    bits = 0
    for key, value in options.items():
        bit = _lib.OPTION_BITS.get(key)
        if bit is None:
            known = ", ".join(sorted(_lib.OPTION_BITS))
            raise TypeError(f"mivra: unknown option {key!r} (the options are {known})")
        if value:
            bits |= bit
    return bits


class _Call:
    """What one conversion collects through the callbacks."""

    __slots__ = ("messages", "pictures", "error")

    def __init__(self, pictures: Optional[PictureSink]) -> None:
        self.messages: List[str] = []
        self.pictures = pictures
        self.error: Optional[BaseException] = None


class _CConverter:
    """One C converter, used by one thread at a time, with its callbacks."""

    def __init__(self) -> None:
        handle = lib.mivra_new(_lib.OPT_NOPICT)
        if not handle:
            raise MemoryError("mivra: cannot make a converter")
        self.handle = handle
        self.call: Optional[_Call] = None
        # Bound once; they read the current call, so the converter is set up only once.
        self._message_fn = _lib.MESSAGE_FN(self._on_message)
        self._picture_fn = _lib.PICTURE_FN(self._on_picture)
        lib.mivra_set_message_callback(handle, self._message_fn, None)
        self.picture_mode: object = None  # the callable the picture callback calls, or None

    def _on_message(self, text: Optional[bytes], _user: Optional[int]) -> None:
        call = self.call
        if call is not None and text is not None:
            call.messages.append(_decode(text))

    def _on_picture(self, name, _type, data, length, _user) -> int:
        call = self.call
        if call is None or call.pictures is None:
            return 1
        try:
            call.pictures(_decode(name), ctypes.string_at(data, length) if length else b"")
        except BaseException as exc:  # handed back to the caller after the C call
            call.error = exc
            return 1
        return 0

    def check(self, status: int) -> None:
        if status != _lib.OK:
            message = lib.mivra_message(self.handle) or b""
            raise _conversion_error(status, _decode(message))

    def free(self) -> None:
        if self.handle:
            lib.mivra_free(self.handle)
            self.handle = None


def _default_search_path() -> Optional[str]:
    """The program's search path: MIVRA_SEARCH_PATH, else (None) the library's own, the
    personality folder of its installation (share/mivra/outputs in this package)."""
    return os.environ.get("MIVRA_SEARCH_PATH")


def _fs(path: StrPath) -> bytes:
    return os.fsencode(path)


def _document_bytes(data: object) -> bytes:
    """The bytes of a document given to convert: bytes-like, or a str of RTF text."""
    if isinstance(data, str):
        if not data.isascii():
            at = next(i for i, c in enumerate(data) if ord(c) > 127)
            raise ValueError(
                f"mivra: a str holds RTF text, which is ASCII, but this one has {data[at]!r} at "
                f"index {at}: pass the document's bytes as read from its file "
                "(open(path, 'rb').read()), or convert the file with convert_file"
            )
        if (
            len(data) < 4096
            and data.lower().endswith(".rtf")
            and not data.lstrip().startswith("{")
            and os.path.isfile(data)
        ):
            raise ValueError(
                f"mivra: {data!r} is the name of a file, not RTF text: convert the file with "
                "mivra.convert_file"
            )
        return data.encode("ascii")
    if isinstance(data, bytes):
        return data
    try:
        view = memoryview(data)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(
            "mivra: the document must be bytes (or another bytes-like object: bytearray, "
            f"memoryview) or a str of RTF text, not {type(data).__name__}"
        ) from None
    with view:
        return view.tobytes()


def _picture_folder(pictures: StrPath) -> bytes:
    """The folder named by pictures=, made when it does not exist."""
    folder = os.fsencode(pictures)
    try:
        os.makedirs(folder, exist_ok=True)
    except (FileExistsError, NotADirectoryError):
        raise NotADirectoryError(
            errno.ENOTDIR, "mivra: pictures= must name a folder, and this is a file", os.fsdecode(folder)
        ) from None
    except OSError as exc:
        raise type(exc)(exc.errno, f"mivra: cannot make the picture folder: {exc.strerror}", os.fsdecode(folder)) from None
    return folder


class Converter:
    """A reusable converter to one output personality, safe to use from many threads.

    ``to`` is an installed personality ("html", "text", "vt", "latex", "rtf", "md") or a
    personality file; ``personality_file`` is loaded over it (its tags win), as the
    program's ``--NAME -t FILE``; with ``to=None`` the file alone is loaded, as ``-t FILE``.
    ``search_path`` is the program's ``-P``: folders, separated by ':', searched for
    personality files named by a relative path (by default, as for the program,
    ``MIVRA_SEARCH_PATH`` or the personality folder installed with the package).

    ``pictures`` and the keyword options (``inline``, ``simple``, ``noremap``, ``debug``,
    ``dump``, ``hidden_text``, ``verbose``: each the command-line option of that name)
    are the defaults of every conversion; each call may override them.

    Each conversion takes a C converter of its own from a pool (one is made when all
    are busy), and the C library runs without the GIL, so threads convert in parallel.
    """

    def __init__(
        self,
        to: Optional[str] = "html",
        *,
        personality_file: Optional[StrPath] = None,
        search_path: Optional[str] = None,
        pictures: Pictures = None,
        **options: bool,
    ) -> None:
        if to is None and personality_file is None:
            to = "html"
        self.to = to
        self.personality_file = personality_file
        self.search_path = search_path
        self.pictures = pictures
        _option_bits(options)
        self.options: Dict[str, bool] = {k: bool(v) for k, v in options.items()}
        self._lock = threading.Lock()
        self._free: List[_CConverter] = []
        self._closed = False
        # Made now so that a missing personality fails here, not at the first document.
        first = self._new_c_converter()
        ext = lib.mivra_file_extension(first.handle)
        self._extension = _decode(ext) if ext else ".out"
        self._free.append(first)

    # -- the pool -------------------------------------------------------------------------

    def _new_c_converter(self) -> _CConverter:
        c = _CConverter()
        try:
            search_path = _default_search_path() if self.search_path is None else self.search_path
            if search_path is not None:
                c.check(lib.mivra_set_search_path(c.handle, os.fsencode(search_path)))
            if self.to is not None:
                c.check(lib.mivra_set_personality(c.handle, os.fsencode(self.to)))
            if self.personality_file is not None:
                c.check(lib.mivra_load_personality_file(c.handle, _fs(self.personality_file)))
        except BaseException:
            c.free()
            raise
        return c

    def _acquire(self) -> _CConverter:
        with self._lock:
            if self._closed:
                raise ValueError("mivra: the converter is closed")
            if self._free:
                return self._free.pop()
        return self._new_c_converter()

    def _release(self, c: _CConverter) -> None:
        with self._lock:
            if not self._closed:
                self._free.append(c)
                return
        c.free()

    def close(self) -> None:
        """Frees the C converters; conversions running now finish first."""
        with self._lock:
            self._closed = True
            free, self._free = self._free, []
        for c in free:
            c.free()

    def __enter__(self) -> "Converter":
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def file_extension(self) -> str:
        """The file extension of the personality's output (".html", ".txt" ...)."""
        return self._extension

    # -- conversions ----------------------------------------------------------------------

    def convert(
        self,
        data: Union[bytes, bytearray, memoryview, str],
        *,
        name: Optional[str] = None,
        pictures: Pictures = DEFAULT,  # type: ignore[assignment]
        **options: bool,
    ) -> Union[str, bytes]:
        """Converts a document held in memory and returns the output.

        ``data`` is the RTF document: its bytes as read from the file (bytes, bytearray,
        memoryview or another bytes-like object), or a str of RTF text. RTF is ASCII (its
        other characters are written as escapes), so a str with any other character is
        refused with ValueError: pass the file's bytes instead, whose code page the
        document names. A str that names an .rtf file is refused too: use
        ``convert_file``. Anything else is a TypeError.

        ``name`` is the document's name, which html uses as the title when the document
        has none and warnings use for the document ("the document" without one).
        ``pictures``: None writes no pictures and no picture links (the program's
        ``--nopict``); a folder gets the picture files, linked relative to it (as the
        program's ``-o FOLDER/NAME.EXT``); a callable receives each picture's file name
        and bytes; ``DEFAULT``, the converter's own ``pictures``.

        Returns the output as str, or as bytes with ``noremap=True`` (the document's
        bytes are then copied as they are and need not be UTF-8). Raises
        ConversionError on failure; warnings go to the ``warnings`` module as
        ConversionWarning.
        """
        return self._convert(data, name, pictures, options, 3)

    def _convert(self, data, name, pictures, options, depth: int, messages=None) -> Union[str, bytes]:
        data = _document_bytes(data)
        stem = Path(name).stem if name else "document"
        return self._run(None, data, name, stem, pictures, options, depth, messages)

    def convert_file(
        self,
        path: StrPath,
        *,
        pictures: Pictures = DEFAULT,  # type: ignore[assignment]
        **options: bool,
    ) -> Union[str, bytes]:
        """Converts the RTF file at ``path``, with the output the program gives for that
        path: ``path`` is the document's name, and when it cannot be opened,
        ``path + ".rtf"`` is tried. A file that cannot be opened raises
        ``DocumentOpenError``, an OSError too (``DocumentNotFoundError``, a
        FileNotFoundError, when it does not exist). The other arguments are those of
        ``convert``."""
        return self._convert_file(path, pictures, options, 3)

    def _convert_file(self, path, pictures, options, depth: int, messages=None) -> Union[str, bytes]:
        stem = Path(os.fsdecode(path)).stem
        return self._run(_fs(path), None, None, stem, pictures, options, depth, messages)

    def _run(
        self,
        path: Optional[bytes],
        data: Optional[bytes],
        name: Optional[str],
        stem: str,
        pictures: object,
        options: Dict[str, bool],
        depth: int,
        messages: Optional[List[str]] = None,
    ) -> Union[str, bytes]:
        """The conversion; the warnings go to ``messages`` when it is a list, else to the
        warnings module, ``depth`` frames above this one."""
        merged = dict(self.options)
        merged.update(options)
        bits = _option_bits(merged)
        if pictures is DEFAULT:
            pictures = self.pictures
        sink: Optional[PictureSink] = None
        output_name: Optional[bytes] = None
        if pictures is None:
            bits |= _lib.OPT_NOPICT
        elif callable(pictures):
            sink = pictures  # type: ignore[assignment]
        elif isinstance(pictures, (str, bytes, os.PathLike)):
            folder = _picture_folder(pictures)
            output_name = os.path.join(folder, os.fsencode(stem + self._extension))
        else:
            raise TypeError("mivra: pictures must be None, a folder or a callable")

        call = _Call(sink)
        c = self._acquire()
        handle = c.handle
        try:
            c.call = call
            c.check(lib.mivra_set_options(handle, bits))
            c.check(lib.mivra_set_output_name(handle, output_name))
            if sink is not None:
                c.check(lib.mivra_set_picture_callback(handle, c._picture_fn, None))
                c.picture_mode = sink
            elif c.picture_mode is not None:
                c.check(lib.mivra_set_picture_callback(handle, _NO_PICTURE_FN, None))
                c.picture_mode = None
            if path is not None:
                status = lib.mivra_convert_file(handle, path)
            else:
                c.check(
                    lib.mivra_set_document_name(handle, name.encode("utf-8") if name else None)
                )
                assert data is not None
                status = lib.mivra_convert_buffer(handle, data, len(data))
            message = (lib.mivra_message(handle) or b"") if status != _lib.OK else b""
            length = ctypes.c_size_t(0)
            block = lib.mivra_take_output(handle, ctypes.byref(length))
            raw = b""
            if block:
                try:
                    raw = ctypes.string_at(block, length.value)
                finally:
                    lib.mivra_release(block)
        finally:
            c.call = None
            self._release(c)

        if messages is not None:
            messages.extend(call.messages)
        else:
            for text in call.messages:
                warnings.warn(text, ConversionWarning, stacklevel=depth)
        if call.error is not None:
            raise call.error
        if status != _lib.OK:
            raise _conversion_error(status, _decode(message))
        if bits & _lib.OPT_NOREMAP:
            return raw
        return _decode(raw)


# -- module-level conversions ---------------------------------------------------------------

_shared_lock = threading.Lock()
_shared: Dict[Tuple[Optional[str], Optional[str]], Converter] = {}


def _converter_for(to: Optional[str], personality_file: Optional[StrPath]) -> Converter:
    if personality_file is not None:
        # A file may change between calls: read it again each time.
        return Converter(to, personality_file=personality_file)
    key = (to, None)
    with _shared_lock:
        conv = _shared.get(key)
    if conv is None:
        conv = Converter(to)
        with _shared_lock:
            conv = _shared.setdefault(key, conv)
    return conv


def convert(
    data: Union[bytes, bytearray, memoryview, str],
    to: Optional[str] = "html",
    *,
    name: Optional[str] = None,
    pictures: Pictures = None,
    personality_file: Optional[StrPath] = None,
    **options: bool,
) -> Union[str, bytes]:
    """Converts an RTF document held in memory to the personality ``to``.

    >>> mivra.convert(rb"{\\rtf1 Hello {\\b world}\\par}", to="text")

    ``data``: the document's bytes as read from its file, or a str of RTF text (ASCII;
    any other character is refused: pass the bytes). See ``Converter.convert`` for the
    arguments; ``pictures`` defaults to None (no
    pictures, the program's ``--nopict``). The converters of the installed personalities
    are kept and reused between calls.
    """
    conv = _converter_for(to, personality_file)
    return conv._convert(data, name, pictures, options, 4)


def convert_file(
    path: StrPath,
    to: Optional[str] = "html",
    *,
    pictures: Pictures = None,
    personality_file: Optional[StrPath] = None,
    **options: bool,
) -> Union[str, bytes]:
    """Converts the RTF file at ``path`` to the personality ``to``, with the output the
    program gives for that path (``mivra --nopict --TO PATH`` with the default
    ``pictures=None``). See ``Converter.convert_file``."""
    conv = _converter_for(to, personality_file)
    return conv._convert_file(path, pictures, options, 4)


def file_extension(to: Optional[str] = "html", *, personality_file: Optional[StrPath] = None) -> str:
    """The file extension (".html", ".txt" ...) of a personality's output."""
    return _converter_for(to, personality_file).file_extension
