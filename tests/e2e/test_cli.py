"""The built program on fixture scores and on failing standard streams."""

import os
import select
import signal
import subprocess
import unittest

import harness


class Fixtures(unittest.TestCase):
    def test_each_fixture_gives_its_expected_output(self):
        scores = sorted(harness.fixtures().glob("*.score"))
        self.assertGreater(len(scores), 0)
        for score in scores:
            with self.subTest(score.name), open(score, "rb") as stdin:
                result = harness.run(stdin)
                self.assertEqual(result.stdout, score.with_suffix(".out").read_bytes())
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)

    def test_piped_score_past_the_first_buffer(self):
        lines = [b'n%d "x" // note' % i for i in range(20000)]
        result = harness.run(b"\n".join(lines) + b"\n")
        text = b"".join(b'n%d \\"x\\" ' % i for i in range(20000)) + b' "'
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(text))
        self.assertEqual(result.returncode, 0)

    def test_piped_lines_have_no_length_limit(self):
        # Only a terminal cuts long lines; a pipe passes them whole, unreported.
        result = harness.run(b"a" * 100000 + b"\n")
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b"a" * 100000 + b' "'))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_arguments_are_ignored(self):
        result = subprocess.run([*harness.command(), "--help", "x"], input=b"a\n",
                                capture_output=True, timeout=60)
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'a "'))
        self.assertEqual(result.returncode, 0)


class Prompt(unittest.TestCase):
    def test_prompt_arrives_before_any_input_through_a_pipe(self):
        with subprocess.Popen(harness.command(), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE) as process:
            ready, _, _ = select.select([process.stdout], [], [], 30)
            self.assertTrue(ready, "no prompt before the input was ended")
            self.assertEqual(os.read(process.stdout.fileno(), 4096), harness.PROMPT)
            process.stdin.write(b"a\n")
            process.stdin.close()
            self.assertEqual(process.stdout.read(), harness.declaration(b'a "'))
            self.assertEqual(process.wait(timeout=30), 0)


class Failures(unittest.TestCase):
    def test_full_disk(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(harness.command(), input=b"a\n", stdout=full,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.stderr, b"score2cs: standard output: No space left on device\n")
        self.assertEqual(result.returncode, 1)

    def test_reader_gone_after_the_prompt(self):
        # With SIGPIPE ignored, the write of the declaration fails with EPIPE.
        with subprocess.Popen(harness.command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE,
                              preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN),
                              ) as process:
            self.assertEqual(process.stdout.read(len(harness.PROMPT)), harness.PROMPT)
            process.stdout.close()
            process.stdin.write(b"a\n")
            process.stdin.close()
            self.assertEqual(process.stderr.read(), b"score2cs: standard output: Broken pipe\n")
            self.assertEqual(process.wait(timeout=60), 1)

    def test_closed_standard_output(self):
        result = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", *harness.command()], input=b"a\n",
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.stderr, b"score2cs: standard output: Bad file descriptor\n")
        self.assertEqual(result.returncode, 1)

    def test_directory_as_standard_input(self):
        descriptor = os.open("/", os.O_RDONLY)
        try:
            result = harness.run(descriptor)
        finally:
            os.close(descriptor)
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'"'))
        self.assertEqual(result.stderr, b"score2cs: standard input: Is a directory\n")
        self.assertEqual(result.returncode, 1)

    def test_closed_standard_input(self):
        result = subprocess.run(["sh", "-c", 'exec "$@" <&-', "sh", *harness.command()],
                                capture_output=True, timeout=60)
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'"'))
        self.assertEqual(result.stderr, b"score2cs: standard input: Bad file descriptor\n")
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
