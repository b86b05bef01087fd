"""Large scores. Through a pipe, which is held whole until its end: a score of over
256 MiB comes out whole, and without the memory for it, a clear error. From a file,
which is streamed: a score of over 1 GiB comes out whole in a few MiB of memory."""

import os
import resource
import subprocess
import tempfile
import unittest

import harness

SEPARATOR = b' " +\n"'
BLOCK_LINES = 32768  # lines per block, each of which converts as written beside it
MEBIBYTE = 1 << 20


def block():
    """A block of score, and its converted text: its literals' bodies joined by separators."""
    score, bodies = [], []
    for i in range(BLOCK_LINES):
        score.append(b'bar %05d "q" /* c */ x/2\r\n\n' % i)
        bodies.append(b'bar %05d \\"q\\"  x/2' % i)
        if i % 8 == 0:
            score.append(b"// a comment line, and a blank one\n\n")
    return b"".join(score), SEPARATOR.join(bodies)


def piped(path):
    """A pipe that `cat` fills with the file at `path`, for a program's standard input."""
    return subprocess.Popen(["cat", path], stdout=subprocess.PIPE)


class ScoreFile(unittest.TestCase):
    """A score file of more than SIZE bytes, and what to check its output with."""
    SIZE = 256 * MEBIBYTE

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.directory.name, "huge.score")
        score, cls.text = block()
        cls.blocks = -(-cls.SIZE // len(score)) + 1
        with open(cls.path, "wb") as file:
            for _ in range(cls.blocks):
                file.write(score)
        assert os.path.getsize(cls.path) > cls.SIZE

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def expected_pieces(self):
        yield harness.PROMPT + harness.START_BANNER + b'string score = "'
        for i in range(self.blocks):
            if i:
                yield SEPARATOR
            yield self.text
        yield b' ";' + harness.END_BANNER

    def check_output(self, stdin, command=()):
        """Runs the program on `stdin` (behind `command`) and checks its output piece
        by piece."""
        with tempfile.TemporaryFile() as stderr:
            process = subprocess.Popen([*command, harness.binary()], stdin=stdin,
                                       stdout=subprocess.PIPE, stderr=stderr)
            offset = 0
            for piece in self.expected_pieces():
                got = process.stdout.read(len(piece))
                if got != piece:
                    process.kill()
                    process.wait()
                    self.fail(f"output differs within {len(piece)} bytes from byte {offset}")
                offset += len(piece)
            self.assertEqual(process.stdout.read(1), b"", "output goes on past the end banner")
            process.stdout.close()
            self.assertEqual(process.wait(timeout=300), 0)
            stderr.seek(0)
            self.assertEqual(stderr.read(), b"")


class HugeScore(ScoreFile):

    def test_converted_whole_and_in_order_through_a_pipe(self):
        feeder = piped(self.path)
        try:
            self.check_output(feeder.stdout)
        finally:
            feeder.stdout.close()
            feeder.wait()

    @unittest.skipIf(os.environ.get("SCORE2CS_SANITIZED") == "ON",
                     "sanitizers reserve more address space than the limit allows")
    def test_out_of_memory_is_an_error(self):
        limit = 96 * MEBIBYTE  # far less than the converted text needs

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        feeder = piped(self.path)
        try:
            result = subprocess.run([harness.binary()], stdin=feeder.stdout, capture_output=True,
                                    preexec_fn=limit_memory, timeout=300)
        finally:
            feeder.stdout.close()
            feeder.kill()
            feeder.wait()
        self.assertEqual(result.returncode, 1, "expected exit 1, not a signal")
        self.assertEqual(result.stdout, harness.PROMPT, "no declaration may follow the prompt")
        self.assertEqual(result.stderr,
                         b"score2cs: out of memory: the converted score does not fit\n")


class HugeScoreFile(ScoreFile):
    SIZE = 1 << 30

    @unittest.skipIf(os.environ.get("SCORE2CS_SANITIZED") == "ON",
                     "sanitizers hold memory of their own")
    def test_streamed_whole_in_constant_memory(self):
        # GNU time reads the peak from the kernel, as `/usr/bin/time -v` shows it.
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("GNU time is not installed (Debian: time)")
        self.assertGreater(os.path.getsize(self.path), 1 << 30)
        peak = os.path.join(self.directory.name, "peak")
        with open(self.path, "rb") as stdin:
            self.check_output(stdin, ["/usr/bin/time", "-f", "%M", "-o", peak])
        with open(peak) as file:
            most = int(file.read().split()[-1])
        self.assertLess(most, 16 * 1024, f"held {most} KiB")


if __name__ == "__main__":
    unittest.main()
