#!/usr/bin/env python3
"""End-to-end checks of the command line that need more than a case file: output files
written with -o, failed writes (a full device, a file-size limit, a missing folder), a
reader that closes its pipe, unreadable inputs, the help text against the man page and
the bash completion, and what `cmake --install` puts in place.

Usage: cli_files.py PATH/TO/mivra BUILD_DIR
"""

import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PERSONALITIES = os.path.join(HERE, "personalities")
PROGRAM = None
BUILD_DIR = None

DOCUMENT = b"{\\rtf1 Hello {\\b world}}"
# Big enough to need several blocks of the output stream.
BIG_DOCUMENT = b"{\\rtf1 " + b"{\\b bold} plain text \\par\n" * 40000 + b"}"
MARKER = ["-P", PERSONALITIES, "-t", "marker"]


def run(args, cwd, stdin=b"", umask=None, limit=None, user=None, **kwargs):
    def prepare():
        if umask is not None:
            os.umask(umask)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if user is not None:
            os.setgid(user)
            os.setuid(user)
    return subprocess.run([PROGRAM] + args, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=prepare, timeout=60, **kwargs)


class Workdir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mivra-cli-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def leftovers(self, folder="."):
        return sorted(n for n in os.listdir(self.path(folder)) if n.startswith("."))


class OutputFile(Workdir):
    def test_writes_what_standard_output_gets_with_a_new_file_mode_from_the_umask(self):
        self.write("in.rtf", BIG_DOCUMENT)
        expected = run(MARKER + ["in.rtf"], self.dir).stdout
        for umask, mode in ((0o022, 0o644), (0o077, 0o600)):
            name = "out%o.txt" % umask
            result = run(MARKER + ["-o", name, "in.rtf"], self.dir, umask=umask)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
            self.assertEqual(self.read(name), expected)
            self.assertEqual(stat.S_IMODE(os.stat(self.path(name)).st_mode), mode)
        self.assertEqual(self.leftovers(), [])

    def test_replaces_a_file_keeping_its_mode_and_a_link_stays_a_link(self):
        os.mkdir(self.path("sub"))
        self.write("sub/out.txt", b"old", mode=0o640)
        os.symlink("sub/out.txt", self.path("link"))
        self.write("in.rtf", DOCUMENT)
        for name in ("sub/out.txt", "link"):
            result = run(MARKER + ["--inline", "-o", name, "in.rtf"], self.dir)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b"Hello", self.read("sub/out.txt"))
        self.assertTrue(os.path.islink(self.path("link")))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("sub/out.txt")).st_mode), 0o640)
        self.assertEqual(self.leftovers("sub"), [])

    def test_the_input_is_never_written_over(self):
        self.write("in.rtf", DOCUMENT)
        os.symlink("in.rtf", self.path("link.rtf"))
        os.link(self.path("in.rtf"), self.path("hard.rtf"))
        message = b"mivra: the output file '%s' is the input file; nothing was written\n"
        for args, stdin, output in ((["-o", "in.rtf", "in.rtf"], b"", b"in.rtf"),
                                    (["-o", "./link.rtf", "in"], b"", b"./link.rtf"),
                                    (["-o", "hard.rtf", "link.rtf"], b"", b"hard.rtf"),
                                    (["-o", "in.rtf", "-"], None, b"in.rtf")):
            with self.subTest(args=args):
                with open(self.path("in.rtf"), "rb") as f:
                    result = subprocess.run([PROGRAM] + MARKER + args, cwd=self.dir,
                                            stdin=f if stdin is None else subprocess.DEVNULL,
                                            capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (1, message % output))
                self.assertEqual(self.read("in.rtf"), DOCUMENT)
        with open(self.path("in.rtf"), "ab") as out:
            result = subprocess.run([PROGRAM] + MARKER + ["in.rtf"], cwd=self.dir, stdout=out,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"mivra: standard output is the input file; nothing was written\n"))
        self.assertEqual(self.read("in.rtf"), DOCUMENT)
        self.assertEqual(self.leftovers(), [])

    def test_a_picture_never_takes_the_name_of_the_input(self):
        picture = b"{\\rtf1 {\\pict\\pngblip 89504e47}}"
        self.write("pict001.png", picture)
        result = run(MARKER + ["pict001.png"], self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("pict001.png"), picture)
        self.assertEqual(self.read("pict002.png"), bytes.fromhex("89504e47"))

    def test_dev_null_is_written_directly(self):
        self.write("in.rtf", DOCUMENT)
        result = run(MARKER + ["-o", "/dev/null", "in.rtf"], self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_pictures_of_an_output_that_is_no_file_go_to_the_working_folder(self):
        os.mkdir(self.path("sub"))
        os.symlink("/dev/null", self.path("sub/null"))
        self.write("in.rtf", b"{\\rtf1 {\\pict\\pngblip 89504e47}}")
        for output in ("/dev/null", "sub/null"):
            with self.subTest(output=output):
                result = run(["--html", "-o", output, "in.rtf"], self.dir)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.path("sub"))), ["null"])
        self.assertEqual(self.read("pict001.png"), bytes.fromhex("89504e47"))
        self.assertEqual(self.read("pict002.png"), bytes.fromhex("89504e47"))

    def test_missing_folder_fails_before_converting(self):
        self.write("in.rtf", DOCUMENT)
        result = run(MARKER + ["-o", "no-such-dir/out.txt", "in.rtf"], self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"mivra: cannot create 'no-such-dir/out.txt':"
                                        b" No such file or directory\n")
        self.assertFalse(os.path.exists(self.path("no-such-dir")))

    def test_a_write_past_the_file_size_limit_leaves_the_old_file(self):
        self.write("out.txt", b"the old document\n")
        self.write("in.rtf", BIG_DOCUMENT)
        result = run(MARKER + ["-o", "out.txt", "in.rtf"], self.dir, limit=200000)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"mivra: cannot write 'out.txt': File too large\n")
        self.assertEqual(self.read("out.txt"), b"the old document\n")
        self.assertEqual(self.leftovers(), [])

    def test_an_input_error_after_the_output_was_opened_leaves_the_old_file(self):
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc/self/mem to fail a read")
        self.write("out.txt", b"old")
        result = run(MARKER + ["-o", "out.txt", "/proc/self/mem"], self.dir)
        self.assertEqual(result.returncode, 10)
        self.assertEqual(result.stderr, b"Error (line 0): Cannot read input file '/proc/self/mem':"
                                        b" Input/output error\n")
        self.assertEqual(self.read("out.txt"), b"old")
        self.assertEqual(self.leftovers(), [])


