"""``python -m mivra [options] [file]``: the command-line program.

The package carries the program that the C library was built with; this runs it in
place of the Python process, so its options, output, messages and exit statuses are
exactly those of ``mivra``.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path


def main() -> None:
    package = Path(__file__).resolve().parent
    program = package / "bin" / "mivra"
    if not os.access(program, os.X_OK):
        sys.stderr.write(f"mivra: the program {program} is missing or not executable\n")
        sys.exit(1)
    env = dict(os.environ)
    # A program linked to the shared library finds it beside the package's copy.
    env["LD_LIBRARY_PATH"] = os.pathsep.join(
        p for p in (str(package), env.get("LD_LIBRARY_PATH", "")) if p
    )
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(program, ["mivra", *sys.argv[1:]], env)


if __name__ == "__main__":
    main()
