"""score2cs.exe, the Windows build, under Wine: the fixtures with CR LF line ends through
files, and whole sessions on a Wine console."""

import os
import pathlib
import select
import signal
import subprocess
import tempfile
import time
import unittest

import harness
import wine


def setUpModule():
    global PREFIX
    PREFIX = wine.Prefix(EXE)


def tearDownModule():
    PREFIX.close()


class FilesAndPipes(unittest.TestCase):
    def run_exe(self, score):
        return PREFIX.run_exe(EXE, score)

    def test_fixtures_with_crlf_line_ends(self):
        scores = sorted(harness.fixtures().glob("*.score"))
        self.assertGreater(len(scores), 0)
        for score in scores:
            with self.subTest(score.name):
                output, errors, status = self.run_exe(wine.windows_lines(score.read_bytes()))
                self.assertEqual(output, wine.windows_lines(score.with_suffix(".out").read_bytes()))
                self.assertEqual(errors, b"")
                self.assertEqual(status, 0)

    def test_ctrl_z_byte_ends_text_mode_input(self):
        output, errors, status = self.run_exe(b"a\r\nb\x1a c\r\nd\r\n")
        expected = harness.PROMPT + harness.declaration(b'a " +\n"b "')
        self.assertEqual(output, wine.windows_lines(expected))
        self.assertEqual(errors, b"")
        self.assertEqual(status, 0)