class FailedWrites(Workdir):
    def test_full_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        self.write("in.rtf", DOCUMENT)
        with open("/dev/full", "wb") as full:
            result = subprocess.run([PROGRAM] + MARKER + ["in.rtf"], cwd=self.dir,
                                    stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"mivra: cannot write standard output: No space left on device\n")
        result = run(MARKER + ["-d", "-o", "/dev/full", "in.rtf"], self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"Dump mode.\nmivra: cannot write '/dev/full':"
                                        b" No space left on device\n")

    def test_a_closed_pipe_ends_the_run_quietly(self):
        self.write("in.rtf", BIG_DOCUMENT)
        for ignore in (False, True):
            def prepare():
                if ignore:
                    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
            child = subprocess.Popen([PROGRAM] + MARKER + ["in.rtf"], cwd=self.dir,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=prepare)
            child.stdout.read(10)
            child.stdout.close()
            error = child.stderr.read()
            child.stderr.close()
            child.wait(timeout=60)
            self.assertEqual(error, b"")
            self.assertEqual(child.returncode, -signal.SIGPIPE)


class Inputs(Workdir):
    def test_unreadable_file(self):
        self.write("locked.rtf", DOCUMENT, mode=0)
        user = None
        if os.geteuid() == 0:
            # Permissions do not stop root: read as an unprivileged user instead.
            user = 65534
            os.chmod(self.dir, 0o755)
            # The program, its data and the folder must all be reachable for that user (a
            # checkout under a private folder is not): try a readable document first.
            self.write("open.rtf", DOCUMENT)
            try:
                usable = run(MARKER + ["open.rtf"], self.dir, user=user).returncode == 0
            except OSError:
                usable = False
            if not usable:
                self.skipTest("running as root and the program cannot run as uid 65534")
        # Named without ".rtf", the file found by the retry is the one blamed.
        for name in ("locked.rtf", "locked"):
            result = run(MARKER + [name], self.dir, user=user)
            self.assertEqual(result.returncode, 10)
            self.assertEqual(result.stderr, b"Error (line 0): Cannot open input file 'locked.rtf':"
                                            b" Permission denied\n")

    def test_binary_file_converts_with_a_warning(self):
        result = run(MARKER + ["-o", "out.txt", sys.executable], self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, ("Warning: %s does not begin with {\\rtf; it may not be"
                                         " an RTF document\n" % sys.executable).encode())

    def test_hyphen_reads_a_pipe(self):
        feeder = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        feeder.stdin.write(DOCUMENT)
        feeder.stdin.close()
        result = subprocess.run([PROGRAM] + MARKER + ["--inline", "-o", "out.txt", "-"],
                                cwd=self.dir, stdin=feeder.stdout, stderr=subprocess.PIPE,
                                timeout=60)
        feeder.wait()
        feeder.stdout.close()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"[word_begin]Hello[word_end]", self.read("out.txt"))


