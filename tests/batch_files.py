#!/usr/bin/env python3
"""Many documents in one run: `mivra -o DIR a.rtf b.rtf ...` (or --output-dir DIR) writes
DIR/NAME.EXT and DIR/NAME-pict001.png for each input, byte for byte what a one-document run
with the same picture prefix writes; a failing document is reported by name and the others
go on; names that would collide or overwrite an input are refused.

Usage: batch_files.py PATH/TO/mivra
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DOCUMENTS = [os.path.join(HERE, "documents", n) for n in sorted(os.listdir(os.path.join(HERE, "documents")))
             if n.endswith(".rtf")] + [os.path.join(os.path.dirname(HERE), "examples", "sample.rtf")]
PROGRAM = None


def run(args, cwd=None):
    return subprocess.run([PROGRAM] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


def stem(path):
    name = os.path.basename(path)
    return name[:-4] if name.lower().endswith(".rtf") else name


def files_of(folder):
    """The files of a folder by name; a PDF made from a metafile without its creation time."""
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if name.endswith(".pdf"):
            data = re.sub(rb"/CreationDate \([^)]*\)", b"", data)
        result[name] = data
    return result


class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mivra-batch-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        return path

    def test_each_document_as_its_own_run_writes_it(self):
        # The folder named absolutely: the pictures' prefix is taken relative to the working
        # folder, as a one-document run with "--picture-prefix out/NAME-pict" names it.
        out = self.folder("out")
        for personality, extension in [("html", ".html"), ("latex", ".tex"), ("md", ".md"), ("text", ".txt")]:
            for form in ("-o", "--output-dir"):
                done = run([f"--{personality}", "-j", "3", form, out] + DOCUMENTS, cwd=self.dir)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")  # not a terminal: no progress line
                batch = files_of(out)
                shutil.rmtree(out)
                os.mkdir(out)
                for doc in DOCUMENTS:
                    one = run([f"--{personality}", "--picture-prefix", os.path.join("out", stem(doc) + "-pict"),
                               "-o", os.path.join("out", stem(doc) + extension), doc], cwd=self.dir)
                    self.assertEqual(one.returncode, 0, one.stderr)
                self.assertEqual(batch, files_of(out), personality)
                self.assertIn("sample" + extension, batch)
                self.assertIn("sample-pict001.png", batch)
                if personality == "html":  # linked by name: the folder can be moved
                    self.assertIn(b'src="sample-pict001.png"', batch["sample.html"])
                shutil.rmtree(out)
                os.mkdir(out)

    def test_a_failing_document_is_reported_and_the_others_go_on(self):
        out = self.folder("out")
        missing = os.path.join(self.dir, "missing.rtf")
        done = run(["--text", "-o", out, DOCUMENTS[0], missing, DOCUMENTS[-1]])
        self.assertEqual(done.returncode, 10)
        self.assertIn(("mivra: " + missing + ": Cannot open input file '" + missing + "'").encode(), done.stderr)
        self.assertEqual(sorted(files_of(out)),
                         sorted([stem(DOCUMENTS[0]) + ".txt", "sample.txt", "sample-pict001.png"]))

    def test_names_that_collide_or_overwrite_an_input_are_refused(self):
        out = self.folder("out")
        other = self.folder("other")
        shutil.copy(DOCUMENTS[-1], os.path.join(other, "sample.rtf"))
        done = run(["--text", "-n", "-o", out, DOCUMENTS[-1], os.path.join(other, "sample.rtf")])
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"has the output name of", done.stderr)
        self.assertEqual(list(files_of(out)), ["sample.txt"])
        # An rtf output named like its input, in the input's own folder.
        done = run(["--rtf", "-n", "-o", other, os.path.join(other, "sample.rtf")])
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"is the input file; nothing was written", done.stderr)
        with open(DOCUMENTS[-1], "rb") as a, open(os.path.join(other, "sample.rtf"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_wrong_thread_count_or_folder_is_a_usage_error(self):
        self.assertEqual(run(["-j", "0", "-o", self.dir, DOCUMENTS[0]]).returncode, 253)
        self.assertEqual(run(["-j", "many", "-o", self.dir, DOCUMENTS[0]]).returncode, 253)
        done = run(["--output-dir", os.path.join(self.dir, "none"), DOCUMENTS[0]])
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"does not exist", done.stderr)
        # Without an output folder a second input is still a usage error.
        self.assertEqual(run([DOCUMENTS[0], DOCUMENTS[1]]).returncode, 253)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
