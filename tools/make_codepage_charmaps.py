# Run from the source tree: python3 tools/make_codepage_charmaps.py
"""Writes data/charmaps/cpN for the single-byte code pages that RTF writers name but
iconv does not provide, from the tables of Python's codecs module.

Line k of each file describes byte k: "<UXXXX> /xNN" for a byte that stands for a
character, "# /xNN" for a byte that has none. The first line also names this script.
"""

import codecs
import pathlib
import unicodedata

# RTF code-page number -> Python codec. The numbers are those the code-page table of
# src/charset/codepage_names.cpp sends to a character map.
CODE_PAGES = {
    720: "cp720",            # Arabic (DOS)
    10004: "mac_arabic",
    10006: "mac_greek",
    10010: "mac_romanian",
    10079: "mac_iceland",    # iconv's MAC-IS follows an older table
    10081: "mac_turkish",
    10082: "mac_croatian",
}


def charmap_lines(codec):
    decoder = codecs.getdecoder(codec)
    for byte in range(256):
        try:
            text = decoder(bytes([byte]))[0]
        except UnicodeDecodeError:
            text = ""
        note = " (written by tools/make_codepage_charmaps.py)" if byte == 0 else ""
        if len(text) == 1 and byte != 0:
            name = unicodedata.name(text, "")
            yield f"<U{ord(text):04X}> /x{byte:02x} {name}\n".replace(" \n", "\n")
        else:
            yield f"# /x{byte:02x}{note}\n"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    for number, codec in CODE_PAGES.items():
        target = root / "data" / "charmaps" / f"cp{number}"
        target.write_text("".join(charmap_lines(codec)), encoding="ascii")


if __name__ == "__main__":
    main()