class CommandLine(unittest.TestCase):
    """The command line as on Linux, with names that the ANSI code page cannot hold."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.folder = pathlib.Path(self.directory.name)
        self.score = self.folder / "tune \u266f \u65e5\u672c.score"
        self.score.write_bytes((harness.fixtures() / "worked_example.score").read_bytes())
        self.expected = (harness.fixtures() / "worked_example.out").read_bytes()

    def tearDown(self):
        self.directory.cleanup()

    def run_exe(self, *arguments):
        # A UTF-8 locale, in which Wine hands Linux's names to Windows whole.
        return PREFIX.run_exe(EXE, b"", arguments, cwd=self.folder, locale="C.UTF-8")

    def test_file_operand_and_declaration(self):
        self.assertEqual(self.run_exe(self.score.name),
                         (wine.windows_lines(self.expected), b"", 0))
        declaration = harness.between_banners(self.expected) + b"\n"
        self.assertEqual(self.run_exe("--declaration", self.score.name),
                         (wine.windows_lines(declaration), b"", 0))

    def test_generated_file_is_the_same_as_on_linux(self):
        on_linux = subprocess.run([*harness.command(), "--generate", self.score.name],
                                  cwd=self.folder, capture_output=True, timeout=60)
        self.assertEqual(on_linux.returncode, 0)
        output, errors, status = self.run_exe("--generate", self.score.name, "-o", "Tune.g.cs")
        self.assertEqual((output, errors, status), (b"", b"", 0))
        self.assertEqual((self.folder / "Tune.g.cs").read_bytes(), on_linux.stdout)
        self.assertIn(b"const string Tune", on_linux.stdout)

    def test_ctrl_c_removes_the_temporary_file(self):
        # Wine makes SIGINT the console's Ctrl+C, which the run's handler
        # sees; the score comes through a FIFO, so the signal comes while the
        # file is half written. (Wine shows no exit status of Ctrl+C, and
        # SIGTERM ends the process as TerminateProcess would, which no
        # program sees.)
        os.mkfifo(self.folder / "big.score")
        (self.folder / "Big.g.cs").write_bytes(b"old text\n")
        process = subprocess.Popen([wine.WINE, EXE, "--generate", "--score", "big.score",
                                    "-o", "Big.g.cs"], cwd=self.folder, env=PREFIX.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        writer = open(self.folder / "big.score", "wb")
        try:
            writer.write(b'voice "lead" c4 d4 // bar\n' * 100000)
            writer.flush()
            deadline = time.monotonic() + 120
            while not any(path.suffix == ".tmp" for path in self.folder.iterdir()):
                self.assertLess(time.monotonic(), deadline, "no temporary file")
                time.sleep(0.01)
            process.send_signal(signal.SIGINT)
            process.wait(timeout=120)
        finally:
            try:
                writer.close()
            except BrokenPipeError:
                pass
        self.assertEqual((self.folder / "Big.g.cs").read_bytes(), b"old text\n")
        self.assertFalse([path for path in self.folder.iterdir() if path.suffix == ".tmp"])

    def test_many_files_from_a_response_file_as_on_linux(self):
        # As the build task gives them: UTF-8, CR LF as Notepad saves it, and a
        # byte order mark.
        arguments = ["--generate", "--score", self.score.name, "-o", "Tune.g.cs",
                     "--score", self.score.name, "--member", "Again", "-o", "Again.g.cs"]
        (self.folder / "arguments.txt").write_bytes(
            b"\xef\xbb\xbf" + "\r\n".join(arguments).encode() + b"\r\n")
        self.assertEqual(self.run_exe("@arguments.txt"), (b"", b"", 0))
        for name, member in (("Tune.g.cs", []), ("Again.g.cs", ["--member", "Again"])):
            on_linux = subprocess.run([*harness.command(), "--generate", self.score.name, *member],
                                      cwd=self.folder, capture_output=True, timeout=60)
            self.assertEqual((self.folder / name).read_bytes(), on_linux.stdout)

    def test_a_folder_is_named_as_one(self):
        (self.folder / "sub").mkdir()
        self.assertEqual(self.run_exe("sub"), (b"", b"score2cs: sub: Is a directory\r\n", 1))
        self.assertEqual(self.run_exe("--generate", self.score.name, "-o", "sub"),
                         (b"", b"score2cs: sub: Is a directory\r\n", 1))

    def test_generated_from_standard_input_byte_for_byte(self):
        # A lone CR and a CTRL-Z byte, which text mode would change, stay.
        score = b"a\rb\x1a c\r\n"
        on_linux = subprocess.run([*harness.command(), "--generate", "--member", "Tune"],
                                  input=score, capture_output=True, timeout=60)
        self.assertIn(b'"a b\\u001A c ";', on_linux.stdout)
        output, errors, status = PREFIX.run_exe(EXE, score, ["--generate", "--member", "Tune"])
        self.assertEqual((output, errors, status), (wine.windows_lines(on_linux.stdout), b"", 0))

    def test_errors_and_version(self):
        self.assertEqual(self.run_exe("--version"),
                         (b"score2cs %s\r\n" % harness.version().encode(), b"", 0))
        output, errors, status = self.run_exe("missing \u266f.score")
        self.assertEqual((output, errors, status),
                         (b"", "score2cs: missing \u266f.score: No such file or directory\r\n"
                          .encode(), 1))
        output, errors, status = self.run_exe("--bogus")
        self.assertEqual((output, status), (b"", 2))
        self.assertTrue(errors.startswith(b"score2cs: unknown option '--bogus'"))


class Console(unittest.TestCase):
    """score2cs.exe on a real Wine console, driven by console_session.exe: it
    types keys into the console's input buffer and reads back the screen."""

    def session(self, keys=None, stdin=None, stdout=False, environment=None, hold_clipboard=False):
        """Runs one session; returns its report, the screen, and what went to
        standard output when that is a file, and to standard error. The report's
        "clipboard-text" is what the clipboard held afterwards, emptied before."""
        paths = {name: PREFIX.path("console-" + name)
                 for name in ("report", "keys", "in", "out", "err", "clipboard")}
        arguments = [wine.windows_path(paths["report"]), wine.windows_path(EXE),
                     "--stderr", wine.windows_path(paths["err"]),
                     "--clipboard", wine.windows_path(paths["clipboard"])]
        if keys is not None:
            with open(paths["keys"], "wb") as file:
                file.write(keys.encode("utf-16-le", "surrogatepass"))
            arguments += ["--keys", wine.windows_path(paths["keys"])]
        if stdin is not None:
            with open(paths["in"], "wb") as file:
                file.write(stdin)
            arguments += ["--stdin", wine.windows_path(paths["in"])]
        if stdout:
            arguments += ["--stdout", wine.windows_path(paths["out"])]
        if hold_clipboard:
            arguments += ["--hold-clipboard", "yes"]
        # Wine gives a program started on a terminal a console on that terminal.
        master, slave = os.openpty()
        process = subprocess.Popen([wine.WINE, CONSOLE_SESSION] + arguments, stdin=slave, stdout=slave,
                                   stderr=slave, env=dict(PREFIX.environment, **(environment or {})),
                                   start_new_session=True)
        os.close(slave)
        terminal = b""
        deadline = time.monotonic() + 300
        while process.poll() is None and time.monotonic() < deadline:
            if select.select([master], [], [], 0.2)[0]:
                try:
                    terminal += os.read(master, 65536)
                except OSError:
                    break
        if process.poll() is None:
            process.kill()
        process.wait()
        os.close(master)
        self.assertEqual(process.returncode, 0, f"console_session failed: {terminal[-2000:]!r}")
        with open(paths["report"], "rb") as file:
            head, _, screen = file.read().decode("utf-8").partition("screen:\n")
        report = dict(line.split(": ", 1) for line in head.splitlines())
        with open(paths["clipboard"], "rb") as file:
            report["clipboard-text"] = file.read().decode("utf-8")
        output = None
        if stdout:
            with open(paths["out"], "rb") as file:
                output = file.read()
        with open(paths["err"], "rb") as file:
            errors = file.read()
        return report, screen, output, errors

    def test_typed_score_comes_back_as_its_own_characters(self):
        report, screen, _, errors = self.session(keys='key F\u266f b\u266d \u65e5\u672c \u00fc "q"\n'
                                                      "\x1a\n")
        self.assertIn(harness.PROMPT.decode().rstrip("\n"), screen.replace("\n", ""))
        declaration = harness.declaration('key F\u266f b\u266d \u65e5\u672c \u00fc \\"q\\" "'
                                          .encode())
        self.assertIn(declaration.decode(), screen)
        self.assertEqual(report["waited-for-return"], "yes", "exited before the last RETURN")
        self.assertEqual(report["exit"], "0")
        self.assertEqual(errors, b"")

    def test_declaration_goes_on_the_clipboard(self):
        score = 'key F\u266f \u65e5\u672c "q"\nclef \U0001d11e\n'
        report, screen, _, errors = self.session(keys=score + "\x1a\n")
        declaration = ('string score = "key F\u266f \u65e5\u672c \\"q\\" " +\r\n'
                       '"clef \U0001d11e ";')
        self.assertEqual(report["clipboard"], "text")
        self.assertEqual(report["clipboard-text"], declaration)
        self.assertIn(harness.END_BANNER.decode() +
                      "The declaration is on the clipboard: paste it into your C# source.\n",
                      screen)
        self.assertEqual(report["waited-for-return"], "yes")
        self.assertEqual((report["exit"], errors), ("0", b""))

    def test_clipboard_stays_empty_for_a_file_and_when_turned_off(self):
        for name, options in (("output to a file", {"stdout": True}),
                              ("SCORE2CS_CLIPBOARD=0",
                               {"environment": {"SCORE2CS_CLIPBOARD": "0"}})):
            with self.subTest(name):
                report, screen, _, errors = self.session(keys="a b\n\x1a\n", **options)
                self.assertEqual(report["clipboard"], "empty")
                self.assertNotIn("clipboard", screen)
                self.assertEqual((report["exit"], errors), ("0", b""))

    def test_busy_clipboard_is_reported_and_the_run_goes_on(self):
        report, screen, _, errors = self.session(keys="a b\n\x1a\n", hold_clipboard=True)
        self.assertIn("The clipboard is busy (another program holds it), so the declaration is "
                      "not on it: copy it from the screen.", screen.replace("\n", ""))
        self.assertEqual(report["waited-for-return"], "yes")
        self.assertEqual((report["exit"], errors), ("0", b""))

    def test_typed_score_to_a_file_is_utf8(self):
        # A pair split between two console reads of 4,096 units, a pair
        # whole, lone surrogates, and a CTRL-Z inside a line, which ends the
        # score there and drops the rest of its line.
        long_line = "a" * 4095 + "\U0001d11e" + "b"
        keys = (long_line + "\n" + "clef \U0001d11e\n" + "lone \ud800x \udc00\n" + "ab\x1acd\n")
        report, _, output, errors = self.session(keys=keys, stdout=True)
        text = " \" +\n\"".join([long_line, "clef \U0001d11e", "lone \ufffdx \ufffd", "ab"]) + ' "'
        expected = wine.windows_lines(harness.PROMPT + harness.declaration(text.encode()))
        self.assertEqual(output, expected)
        self.assertEqual(report["waited-for-return"], "yes")
        self.assertEqual(report["exit"], "0")
        self.assertEqual(errors, b"")

    def test_utf8_file_shows_its_own_characters(self):
        score = 'key F\u266f b\u266d \u65e5\u672c \u00fc "q"\n'.encode()
        report, screen, _, errors = self.session(stdin=score)
        declaration = harness.declaration('key F\u266f b\u266d \u65e5\u672c \u00fc \\"q\\" "'
                                          .encode())
        self.assertIn(declaration.decode(), screen)
        self.assertEqual(report["exit"], "0")
        self.assertEqual(errors, b"")

    def test_file_in_a_code_page_shows_by_the_console_code_page(self):
        # Not UTF-8: the bytes go to the console as they are, and it shows
        # them by a code page: its own on Windows, the ANSI one under Wine.
        report, screen, _, errors = self.session(stdin=b'caf\xe9 "x"\n')
        declaration = harness.declaration(b'caf\xe9 \\"x\\" "')
        shown = {declaration.decode("cp" + report[name])
                 for name in ("console-code-page", "ansi-code-page")}
        self.assertTrue(any(text in screen for text in shown), f"{shown} not in {screen!r}")
        self.assertEqual(report["exit"], "0")
        self.assertEqual(errors, b"")


EXE = os.environ.get("SCORE2CS_EXE")
CONSOLE_SESSION = os.environ.get("SCORE2CS_CONSOLE_SESSION")

if __name__ == "__main__":
    if not EXE or not os.path.exists(EXE):
        harness.skip("score2cs.exe was not built: install mingw-w64 (g++-mingw-w64-x86-64)")
    if wine.MISSING:
        harness.skip(wine.MISSING)
    unittest.main()