OPTIONS = ["--dump", "-d", "--debug", "--verbose", "--simple", "--noremap", "-t", "-P",
           "--inline", "--help", "--version", "--nopict", "-n", "-o", "--picture-prefix",
           "--hidden-text"]


class Documentation(Workdir):
    def test_help_man_page_and_completion_name_every_option(self):
        # --help answers on standard output with status 0, converts nothing (a document
        # on standard input stays unread) and ends the run before a later --version.
        result = run(["--help", "--version"], self.dir, stdin=DOCUMENT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertNotIn(b"Hello", result.stdout)
        first, _, rest = result.stdout.decode().partition("\n")
        self.assertEqual(first, "Usage: mivra [--version] [--verbose] [--help] [--nopict|-n]"
                         " [--noremap] [--html] [--text] [--vt] [--latex] [--rtf]"
                         " [-P config_search_path]  [-t <file_with_tags>)] <filename>")
        with open(os.path.join(SOURCE, "man", "mivra.1")) as f:
            man = f.read().replace("\\-", "-")
        with open(os.path.join(SOURCE, "data", "completion", "mivra.bash")) as f:
            completion = f.read()
        for option in OPTIONS:
            with self.subTest(option=option):
                word = re.compile(r"(^|[\s\",])%s(?![\w-])" % option, re.M)
                self.assertRegex(rest, word)
                self.assertTrue(word.search(man), "not in the man page")
                self.assertTrue(word.search(completion), "not completed")

    def test_example_personality_is_the_man_pages_and_loads_without_a_message(self):
        with open(os.path.join(SOURCE, "man", "mivra.1")) as f:
            man = f.read()
        start = man.index("# mytags:")
        shown = man[start:man.index("\n.fi", start) + 1].replace("\\-", "-").replace("\\e", "\\")
        example = os.path.join(SOURCE, "data", "examples", "mytags")
        with open(example) as f:
            self.assertEqual(f.read(), shown)
        self.write("in.rtf", b"{\\rtf1 {\\b Name:}\\tab Ada\\par}")
        result = run(["-t", example, "in.rtf"], self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"*Name:*\tAda", result.stdout)

    def test_man_page_documents_every_tag(self):
        with open(os.path.join(SOURCE, "src", "personality", "tags.def")) as f:
            names = [line.split('"')[1] for line in f if line.startswith("TAG(")]
        with open(os.path.join(SOURCE, "man", "mivra.1")) as f:
            man = f.read()
        documented = set(re.findall(r"[\w.]+", man))
        # The two hyphen characters have no name in personality files.
        unnamed = {"chars.nonbreaking_hyphen", "chars.optional_hyphen"}
        missing = [n for n in names if n not in documented and n not in unnamed]
        self.assertEqual(missing, [], "tags.def names tags that man/mivra.1 does not document"
                         " (see its PERSONALITY TAGS section)")


class Install(Workdir):
    def test_without_googletest_the_program_is_configured_and_the_tests_are_off(self):
        result = subprocess.run(["cmake", "-S", SOURCE, "-B", self.path("b"),
                                 "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        said = [line for line in result.stdout.splitlines() if "Tests are off" in line]
        self.assertEqual(len(said), 1, result.stdout)
        self.assertIn("libgtest-dev", said[0])
        targets = subprocess.run(["cmake", "--build", self.path("b"), "--target", "help"],
                                 capture_output=True, text=True, timeout=120).stdout
        self.assertIn("mivra", targets.split())
        self.assertNotIn("mivra_unit_tests", targets)
        self.assertFalse(os.path.exists(self.path("b", "tests")))

    def test_an_embedding_program_built_with_pkg_config_converts_as_the_program_does(self):
        if shutil.which("cc") is None or shutil.which("pkg-config") is None:
            self.skipTest("no C compiler or pkg-config")
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        for name in ("libmivra.a", "libmivra.so"):
            self.assertTrue(os.path.exists(os.path.join(prefix, "lib", name)), name)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "mivra"], env=env,
                               check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        # A library built with the sanitizers needs them in the program that loads it.
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as cache:
            sanitizers = re.findall(r"-fsanitize=[\w,]+", cache.read())
        subprocess.run(["cc", os.path.join(SOURCE, "examples", "embed.c")] + flags +
                       sorted(set(sanitizers)) + ["-o", self.path("embed")], check=True)
        env["LD_LIBRARY_PATH"] = os.path.join(prefix, "lib")
        # Away from the build tree: the personalities come from the library itself.
        env.pop("DJDIR", None)
        sample = os.path.join(SOURCE, "examples", "sample.rtf")
        for personality in ("html", "text", "latex", "md"):
            # Each in a folder of its own: a picture file takes the next free number.
            for who in ("embedded", "program"):
                os.makedirs(self.path(who, personality))
            embedded = subprocess.run([self.path("embed"), sample, personality],
                                      cwd=self.path("embedded", personality), env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual(embedded.returncode, 0, embedded.stderr)
            program = run(["--" + personality, sample], cwd=self.path("program", personality))
            self.assertEqual(embedded.stdout, program.stdout, personality)
            self.assertEqual(sorted(os.listdir(self.path("embedded", personality))),
                             sorted(os.listdir(self.path("program", personality))))

    def test_install_puts_completion_beside_the_program_and_it_lists_personalities(self):
        if shutil.which("bash") is None:
            self.skipTest("no bash to run the completion")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.path("usr")],
                       check=True, stdout=subprocess.DEVNULL)
        completion = self.path("usr", "share", "bash-completion", "completions", "mivra")
        self.assertTrue(os.path.isfile(self.path("usr", "share", "man", "man1", "mivra.1")))
        self.assertTrue(os.path.isfile(self.path("usr", "share", "mivra", "examples", "mytags")))
        script = ('source "$1"; COMP_WORDS=(mivra "$2"); COMP_CWORD=1; _mivra;'
                  ' printf "%s\\n" "${COMPREPLY[@]}"')
        env = dict(os.environ, PATH=self.path("usr", "bin") + os.pathsep + os.environ["PATH"])
        env.pop("DJDIR", None)

        def complete(word):
            out = subprocess.run(["bash", "-c", script, "bash", completion, word], env=env,
                                 cwd=self.dir, stdout=subprocess.PIPE, check=True).stdout
            return sorted(out.decode().split())

        self.assertEqual(complete("--h"), ["--help", "--hidden-text", "--html"])
        self.assertIn("--picture-prefix", complete("--p"))
        self.assertIn("--latex", complete("--"))
        # The installed program finds the personality that completion offered.
        self.write("in.rtf", DOCUMENT)
        result = subprocess.run([self.path("usr", "bin", "mivra"), "--latex", "in.rtf"],
                                cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"])
