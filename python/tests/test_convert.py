"""The binding gives the program's bytes: documents, personalities, options, pictures,
errors and warnings."""

from __future__ import annotations

import array
import errno
import os
import pickle
import pydoc
import shutil
import subprocess
import sys
import warnings
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

import pytest

import mivra
from conftest import (
    DOCUMENTS,
    PERSONALITIES,
    PICTURE_DOCUMENTS,
    SAMPLE,
    as_bytes,
    document_id,
    files_in,
    program,
    program_output,
    run_program,
    stderr_lines,
)


def quiet(fn, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", mivra.ConversionWarning)
        return fn(*args, **kwargs)


@pytest.mark.parametrize("to", PERSONALITIES)
@pytest.mark.parametrize("doc", DOCUMENTS, ids=document_id)
def test_same_bytes_as_program_without_pictures(doc: Path, to: str, scratch: Path) -> None:
    by_path = program_output(["--nopict", f"--{to}", doc], cwd=scratch)
    by_stdin = program_output(["--nopict", f"--{to}", "-"], cwd=scratch, stdin=doc.read_bytes())

    assert as_bytes(quiet(mivra.convert_file, doc, to=to)) == by_path
    assert as_bytes(quiet(mivra.convert_file, str(doc), to=to)) == by_path
    # A document in memory converts as standard input does, or as the file with its name.
    assert as_bytes(quiet(mivra.convert, doc.read_bytes(), to=to)) == by_stdin
    assert as_bytes(quiet(mivra.convert, doc.read_bytes(), to=to, name=str(doc))) == by_path
    assert list(scratch.iterdir()) == []


# Each keyword option and the command-line option it stands for.
OPTIONS = [
    ("inline", "--inline"),
    ("simple", "--simple"),
    ("noremap", "--noremap"),
    ("debug", "--debug"),
    ("dump", "--dump"),
    ("hidden_text", "--hidden-text"),
    ("verbose", "--verbose"),
]


@pytest.mark.parametrize("keyword,flag", OPTIONS, ids=[k for k, _ in OPTIONS])
@pytest.mark.parametrize("to", ["html", "text", "latex"])
def test_options_as_on_the_command_line(keyword: str, flag: str, to: str, scratch: Path) -> None:
    for doc in DOCUMENTS:
        expected = program_output(["--nopict", f"--{to}", flag, doc], cwd=scratch)
        got = quiet(mivra.convert_file, doc, to=to, **{keyword: True})
        assert as_bytes(got) == expected, doc.name
        # With noremap the output is the document's own bytes, handed over as bytes.
        assert isinstance(got, bytes) == (keyword == "noremap")


def test_converter_defaults_and_per_call_options(scratch: Path) -> None:
    with mivra.Converter("text", inline=True) as conv:
        assert as_bytes(quiet(conv.convert_file, SAMPLE)) == program_output(
            ["--nopict", "--text", "--inline", SAMPLE], cwd=scratch
        )
        assert as_bytes(quiet(conv.convert_file, SAMPLE, inline=False, simple=True)) == (
            program_output(["--nopict", "--text", "--simple", SAMPLE], cwd=scratch)
        )


def test_unknown_option_is_a_type_error() -> None:
    with pytest.raises(TypeError, match="nopicture"):
        mivra.convert(b"{\\rtf1 x}", nopicture=True)
    with pytest.raises(TypeError):
        mivra.Converter("html", hidden=True)
    with pytest.raises(TypeError):
        mivra.convert(b"{\\rtf1 x}", pictures=42)


def test_personality_file_over_an_installed_one(tmp_path: Path, scratch: Path) -> None:
    tags = tmp_path / "mytags"
    tags.write_text("bold_begin\n\t<<\nbold_end\n\t>>\n")
    for to, args in [("text", ["--text", "-t", tags]), (None, ["-t", tags])]:
        expected = program_output(["--nopict", *args, SAMPLE], cwd=scratch)
        assert as_bytes(quiet(mivra.convert_file, SAMPLE, to=to, personality_file=tags)) == expected
        conv = mivra.Converter(to, personality_file=tags)
        assert as_bytes(quiet(conv.convert_file, SAMPLE)) == expected


# -- errors and warnings ----------------------------------------------------------------------


def test_unreadable_document_is_an_error_with_the_program_status(tmp_path: Path, scratch: Path) -> None:
    for missing in [tmp_path / "no-such-file", tmp_path]:  # absent; a folder
        run = run_program(["--nopict", missing], cwd=scratch)
        assert run.returncode == mivra._lib.ERROR_DOCUMENT
        with pytest.raises(mivra.ConversionError) as caught:
            quiet(mivra.convert_file, missing)
        assert isinstance(caught.value, ValueError)
        assert isinstance(caught.value, OSError)
        assert caught.value.status == run.returncode
        assert caught.value.message == stderr_lines(run)[-1]
        assert str(caught.value) == f"[status {run.returncode}] {caught.value.message}"
        assert caught.value.filename == str(missing)


def test_missing_personality_is_an_error(tmp_path: Path, scratch: Path) -> None:
    missing = tmp_path / "no-such-personality"
    run = run_program(["--nopict", "-t", missing, SAMPLE], cwd=scratch)
    for make in [
        lambda: mivra.Converter(None, personality_file=missing),
        lambda: mivra.convert_file(SAMPLE, to="no-such-personality"),
    ]:
        with pytest.raises(mivra.ConversionError) as caught:
            make()
        assert caught.value.status == run.returncode == 1
        assert caught.value.message


# Documents the program warns about, and how it warns.
WARNING_DOCUMENTS = [
    b"plain text, no rtf header\n",
    b"{\\rtf1 {\\b cut short",
    b"",
]


@pytest.mark.parametrize("data", WARNING_DOCUMENTS)
@pytest.mark.parametrize("verbose", [False, True])
def test_warnings_have_the_program_text(data: bytes, verbose: bool, scratch: Path) -> None:
    args = ["--nopict", "-"] + (["--verbose"] if verbose else [])
    run = run_program(args, cwd=scratch, stdin=data)
    assert run.returncode == 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        output = mivra.convert(data, verbose=verbose)
    assert as_bytes(output) == run.stdout
    said = [str(w.message) for w in caught]
    # A document in memory is "the document" where the program's input is standard input.
    program_said = [line.replace("standard input", "the document") for line in stderr_lines(run)]
    if verbose:
        # The program's banner comes first (its own lines, not the conversion's); the
        # conversion's warnings and notes follow, as the program prints them.
        assert said == program_said[-len(said):]
        assert len(said) > len(quiet_messages(data))
    else:
        assert said == program_said
    assert all(w.category is mivra.ConversionWarning for w in caught)
    assert caught and caught[0].filename == __file__  # reported at the caller's line


def quiet_messages(data: bytes) -> list:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mivra.convert(data)
    return [str(w.message) for w in caught]


def test_warnings_of_a_failed_conversion_are_still_given() -> None:
    class Full(Exception):
        pass

    def refuse(name: str, data: bytes) -> None:
        raise Full(name)

    # Text before "{\\rtf" warns at once; the picture further on stops the conversion.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(Full):
            mivra.convert(b"junk " + SAMPLE.read_bytes(), pictures=refuse)
    assert [w.category for w in caught] == [mivra.ConversionWarning]
    assert "rtf" in str(caught[0].message)


# -- pictures ---------------------------------------------------------------------------------


@pytest.mark.parametrize("to", ["html", "md", "latex"])
@pytest.mark.parametrize("doc", PICTURE_DOCUMENTS, ids=document_id)
def test_pictures_to_a_folder_as_the_program_writes_them(doc: Path, to: str, tmp_path: Path) -> None:
    ext = mivra.file_extension(to)
    theirs, ours = tmp_path / "program", tmp_path / "binding"
    theirs.mkdir()
    out = f"{doc.stem}{ext}"
    run = run_program([f"--{to}", "-o", theirs / out, doc], cwd=tmp_path)
    assert run.returncode == 0, run.stderr

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = mivra.convert_file(doc, to=to, pictures=ours)
    assert as_bytes(got) == (theirs / out).read_bytes()
    written = files_in(theirs, leave_out=[out])
    assert written, "the document's pictures were written"
    assert files_in(ours) == written
    assert [str(w.message) for w in caught] == stderr_lines(run)

    # Into a callable: the same names (the links) and the same bytes.
    received: dict = {}
    got = quiet(mivra.convert_file, doc, to=to, pictures=lambda name, data: received.setdefault(name, data))
    assert as_bytes(got) == (theirs / out).read_bytes()
    assert received == written


def test_document_in_memory_with_pictures_to_a_folder(tmp_path: Path) -> None:
    theirs, ours = tmp_path / "program", tmp_path / "binding"
    theirs.mkdir()
    run = run_program(["-o", theirs / "document.html", "-"], cwd=tmp_path, stdin=SAMPLE.read_bytes())
    assert run.returncode == 0, run.stderr
    got = quiet(mivra.convert, SAMPLE.read_bytes(), pictures=str(ours))
    assert as_bytes(got) == (theirs / "document.html").read_bytes()
    assert files_in(ours) == files_in(theirs, leave_out=["document.html"])


def test_failing_picture_callable_stops_the_conversion() -> None:
    class Full(Exception):
        pass

    def refuse(name: str, data: bytes) -> None:
        raise Full(name)

    with pytest.raises(Full, match=r"pict001\."):
        quiet(mivra.convert_file, SAMPLE, pictures=refuse)


def test_a_pooled_converter_forgets_the_last_call(tmp_path: Path, scratch: Path) -> None:
    """One C converter serves every call below: no setting may leak into the next call."""
    conv = mivra.Converter("html")
    plain = program_output(["--nopict", SAMPLE], cwd=scratch)
    stdin = program_output(["--nopict", "-"], cwd=scratch, stdin=SAMPLE.read_bytes())
    calls = [
        lambda: conv.convert_file(SAMPLE, pictures=tmp_path / "pictures"),
        lambda: conv.convert_file(SAMPLE, pictures=lambda n, d: None),
        lambda: conv.convert_file(SAMPLE, noremap=True, inline=True, dump=True),
        lambda: conv.convert(SAMPLE.read_bytes(), name="other-name.rtf"),
        lambda: conv.convert_file(tmp_path / "missing.rtf"),
        lambda: conv.convert(b"{\\rtf1 {\\b cut", verbose=True),
    ]
    for call in calls:
        try:
            quiet(call)
        except mivra.ConversionError:
            pass
        assert as_bytes(quiet(conv.convert_file, SAMPLE)) == plain
        assert as_bytes(quiet(conv.convert, SAMPLE.read_bytes())) == stdin
    assert len(conv._free) == 1
    assert files_in(scratch) == {}


# -- the command line -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "args",
    [
        ["--text", "--nopict", str(SAMPLE)],
        ["--version"],
        ["--no-such-option"],
        ["--nopict", "/no/such/file.rtf"],
    ],
    ids=["convert", "version", "usage", "missing"],
)
def test_python_m_mivra_is_the_program(args: list, scratch: Path) -> None:
    ours = subprocess.run([sys.executable, "-m", "mivra", *args], capture_output=True, cwd=scratch)
    theirs = run_program(args, cwd=scratch)
    assert (ours.returncode, ours.stdout, ours.stderr) == (
        theirs.returncode,
        theirs.stdout,
        theirs.stderr,
    )


