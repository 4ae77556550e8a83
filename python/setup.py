"""Builds the package mivra: the C library and the program with CMake, from the checkout
this folder is in (its parent), copied into the package beside the Python modules.

    python3 -m venv --system-site-packages ENV && ENV/bin/pip install --no-build-isolation ./python

Environment: MIVRA_CMAKE_BUILD_DIR (default: build-python in this folder),
MIVRA_CMAKE_ARGS (more arguments for the configure step), MIVRA_BUILD_JOBS (default: the
number of processors).
"""

from __future__ import annotations

import os
import shlex
import shutil
import subprocess
from pathlib import Path

from setuptools import Command, setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
BUILD = Path(os.environ.get("MIVRA_CMAKE_BUILD_DIR", HERE / "build-python"))
LIBRARY_TARGET = "mivra_shared"
PROGRAM_TARGET = "mivra"


def _version() -> str:
    for line in (SOURCE / "include" / "mivra.h").read_text().splitlines():
        if line.startswith("#define MIVRA_VERSION"):
            return line.split('"')[1]
    raise RuntimeError("no MIVRA_VERSION in include/mivra.h")


def _run(args: list) -> None:
    print("mivra:", " ".join(shlex.quote(str(a)) for a in args), flush=True)
    subprocess.run([str(a) for a in args], check=True)


class BuildNative(Command):
    """Configures and builds libmivra.so and the program, then copies them into the
    package folder of the build."""

    description = "build libmivra.so and the mivra program with CMake"
    user_options: list = []

    def initialize_options(self) -> None:
        self.build_lib = None

    def finalize_options(self) -> None:
        self.set_undefined_options("build_py", ("build_lib", "build_lib"))

    def run(self) -> None:
        if shutil.which("cmake") is None:
            raise RuntimeError("mivra: cmake is needed to build the C library (apt-get install cmake g++ make)")
        jobs = os.environ.get("MIVRA_BUILD_JOBS") or str(os.cpu_count() or 1)
        configure = ["cmake", "-S", SOURCE, "-B", BUILD, "-DMIVRA_BUILD_TESTS=OFF",
                     "-DCMAKE_BUILD_TYPE=Release"]
        configure += shlex.split(os.environ.get("MIVRA_CMAKE_ARGS", ""))
        _run(configure)
        _run(["cmake", "--build", BUILD, "-j", jobs, "--target", LIBRARY_TARGET, PROGRAM_TARGET])

        libraries = sorted(p for p in BUILD.rglob("libmivra.so*") if p.is_file() and not p.is_symlink())
        if not libraries:
            raise RuntimeError(f"mivra: the build made no libmivra.so under {BUILD}")
        program = BUILD / PROGRAM_TARGET
        if not program.is_file():
            raise RuntimeError(f"mivra: the build made no program at {program}")

        package = Path(self.build_lib) / "mivra"
        (package / "bin").mkdir(parents=True, exist_ok=True)
        # The real file under the plain name, which the binding loads by path.
        shutil.copyfile(libraries[0], package / "libmivra.so")
        shutil.copyfile(program, package / "bin" / "mivra")
        os.chmod(package / "bin" / "mivra", 0o755)
        # The program's data folder, where it looks for it (bin/../share/mivra): it names
        # it as its search path and reads personality files from it.
        share = BUILD / "share" / "mivra"
        if share.is_dir():
            shutil.rmtree(package / "share", ignore_errors=True)
            shutil.copytree(share, package / "share" / "mivra")

    def get_outputs(self) -> list:
        package = Path(self.build_lib) / "mivra"
        share = [str(p) for p in (package / "share").rglob("*") if p.is_file()]
        return [str(package / "libmivra.so"), str(package / "bin" / "mivra"), *share]


class BuildPy(build_py):
    def run(self) -> None:
        super().run()
        self.run_command("build_native")

    def get_outputs(self, include_bytecode: bool = True) -> list:
        return super().get_outputs(include_bytecode) + self.get_finalized_command("build_native").get_outputs()


class NativeDistribution(Distribution):
    """The wheel carries a machine's binaries: it is not pure Python."""

    def has_ext_modules(self) -> bool:
        return True


cmdclass = {"build_py": BuildPy, "build_native": BuildNative}
try:
    from wheel.bdist_wheel import bdist_wheel

    class BdistWheel(bdist_wheel):
        def finalize_options(self) -> None:
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            # ctypes, no CPython extension: any Python 3 on this platform.
            _python, _abi, platform = super().get_tag()
            return "py3", "none", platform

    cmdclass["bdist_wheel"] = BdistWheel
except ImportError:
    pass

setup(
    name="mivra",
    version=_version(),
    description="RTF documents to html, text, LaTeX, RTF and Markdown (binding of libmivra)",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    packages=["mivra"],
    package_data={"mivra": ["py.typed"]},
    python_requires=">=3.9",
    extras_require={"dask": ["dask[bag]", "distributed"], "test": ["pytest"]},
    distclass=NativeDistribution,
    cmdclass=cmdclass,
    zip_safe=False,
)
