"""A score of over 256 MiB comes out whole; without the memory for it, a clear error."""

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


class HugeScore(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.directory.name, "huge.score")
        score, cls.text = block()
        cls.blocks = -(-256 * MEBIBYTE // len(score)) + 1
        with open(cls.path, "wb") as file:
            for _ in range(cls.blocks):
                file.write(score)
        assert os.path.getsize(cls.path) > 256 * MEBIBYTE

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

    def test_converted_whole_and_in_order(self):
        with open(self.path, "rb") as stdin, tempfile.TemporaryFile() as stderr:
            process = subprocess.Popen([harness.binary()], stdin=stdin, stdout=subprocess.PIPE,
                                       stderr=stderr)
            offset = 0
            for piece in self.expected_pieces():
                got = process.stdout.read(len(piece))
                if got != piece:
                    process.kill()
                    process.wait()
                    self.fail(f"output differs within {len(piece)} bytes from byte {offset}")
                offset += len(piece)
            self.assertEqual(process.stdout.read(1), b"", "output goes on past the end banner")
            self.assertEqual(process.wait(timeout=300), 0)
            stderr.seek(0)
            self.assertEqual(stderr.read(), b"")

    @unittest.skipIf(os.environ.get("SCORE2CS_SANITIZED") == "ON",
                     "sanitizers reserve more address space than the limit allows")
    def test_out_of_memory_is_an_error(self):
        limit = 96 * MEBIBYTE  # far less than the converted text needs

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        with open(self.path, "rb") as stdin:
            result = subprocess.run([harness.binary()], stdin=stdin, capture_output=True,
                                    preexec_fn=limit_memory, timeout=300)
        self.assertEqual(result.returncode, 1, "expected exit 1, not a signal")
        self.assertEqual(result.stdout, harness.PROMPT, "no declaration may follow the prompt")
        self.assertEqual(result.stderr,
                         b"score2cs: out of memory: the converted score does not fit\n")


if __name__ == "__main__":
    unittest.main()