def test_import_needs_no_dask() -> None:
    code = "import sys, mivra; mivra.convert(b'{\\\\rtf1 x}'); print(sorted(m for m in sys.modules if m.split('.')[0] in ('dask', 'distributed', 'pandas')))"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert run.stdout.strip() == "[]"


def test_package_ships_the_library_and_program() -> None:
    assert Path(program()).is_file()
    assert mivra.__version__ == mivra.library_version()
    assert (Path(mivra.__file__).parent / "py.typed").is_file()


# -- types and errors -------------------------------------------------------------------------


def test_conversion_errors_pickle_and_cross_a_process_pool(tmp_path: Path) -> None:
    for error in [mivra.ConversionError(10, "x"), mivra.DocumentNotFoundError(10, "m", 2, "f")]:
        again = pickle.loads(pickle.dumps(error))
        assert (type(again), again.status, again.message, str(again)) == (
            type(error),
            error.status,
            error.message,
            str(error),
        )
    missing = tmp_path / "missing.rtf"
    with ProcessPoolExecutor(1) as pool:
        with pytest.raises(mivra.ConversionError) as caught:
            pool.submit(mivra.convert_file, missing).result()
    assert isinstance(caught.value, FileNotFoundError)
    assert caught.value.status == mivra._lib.ERROR_DOCUMENT
    assert caught.value.filename == str(missing)
    assert "No such file or directory" in caught.value.message


