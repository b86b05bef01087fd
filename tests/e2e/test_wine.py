"""score2cs.exe, the Windows build, under Wine: the fixtures with CR LF line ends."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def find_wineserver(wine):
    for candidate in (os.path.join(os.path.dirname(wine), "wineserver"),
                      shutil.which("wineserver")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def windows_lines(data):
    """The same text with CR LF line ends."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.environment = dict(os.environ, WINEPREFIX=os.path.join(cls.directory.name, "prefix"),
                               WINEDEBUG="-all")
        # One server for the whole run. The first program started fills the
        # prefix and talks about it on standard error, so a first run of the
        # program does that before any test looks at standard error.
        os.mkdir(cls.environment["WINEPREFIX"])
        subprocess.run([WINESERVER, "-p"], env=cls.environment, check=True)
        subprocess.run([WINE, EXE], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=cls.environment, timeout=300)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], env=cls.environment)
        cls.directory.cleanup()

    def run_exe(self, score):
        """Output, standard error and status of score2cs.exe; files, not pipes, on
        its standard streams, since Wine's helper processes can hold a pipe open."""
        paths = {name: os.path.join(self.directory.name, name) for name in ("in", "out", "err")}
        with open(paths["in"], "wb") as stdin:
            stdin.write(score)
        with open(paths["in"], "rb") as stdin, open(paths["out"], "wb") as stdout, \
                open(paths["err"], "wb") as stderr:
            status = subprocess.run([WINE, EXE], stdin=stdin, stdout=stdout, stderr=stderr,
                                    env=self.environment, timeout=300).returncode
        with open(paths["out"], "rb") as stdout, open(paths["err"], "rb") as stderr:
            return stdout.read(), stderr.read(), status

    def test_fixtures_with_crlf_line_ends(self):
        scores = sorted(harness.fixtures().glob("*.score"))
        self.assertGreater(len(scores), 0)
        for score in scores:
            with self.subTest(score.name):
                output, errors, status = self.run_exe(windows_lines(score.read_bytes()))
                self.assertEqual(output, windows_lines(score.with_suffix(".out").read_bytes()))
                self.assertEqual(errors, b"")
                self.assertEqual(status, 0)

    def test_ctrl_z_byte_ends_text_mode_input(self):
        output, errors, status = self.run_exe(b"a\r\nb\x1a c\r\nd\r\n")
        expected = harness.PROMPT + harness.declaration(b'a " +\n"b "')
        self.assertEqual(output, windows_lines(expected))
        self.assertEqual(errors, b"")
        self.assertEqual(status, 0)


EXE = os.environ.get("SCORE2CS_EXE")
WINE = find_wine()
WINESERVER = WINE and find_wineserver(WINE)

if __name__ == "__main__":
    if not EXE or not os.path.exists(EXE):
        harness.skip("score2cs.exe was not built: install mingw-w64 (g++-mingw-w64-x86-64)")
    if not WINE or not WINESERVER:
        harness.skip("Wine is not installed (wine64)")
    unittest.main()
