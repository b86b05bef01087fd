"""The program in a real pseudo-terminal, as a person uses it: paste, CTRL-D, RETURN;
and the terminal's limit on the length of a line."""

import os
import select
import subprocess
import sys
import termios
import time
import unittest

import harness

SCORE = [b"x = 1", b"", b'y = "two" /* note */', b"z = x / 2  // half", b"print(z)"]
TEXT = b'x = 1 " +\n"y = \\"two\\" z = x / 2  print(z) "'


class Terminal(unittest.TestCase):
    ARGUMENTS = []

    def setUp(self):
        self.master, slave = os.openpty()
        # No echo and no LF to CR LF on output, so the screen holds exactly what
        # the program wrote; canonical input stays on, so CTRL-D ends the input.
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.ONLCR
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.process = subprocess.Popen([harness.binary(), *self.ARGUMENTS], stdin=slave,
                                        stdout=slave if not self.ARGUMENTS else subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        if self.process.stdout:
            self.process.stdout.close()
        os.close(self.master)

    def finish(self):
        """Presses the final RETURN; returns the exit status and standard error."""
        os.write(self.master, b"\n")
        return self.process.wait(timeout=30), self.process.stderr.read()

    def read_until(self, ending, seconds=30):
        """What the program writes, up to and including `ending`."""
        screen = b""
        deadline = time.monotonic() + seconds
        while not screen.endswith(ending):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if not ready:
                self.fail(f"waited in vain for {ending!r}; the screen shows {screen!r}")
            try:
                screen += os.read(self.master, 4096)
            except OSError:  # the program has gone and the terminal is closed
                self.fail(f"the program ended; the screen shows {screen!r}")
        return screen

    def test_paste_end_of_file_then_return(self):
        self.assertEqual(self.read_until(harness.PROMPT), harness.PROMPT)
        for line in SCORE:
            os.write(self.master, line + b"\n")
        os.write(self.master, b"\x04")  # CTRL-D at the start of a line: end of file
        self.assertEqual(self.read_until(harness.END_BANNER), harness.declaration(TEXT))
        # The program now waits for the line that the prompt asks for.
        time.sleep(0.5)
        self.assertIsNone(self.process.poll(), "exited before the final RETURN")
        self.assertEqual(self.finish(), (0, b""))

    def test_end_of_file_inside_a_line(self):
        # CTRL-D after text hands over the text; a second CTRL-D ends the input.
        self.read_until(harness.PROMPT)
        os.write(self.master, b"abc")
        time.sleep(0.2)
        os.write(self.master, b"\x04")
        time.sleep(0.2)
        os.write(self.master, b"\x04")
        self.assertEqual(self.read_until(harness.END_BANNER), harness.declaration(b'abc "'))
        self.assertEqual(self.finish(), (0, b""))

    def paste(self, lines):
        self.read_until(harness.PROMPT)
        for line in lines:
            os.write(self.master, line + b"\n")
        os.write(self.master, b"\x04")
        return self.read_until(harness.END_BANNER)

    @unittest.skipUnless(sys.platform.startswith("linux"), "the limit is Linux's")
    def test_line_at_the_terminal_limit_is_reported(self):
        # Linux keeps 4,095 bytes of a line and drops the rest.
        screen = self.paste([b"first", b"x" * 5000, b"y" * 5000, b"last"])
        self.assertEqual(screen, harness.declaration(
            b'first " +\n"' + b"x" * 4095 + b' " +\n"' + b"y" * 4095 + b' " +\n"last "'))
        self.assertEqual(self.finish(), (1, (
            b"score2cs: line 2 reached the terminal's limit of 4095 bytes and may have been "
            b"cut; give the score as a file: score2cs < score.txt\n")))

    def test_long_line_under_the_limit_is_exact(self):
        screen = self.paste([b"z" * 4000, b"w" * 4094])
        self.assertEqual(screen, harness.declaration(b"z" * 4000 + b' " +\n"' + b"w" * 4094 + b' "'))
        self.assertEqual(self.finish(), (0, b""))


class GeneratedFromATerminal(Terminal):
    """--generate reads a terminal as the session does: a line that the terminal may
    have cut ends the run with the same report, and no C# file."""
    ARGUMENTS = ["--generate", "--member", "Tune"]

    # The session's own tests do not apply.
    test_paste_end_of_file_then_return = test_end_of_file_inside_a_line = None
    test_line_at_the_terminal_limit_is_reported = test_long_line_under_the_limit_is_exact = None

    def generated(self, lines):
        for line in lines:
            os.write(self.master, line + b"\n")
        os.write(self.master, b"\x04")
        return self.process.wait(timeout=30), self.process.stdout.read(), self.process.stderr.read()

    @unittest.skipUnless(sys.platform.startswith("linux"), "the limit is Linux's")
    def test_cut_line_fails_the_run(self):
        status, output, errors = self.generated([b"first", b"x" * 5000, b"last"])
        self.assertEqual((status, output, errors), (1, b"", (
            b"score2cs: line 2 reached the terminal's limit of 4095 bytes and may have been "
            b"cut; give the score as a file: score2cs < score.txt\n")))

    def test_lines_under_the_limit_make_the_file(self):
        status, output, errors = self.generated([b"z" * 4000, b"w"])
        self.assertEqual((status, errors), (0, b""))
        self.assertIn(b'"' + b"z" * 4000 + b' w ";', output)


if __name__ == "__main__":
    unittest.main()