def test_missing_file_is_a_file_not_found_error_that_shows_its_status(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError) as caught:
        mivra.convert_file(tmp_path / "missing.rtf")
    assert isinstance(caught.value, mivra.ConversionError)
    assert caught.value.errno == errno.ENOENT
    assert str(caught.value).startswith("[status 10] Error (line 0): Cannot open input file ")
    with pytest.raises(OSError) as caught:
        mivra.convert_file(tmp_path)
    assert caught.value.errno == errno.EISDIR and caught.value.status == 10


@pytest.mark.parametrize("data", [42, [1, 2, 3], None, 3.5, {"a": 1}], ids=repr)
def test_a_document_that_is_no_bytes_or_str_is_a_type_error(data) -> None:
    with pytest.raises(TypeError, match="bytes"):
        mivra.convert(data)


def test_bytes_like_documents_and_ascii_str_convert_as_bytes() -> None:
    data = SAMPLE.read_bytes()
    expected = quiet(mivra.convert, data, to="text")
    for same in [bytearray(data), memoryview(data), array.array("B", data), data.decode("ascii")]:
        assert quiet(mivra.convert, same, to="text") == expected, type(same)


def test_a_str_is_rtf_text_not_characters_or_a_file_name(tmp_path: Path) -> None:
    with pytest.raises(ValueError, match="pass the document's bytes") as caught:
        mivra.convert("{\\rtf1 Caf\u00e9 \u20ac}")
    assert not isinstance(caught.value, mivra.ConversionError)
    letter = tmp_path / "letter.rtf"
    letter.write_bytes(b"{\\rtf1 Hello}")
    with pytest.raises(ValueError, match="convert_file"):
        mivra.convert(str(letter))
    # A name that is no file is text, and converts with a warning as the program does.
    with pytest.warns(mivra.ConversionWarning, match="does not begin with"):
        out = mivra.convert(str(tmp_path / "no-such.rtf"), to="text")
    assert "no-such.rtf" in out


