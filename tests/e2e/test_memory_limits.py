"""The program under a limit of address space (RLIMIT_AS), 1 MiB after 1 MiB: each
run ends with its whole output or with a clear error, exit status 1 and "out of
memory" on standard error, never a signal; and a run that fits one limit fits every
larger one."""

import hashlib
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import unittest

import harness

MEBIBYTE = 1 << 20
# The generator streams a score file into its C# file, but holds the file for
# standard output whole until it is made, and takes longer a run: a few MiB.
# The session's modes stream a file in a few MiB whatever its size; twice
# that, so that many blocks go through.
GENERATED_SIZE = 8 * MEBIBYTE
STREAMED_COPIES = 2
# How far past the first limit that fits the scan goes: past every buffer
# that a run makes, the held text's largest chunks included.
BEYOND_FIRST_FIT = 24
# A run that needs more than this for these scores is itself a fault.
MOST = 512
OUT_OF_MEMORY = re.compile(rb"^score2cs: out of memory: [^\n]+\n$")


def score_text(size):
    """Mixed text of about `size` bytes that the generator takes: notes, quotes,
    comments of both kinds (some across lines), CR LF, tabs and characters beyond
    ASCII and beyond the BMP."""
    rng = random.Random(2024)
    pieces = [b"note", b"c4 d4", b'"quoted"', b"// a line comment\n", b"/* a block */",
              b"/* across\nlines */", b"\n", b"\r\n", b"x/2", b"'", b"\t",
              "\u00e9t\u00e9".encode(), "\U0001d11e".encode()]
    out = []
    total = 0
    while total < size:
        piece = rng.choice(pieces)
        out.append(piece + b" ")
        total += len(piece) + 1
    return b"".join(out)


def run_limited(arguments, stdin_path, limit):
    """The program run under `limit` bytes of address space, with no core file."""
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    with open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb") as stdin:
        return subprocess.run([harness.binary(), *arguments], stdin=stdin, capture_output=True,
                              preexec_fn=limit_memory, timeout=120)


def skip_reason():
    if not sys.platform.startswith("linux"):
        return "RLIMIT_AS limits the address space as tested here on Linux only"
    if os.environ.get("SCORE2CS_SANITIZED") == "ON":
        return "sanitizers reserve more address space than the limits allow"
    if os.environ.get("SCORE2CS_EMULATOR"):
        return "the limit would apply to the emulator"
    return None


@unittest.skipIf(skip_reason() is not None, skip_reason())
class MemoryLimits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.score = os.path.join(cls.directory.name, "mixed.score")
        cls.large_score = os.path.join(cls.directory.name, "large.score")
        text = score_text(GENERATED_SIZE)
        with open(cls.score, "wb") as file:
            file.write(text)
        with open(cls.large_score, "wb") as file:
            for _ in range(STREAMED_COPIES):
                file.write(text)
        # Below this limit the program's libraries do not load at all, which
        # is no run of the program's own.
        cls.floor = next((mib for mib in range(1, 65)
                          if run_limited(["--version"], None, mib * MEBIBYTE).returncode == 0),
                         None)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def scan(self, arguments, stdin_path, output_when_short, out_of_memory=OUT_OF_MEMORY):
        """Runs the program with `arguments` under each limit from the floor up, and
        checks every run. `output_when_short` says what a run that fails may have
        written (None: anything, as a streamed text goes out as it is made)."""
        if self.floor is None:
            self.skipTest("the program does not start under any limit up to 64 MiB "
                          "(built with a sanitizer?)")
        whole = run_limited(arguments, stdin_path, resource.RLIM_INFINITY)
        self.assertEqual((whole.stderr, whole.returncode), (b"", 0))
        expected = hashlib.sha256(whole.stdout).digest()
        first_fit = None
        mib = self.floor
        while first_fit is None or mib <= first_fit + BEYOND_FIRST_FIT:
            self.assertLessEqual(mib, MOST, "no limit up to MOST MiB fits")
            result = run_limited(arguments, stdin_path, mib * MEBIBYTE)
            with self.subTest(limit_mib=mib, first_fit_mib=first_fit):
                self.assertIn(result.returncode, (0, 1),
                              f"ended by signal {-result.returncode}: {result.stderr[-300:]!r}"
                              if result.returncode < 0 else result.stderr[-300:])
                if result.returncode == 1:
                    self.assertIsNone(first_fit, f"fails, though {first_fit} MiB fit: "
                                                 f"{result.stderr[-300:]!r}")
                    self.assertRegex(result.stderr, out_of_memory)
                    if output_when_short is not None:
                        self.assertEqual(result.stdout, output_when_short)
                if result.returncode == 0:
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(hashlib.sha256(result.stdout).digest(), expected,
                                     "a run that fits gives the output of one without a limit")
                    if first_fit is None:
                        first_fit = mib
            mib += 1

    def test_session_from_a_file_on_standard_input(self):
        self.scan([], self.large_score, None)

    def test_declaration_of_a_named_file(self):
        self.scan(["--declaration", self.large_score], None, None)

    def test_generated_csharp_file(self):
        # A C# file is written whole or not at all.
        self.scan(["--generate", self.score], None, b"")

    def test_generated_csharp_file_for_msbuild(self):
        # In MSBuild's error form, at the score, so that the build shows it.
        target = os.path.join(self.directory.name, "Build.g.cs")
        self.scan(["--generate", "--msbuild", "P.csproj", "--score", self.score, "-o", target],
                  None, b"", re.compile(re.escape(self.score).encode() +
                                        rb": error S2C008: Out of memory: [^\n]+ does not fit\.\n$"))

    def test_generated_csharp_file_streamed_into_its_file(self):
        # Every run that fits writes the same file, or finds it the same.
        target = os.path.join(self.directory.name, "Mixed.g.cs")
        self.scan(["--generate", self.score, "-o", target], None, b"")
        with open(target, "rb") as file:
            self.assertEqual(file.read(), run_limited(["--generate", self.score], None,
                                                      resource.RLIM_INFINITY).stdout)


if __name__ == "__main__":
    unittest.main()
