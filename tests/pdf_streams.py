"""The text of a PDF that pdflatex wrote, for the tests that look into one."""

import re
import zlib


def pdf_objects(data):
    """The PDF's bytes with every compressed stream appended inflated."""
    parts = [data]
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            parts.append(zlib.decompress(m.group(1)))
        except zlib.error:
            pass
    return b"\n".join(parts)


def pdf_file_objects(path):
    """pdf_objects of the file at path; nothing when there is no such file."""
    try:
        with open(path, "rb") as f:
            return pdf_objects(f.read())
    except FileNotFoundError:
        return b""