def test_pictures_naming_a_file_is_a_clear_error(tmp_path: Path) -> None:
    plain = tmp_path / "plain.txt"
    plain.write_text("not a folder")
    with pytest.raises(NotADirectoryError) as caught:
        mivra.convert(SAMPLE.read_bytes(), pictures=plain)
    assert caught.value.filename == str(plain)
    assert "folder" in str(caught.value)


def test_help_names_the_defaults_and_says_what_a_str_holds() -> None:
    text = pydoc.render_doc(mivra.Converter, renderer=pydoc.plaintext)
    assert "object at 0x" not in text
    assert text.count("pictures: 'Pictures' = mivra.DEFAULT") == 2  # convert, convert_file
    for doc in [mivra.convert.__doc__, mivra.Converter.convert.__doc__]:
        assert "ASCII" in doc and "encoded as UTF-8" not in doc


def test_the_library_reads_its_own_data_not_the_interpreter_folder(tmp_path: Path) -> None:
    """A Python at X/bin/python3 with a text personality planted in X/share/mivra/outputs:
    the library reads the personalities beside itself, not beside the interpreter."""
    interpreter = tmp_path / "bin" / "python3"
    interpreter.parent.mkdir()
    shutil.copy(os.path.realpath(sys.executable), interpreter)
    planted = tmp_path / "share" / "mivra" / "outputs"
    planted.mkdir(parents=True)
    (planted / "text").write_text("document_begin\n\t[planted]\n")
    env = dict(os.environ)
    env["PYTHONHOME"] = sys.base_prefix
    env["PYTHONPATH"] = os.pathsep.join([str(Path(mivra.__file__).parents[1]), *sys.path[1:]])
    code = "import mivra, sys; sys.stdout.write(mivra.convert(b'{\\\\rtf1 Hello\\\\par}', to='text'))"
    run = subprocess.run([str(interpreter), "-c", code], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "Hello\n"
