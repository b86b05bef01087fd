"""The built program on fixture scores, its command line, and failing streams and files."""

import itertools
import os
import pathlib
import re
import select
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import harness


class Fixtures(unittest.TestCase):
    def test_each_fixture_gives_its_expected_output(self):
        # A file is streamed, a pipe held whole until its end: the same bytes.
        scores = sorted(harness.fixtures().glob("*.score"))
        self.assertGreater(len(scores), 0)
        for score in scores:
            for way in ("file", "pipe"):
                with self.subTest(score.name, way=way), open(score, "rb") as stdin:
                    result = harness.run(stdin if way == "file" else stdin.read())
                    self.assertEqual(result.stdout, score.with_suffix(".out").read_bytes())
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.returncode, 0)

    def test_each_kernel_gives_each_fixture_exactly(self):
        # SCORE2CS_KERNEL pins one kernel; every one that this processor runs
        # gives the same bytes, held and streamed.
        kernels = harness.runnable_kernels()
        self.assertEqual(kernels[0], "scalar")
        for kernel in kernels:
            environment = dict(os.environ, SCORE2CS_KERNEL=kernel)
            for score in sorted(harness.fixtures().glob("*.score")):
                for way in ("file", "pipe"):
                    with self.subTest(score.name, kernel=kernel, way=way), \
                            open(score, "rb") as stdin:
                        result = harness.run(stdin if way == "file" else stdin.read(),
                                             env=environment)
                        self.assertEqual((result.stdout, result.stderr, result.returncode),
                                         (score.with_suffix(".out").read_bytes(), b"", 0))

    def test_a_kernel_the_processor_lacks_is_refused(self):
        result = subprocess.run(harness.command(), input=b"x\n", capture_output=True, timeout=60,
                                env=dict(os.environ, SCORE2CS_KERNEL="avx9"))
        self.assertEqual((result.stdout, result.returncode), (b"", 2))
        self.assertRegex(result.stderr.decode(),
                         r"^score2cs: SCORE2CS_KERNEL: 'avx9' is no kernel that this processor "
                         r"runs; it runs scalar(, \w+)*\n$")

    def test_output_appended_to_the_score_file_itself(self):
        # The prompt goes into the file first and is read back as the score's
        # last line; the program must not read what it writes, or it would
        # never end.
        original = (harness.fixtures() / "worked_example.score").read_bytes()
        expected = original + harness.run(original + harness.PROMPT).stdout
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "tune.score")
            for script in ('"$@" < "$SCORE" >> "$SCORE"', '"$@" "$SCORE" >> "$SCORE"'):
                with self.subTest(script):
                    with open(path, "wb") as file:
                        file.write(original)
                    result = subprocess.run(["sh", "-c", "exec " + script, "sh", *harness.command()],
                                            stdin=subprocess.DEVNULL, capture_output=True,
                                            env=dict(os.environ, SCORE=path), timeout=60)
                    self.assertEqual((result.stderr, result.returncode), (b"", 0))
                    with open(path, "rb") as file:
                        self.assertEqual(file.read(), expected)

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

    def test_standard_input_redirected_from_a_file_already_partly_read(self):
        # What is left after the offset is the score, as a pipe of it gives;
        # and the file streamed from there to its end (more than a block).
        score = b"".join(b'voice "v%d" c4 // bar\n' % i for i in range(20000))
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "tune.score")
            with open(path, "wb") as file:
                file.write(score)
            for offset, arguments in itertools.product((0, 1000, len(score) - 5, len(score)),
                                                       ([], ["--declaration"])):
                with self.subTest(offset=offset, arguments=arguments):
                    expected = run_with(arguments, score[offset:])
                    descriptor = os.open(path, os.O_RDONLY)
                    try:
                        os.lseek(descriptor, offset, os.SEEK_SET)
                        result = subprocess.run([*harness.command(), *arguments],
                                                stdin=descriptor, capture_output=True,
                                                timeout=120)
                    finally:
                        os.close(descriptor)
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (expected.stdout, expected.stderr, expected.returncode))


def run_with(arguments, stdin=b"", **options):
    return subprocess.run([*harness.command(), *arguments], input=stdin, capture_output=True,
                          timeout=120, **options)


def declaration_alone(session_output):
    """What --declaration prints for the score of a session's output."""
    return harness.between_banners(session_output) + b"\n"


class CommandLine(unittest.TestCase):
    def test_file_operand_gives_what_redirection_gives(self):
        for score in sorted(harness.fixtures().glob("*.score")):
            expected = score.with_suffix(".out").read_bytes()
            for arguments in ([str(score)], ["--", str(score)]):
                with self.subTest(score.name, arguments=arguments):
                    result = run_with(arguments)
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (expected, b"", 0))

    def test_declaration_alone_on_every_fixture(self):
        for score in sorted(harness.fixtures().glob("*.score")):
            expected = declaration_alone(score.with_suffix(".out").read_bytes())
            for arguments, stdin in (([str(score), "--declaration"], b""),
                                     (["--declaration", "-"], score.read_bytes()),
                                     (["--declaration"], score.read_bytes())):
                with self.subTest(score.name, arguments=arguments):
                    result = run_with(arguments, stdin)
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (expected, b"", 0))

    def test_dash_is_standard_input(self):
        result = run_with(["-"], b"a\n")
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'a "'))

    def test_help_and_version_read_no_input(self):
        for arguments in (["--help"], ["-h"], ["--version"], ["--declaration", "--help", "-x"],
                          ["--version", "--bogus"]):
            with self.subTest(arguments=arguments):
                # Standard input stays open: a program that read it would hang.
                with subprocess.Popen([*harness.command(), *arguments], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
                    output, errors = process.stdout.read(), process.stderr.read()
                    status = process.wait(timeout=60)
                self.assertEqual((errors, status), (b"", 0))
                if "--version" in arguments[:1]:
                    self.assertEqual(output, b"score2cs %s\n" % harness.version().encode())
                else:
                    self.assertTrue(output.startswith(b"Usage: score2cs [OPTION]... [FILE]\n"))

    def test_usage_errors(self):
        cases = [
            (["--bogus"], "unknown option '--bogus'"),
            (["-x"], "unknown option '-x'"),
            (["--class"], "option '--class' needs a value"),
            (["--generate", "-o"], "option '-o' needs a value"),
            (["--help=yes"], "option '--help' takes no value"),
            (["-hv"], "option '-h' takes no value"),
            (["a.score", "b.score"], "one score file at most: 'b.score' is a second"),
            (["--declaration", "--generate"], "--declaration and --generate do not go together"),
            (["--member", "Tune"], "--member goes with --generate"),
            (["--output=x.cs", "--declaration"], "--output goes with --generate"),
            (["--generate", "--member", "2nd"], "--member: '2nd' is not a C# identifier: "
             "U+0032, a decimal digit, cannot start one"),
            (["--generate", "--member=class"], "--member: 'class' is not a C# identifier: "
             "it is a C# keyword (write @class)"),
            (["--generate", "--class", "a-b"], "--class: 'a-b' is not a C# identifier: "
             "U+002D, a dash, cannot stand in one"),
            (["--generate", "--member", "a\u00a0b"], "--member: 'a\u00a0b' is not a C# "
             "identifier: U+00A0, a space separator, cannot stand in one"),
            (["--generate", "--member", "a\U00010428"], "--member: 'a\U00010428' is not a C# "
             "identifier: U+10428, a lower case letter beyond the BMP, which C# takes in none"),
            (["--generate", "--namespace", "My..App"],
             "--namespace: 'My..App' is not a C# namespace name: a dot at an end or beside "
             "another"),
            (["--generate", "--namespace", "My.1"],
             "--namespace: 'My.1' is not a C# namespace name: U+0031, a decimal digit, "
             "cannot start one"),
            # Standard input's member is Score.
            (["--generate", "--class", "Score"],
             "the member 'Score' cannot have its class's name; give another with --member "
             "or --class"),
            (["--generate", "--access", "private"],
             "--access: 'private' is neither internal nor public"),
            (["--generate", "--member", "Scores"],
             "the member 'Scores' cannot have its class's name; give another with --member "
             "or --class"),
            (["--generate", "music/--.score"],
             "no C# identifier can be made of the name 'music/--.score'; give one with --member"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = run_with(arguments, b"a\n")
                self.assertEqual(result.stderr.decode(),
                                 f"score2cs: {message}; see 'score2cs --help'\n")
                self.assertEqual((result.stdout, result.returncode), (b"", 2))

    def test_file_errors(self):
        with tempfile.TemporaryDirectory() as directory:
            missing = os.path.join(directory, "missing.score")
            for arguments, what, reason in (
                    ([missing], missing, "No such file or directory"),
                    (["--declaration", directory], directory, "Is a directory"),
                    (["--generate", "--member", "M", missing], missing,
                     "No such file or directory"),
                    (["--", "--declaration"], "--declaration", "No such file or directory")):
                with self.subTest(arguments=arguments):
                    result = run_with(arguments)
                    self.assertEqual(result.stderr.decode(), f"score2cs: {what}: {reason}\n")
                    self.assertEqual((result.stdout, result.returncode), (b"", 1))


class Generator(unittest.TestCase):
    def test_default_names_and_option_forms(self):
        with tempfile.TemporaryDirectory() as directory:
            score = pathlib.Path(directory) / "my-tune 2.score"
            score.write_bytes(b"c d\n")
            for arguments, expected in (
                    ([str(score)], ["static partial class Scores", "internal const string MyTune2 ="]),
                    (["-", "--member=Lead"], ["internal const string Lead ="]),
                    ([], ["internal const string Score ="]),
                    ([str(score), "--namespace=My.App", "--class", "Tunes", "--access=public"],
                     ["namespace My.App\n{", "    public static partial class Tunes",
                      "        public const string MyTune2 ="])):
                with self.subTest(arguments=arguments):
                    result = run_with(["--generate", *arguments], b"c d\n")
                    self.assertEqual((result.stderr, result.returncode), (b"", 0))
                    source = result.stdout.decode()
                    self.assertTrue(source.startswith("// <auto-generated/>\n"))
                    for piece in expected:
                        self.assertIn(piece, source)
                    self.assertIn('"c d ";\n', source)

    def test_output_file_is_replaced_only_when_complete(self):
        with tempfile.TemporaryDirectory() as directory:
            good, bad = pathlib.Path(directory, "good.score"), pathlib.Path(directory, "bad.score")
            good.write_bytes(b"c d\n")
            bad.write_bytes(b"c \\q\n")
            target = pathlib.Path(directory, "Score.g.cs")
            for option in (["-o", str(target)], ["-o" + str(target)], ["--output=" + str(target)]):
                with self.subTest(option=option):
                    target.unlink(missing_ok=True)
                    result = run_with(["--generate", str(good), *option])
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (b"", b"", 0))
                    self.assertIn(b'"c d ";', target.read_bytes())
            before = target.read_bytes()
            result = run_with(["--generate", str(bad), "-o", str(target)])
            self.assertEqual(result.returncode, 1)
            self.assertEqual(target.read_bytes(), before)
            self.assertEqual(sorted(os.listdir(directory)), ["Score.g.cs", "bad.score", "good.score"])
            result = run_with(["--generate", str(good), "-o", os.path.join(directory, "no", "x.cs")])
            self.assertEqual(result.returncode, 1)
            self.assertRegex(result.stderr.decode(), r"^score2cs: .*x\.cs: No such file or directory\n$")
            # A folder in the way: the file made beside it is removed again.
            folder = os.path.join(directory, "Folder.g.cs")
            os.mkdir(folder)
            result = run_with(["--generate", str(good), "-o", folder])
            self.assertEqual((result.stderr.decode(), result.returncode),
                             (f"score2cs: {folder}: Is a directory\n", 1))
            self.assertEqual(sorted(os.listdir(directory)),
                             ["Folder.g.cs", "Score.g.cs", "bad.score", "good.score"])

    def test_scores_that_make_no_csharp_fail_with_file_and_line(self):
        not_utf8, no_csharp = "S2C001", "S2C002"
        cases = [
            (b"ok\nbad \\q here\n", "2,5", no_csharp, r"\\q is no C# escape sequence"),
            (b"a\n\\q\nb\nc\n", "2,1", no_csharp, r"\\q is no C# escape sequence"),
            (b"/* one\n two */\n\n// three\nx \\q\r\ny\rz\n", "5,3", no_csharp, r"\\q is no"),
            (b"a\n/* one\ntwo */ x \\\n", "3,10", no_csharp,
             "a backslash at the end of a line starts no C# escape sequence"),
            (b"a // note\nb\\\"c\n", "2,3", no_csharp,
             "a backslash before a double quote ends the C# string there"),
            (b"x\r\ny\r\n\\x\r\n", "3,1", no_csharp, r"\\x needs one to four hex digits"),
            (b"\n\n\\U00110000\n", "3,1", no_csharp, r"\\U needs eight hex digits"),
            (b"x\ry\r\\u12\r", "3,1", no_csharp, r"\\u needs four hex digits"),
            (b"\n\n\xe9t\xe9\n", "3,1", not_utf8, "the score is not UTF-8 text"),
            (b"x\ry\r\xf0\x9f", "3,1", not_utf8, "the score is not UTF-8 text"),
            (b"// caf\xe9\n", "1,7", not_utf8, "the score is not UTF-8 text"),
            # Columns count UTF-16 units, as C# does: U+266F one, U+1D11E two, a tab one.
            (b"\xe2\x99\xaf\xf0\x9d\x84\x9e\t\\q\n", "1,5", no_csharp, r"\\q is no"),
            (b"a\x00b\x00c\x00d\x00\n\x00", None, not_utf8,
             "the score is UTF-16 text without a byte order mark"),
            (b"\xff\xfe\x00\x00a\x00\x00\x00", None, not_utf8, "the score is UTF-32 text"),
        ]
        with tempfile.TemporaryDirectory() as directory:
            for number, (score, line, code, message) in enumerate(cases):
                path = os.path.join(directory, f"case{number}.score")
                with open(path, "wb") as file:
                    file.write(score)
                with self.subTest(score=score):
                    result = run_with(["--generate", path])
                    self.assertEqual((result.stdout, result.returncode), (b"", 1))
                    place = f"{path}({line})" if line else path
                    self.assertRegex(result.stderr.decode(),
                                     "^" + re.escape(f"{place}: error {code}: ") + message)
                    self.assertEqual(result.stderr.count(b"\n"), 1)

    def test_many_scores_in_one_run_from_a_response_file(self):
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory, "odd \u00e9 '&$%`@#\"")
            folder.mkdir()
            names = ["a \"$HOME\" `x`.score", "b %PATH% @c.score", "@d.score"]
            for name in names:
                (folder / name).write_bytes(name.encode() + b"\n")
            arguments = ["--generate", "--namespace", "App"]
            for number, name in enumerate(names):
                arguments += ["--score", str(folder / name), "--member", f"S{number}",
                              "-o", str(folder / f"{number}.g.cs")]
            response = folder / "arguments.txt"
            response.write_text("\n".join(arguments[1:]) + "\n")
            result = run_with(["--generate", f"@{response}"])
            self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))
            for number, name in enumerate(names):
                source = (folder / f"{number}.g.cs").read_text()
                self.assertIn(f"internal const string S{number} =", source)
                self.assertIn(name.replace('"', '\\"'), source)

            with self.subTest("a file whose text is the same is left as it was"):
                made = [(folder / f"{number}.g.cs").stat().st_mtime_ns for number in range(3)]
                time.sleep(0.05)
                (folder / names[1]).write_bytes(b"changed\n")
                (folder / names[2]).write_bytes(names[2].encode() + b"\n\n")  # blank line
                self.assertEqual(run_with([f"@{response}", "--generate"]).returncode, 0)
                after = [(folder / f"{number}.g.cs").stat().st_mtime_ns for number in range(3)]
                self.assertEqual([made[i] == after[i] for i in range(3)], [True, False, True])

    def test_standard_input_is_named_so(self):
        result = run_with(["--generate", "--msbuild", "P.csproj", "--class", "Score"], b"x\n")
        self.assertEqual(result.stderr.decode(), "standard input: error S2C109: The constant of "
                         "the score item 'standard input' would have its class's name, which C# "
                         "does not allow; give the item another Member or Class.\n")
        result = run_with(["--generate", "-"], b"ok\n\\q\n")
        self.assertTrue(result.stderr.startswith(b"standard input(2,1): error S2C002: "))

    def test_an_unclosed_block_comment_warns_and_the_file_is_made(self):
        for way in ("file", "standard input"):
            with self.subTest(way), tempfile.TemporaryDirectory() as directory:
                path = pathlib.Path(directory, "tune.score")
                path.write_bytes(b"a /* b */ c\n\t\xf0\x9d\x84\x9e /* open\nrest\n")
                result = run_with(["--generate", str(path) if way == "file" else "-"],
                                  path.read_bytes())
                origin = str(path) if way == "file" else "standard input"
                self.assertEqual(result.stderr.decode(), f"{origin}(2,5): warning S2C005: this "
                                 "block comment is never closed: the rest of the score is no "
                                 "part of the constant; close it with */\n")
                self.assertEqual(result.returncode, 0)
                # The constant as before: the text up to the comment's start.
                self.assertIn(b'"a  c \\t\\U0001D11E  ";', result.stdout)
        for closed in (b"a /* b */\n", b"a // /* b\n", b"/**/\n"):
            with self.subTest(closed):
                self.assertEqual(run_with(["--generate"], closed).stderr, b"")

    def test_two_scores_that_give_one_constant(self):
        with tempfile.TemporaryDirectory() as directory:
            for folder in ("a", "b"):
                os.mkdir(os.path.join(directory, folder))
                pathlib.Path(directory, folder, "tune.score").write_bytes(b"x\n")
            first, second = (os.path.join(directory, f, "tune.score") for f in ("a", "b"))
            arguments = ["--generate", "--score", first, "-o", os.path.join(directory, "1.cs"),
                         "--score", second, "--member", "@Tune", "-o",
                         os.path.join(directory, "2.cs")]
            result = run_with(arguments)
            self.assertEqual(result.stderr.decode(),
                             f"score2cs: the scores '{first}' and '{second}' both give the "
                             "constant Scores.Tune; give one of them another --member; "
                             "see 'score2cs --help'\n")
            self.assertEqual(result.returncode, 2)
            self.assertEqual(sorted(os.listdir(directory)), ["a", "b"])

    def test_msbuild_errors_name_the_score_and_its_item(self):
        with tempfile.TemporaryDirectory() as directory:
            good = pathlib.Path(directory, "good.score")
            good.write_bytes(b"x\n")
            bad = pathlib.Path(directory, "bad.score")
            bad.write_bytes(b"x \\q\n")
            missing = os.path.join(directory, "missing.score")
            out = lambda name: ["-o", os.path.join(directory, name)]
            result = run_with(["--generate", "--msbuild", "P.csproj",
                               "--score", str(good), "--item", "good.score", "--member", "a b",
                               *out("1.cs"),
                               "--score", str(bad), "--item", "bad.score", *out("2.cs"),
                               "--score", missing, "--item", "missing.score", *out("3.cs"),
                               "--score", str(good), "--item", "again.score", *out("4.cs")])
            self.assertEqual(result.stderr.decode().splitlines(), [
                f"{good}: error S2C108: The Member 'a b' of the score item 'good.score' is not a "
                "C# identifier: U+0020, a space separator, cannot stand in one.",
                f"{bad}(1,3): error S2C002: \\q is no C# escape sequence",
                "P.csproj: error S2C104: The score file 'missing.score' does not exist.",
            ])
            self.assertEqual(result.returncode, 1)
            self.assertTrue(os.path.exists(os.path.join(directory, "4.cs")))

    def test_msbuild_words_for_each_fault(self):
        with tempfile.TemporaryDirectory() as directory:
            score = pathlib.Path(directory, "tune.score")
            score.write_bytes(b"x\n")
            nameless = pathlib.Path(directory, "--.score")
            nameless.write_bytes(b"x\n")
            out = os.path.join(directory, "Tune.g.cs")
            item = "the score item 'music/tune.score'"
            cases = [
                (["--namespace", "My..App"], score, out, f"{score}: error S2C108: The Namespace "
                 f"'My..App' of {item} is not a C# namespace name: a dot at an end or beside "
                 "another (an item without one takes "
                 "the project's RootNamespace)."),
                (["--class", "a-b"], score, out,
                 f"{score}: error S2C108: The Class 'a-b' of {item} is not a C# identifier: "
                 "U+002D, a dash, cannot stand in one."),
                (["--access", "private"], score, out, f"{score}: error S2C108: The Access "
                 f"'private' of {item} is neither internal nor public."),
                (["--class", "Tune"], score, out, f"{score}: error S2C109: The constant of {item} "
                 "would have its class's name, which C# does not allow; give the item another "
                 "Member or Class."),
                ([], nameless, out, f"{nameless}: error S2C107: No C# name can be made of the "
                 f"file name of {item}; give the item a Member."),
                ([], pathlib.Path(directory), out, f"{directory}: error S2C003: The score cannot "
                 "be read: Is a directory."),
                ([], score, os.path.join(directory, "no", "T.g.cs"),
                 f"{os.path.join(directory, 'no', 'T.g.cs')}: error S2C004: The C# file cannot "
                 "be written: No such file or directory."),
            ]
            for options, path, output, message in cases:
                with self.subTest(options=options, path=path):
                    result = run_with(["--generate", "--msbuild", "P.csproj", "--score", str(path),
                                       "--item", "music/tune.score", *options, "-o", output])
                    self.assertEqual((result.stdout, result.stderr.decode(), result.returncode),
                                     (b"", message + "\n", 1))

    def test_an_unchanged_file_is_compared_not_written(self):
        # Many blocks long: the file is compared as the text comes, and left
        # alone, its time included; a text that differs anywhere (its last
        # byte, or a file longer or shorter than it) replaces it.
        with tempfile.TemporaryDirectory() as directory:
            score = pathlib.Path(directory, "tune.score")
            score.write_bytes(b'note "c4" \xc3\xa9 // bar\n' * 200000)
            target = pathlib.Path(directory, "Tune.g.cs")
            arguments = ["--generate", str(score), "-o", str(target)]
            self.assertEqual(run_with(arguments).returncode, 0)
            made = target.read_bytes()
            for old in (made, made[:-1] + b"?", made + b"more", made[:-1], made[:len(made) // 2]):
                with self.subTest(old_size=len(old), same=old == made):
                    target.write_bytes(old)
                    os.utime(target, ns=(1, 1))
                    result = run_with(arguments)
                    self.assertEqual((result.stderr, result.returncode), (b"", 0))
                    self.assertEqual(target.read_bytes(), made)
                    self.assertEqual(target.stat().st_mtime_ns == 1, old == made)
                    self.assertEqual(sorted(os.listdir(directory)), ["Tune.g.cs", "tune.score"])

    @unittest.skipIf(os.environ.get("SCORE2CS_EMULATOR"), "the signal would go to the emulator")
    def test_an_interrupted_run_removes_its_temporary_file(self):
        # The score comes through a FIFO: the run writes the first blocks of
        # its file and waits for more, and the signal comes then.
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as directory:
                fifo = os.path.join(directory, "big.score")
                os.mkfifo(fifo)
                target = pathlib.Path(directory, "Big.g.cs")
                target.write_bytes(b"old text\n")
                process = subprocess.Popen(
                    [*harness.command(), "--generate", "--score", fifo, "-o", str(target)],
                    stderr=subprocess.PIPE)
                with open(fifo, "wb") as writer:
                    writer.write(b'voice "lead" c4 d4 // bar\n' * 100000)
                    writer.flush()
                    deadline = time.monotonic() + 60
                    while not any(name.endswith(".tmp") for name in os.listdir(directory)):
                        self.assertLess(time.monotonic(), deadline, "no temporary file")
                        time.sleep(0.01)
                    process.send_signal(number)
                    self.assertEqual(process.wait(timeout=60), -number)
                self.assertEqual(process.stderr.read(), b"")
                process.stderr.close()
                self.assertEqual(target.read_bytes(), b"old text\n")
                self.assertEqual(sorted(os.listdir(directory)), ["Big.g.cs", "big.score"])

    def test_values_past_what_one_program_s_strings_hold_are_warned_of(self):
        limit = 8000000  # csharp_user_string_characters
        with tempfile.TemporaryDirectory() as directory:
            def score(name, characters):
                # A line of text is its characters and a space.
                path = os.path.join(directory, name)
                pathlib.Path(path).write_bytes(b"a" * (characters - 1) + b"\n")
                return path

            at_limit, past_limit = score("at.score", limit), score("past.score", limit + 1)
            half, other_half = score("half.score", limit // 2), score("other.score", limit // 2 + 1)
            out = lambda name: ["-o", os.path.join(directory, name)]
            shared = (f"more than {limit}: the strings of one C# program share 8388598 "
                      "characters with mcs and 8388604 with Roslyn, which then fail with CS8103")
            alone = f"warning S2C006: the constant has {limit + 1} characters, {shared}"
            together = (f"warning S2C006: with this score, the constants of the run's scores "
                        f"have {limit + 1} characters together, {shared}")
            remedy = "(EmbeddedResource) and read"
            for msbuild in ([], ["--msbuild", "P.csproj"]):
                with self.subTest(msbuild=msbuild):
                    result = run_with(["--generate", *msbuild, "--score", at_limit, *out("a.cs")])
                    self.assertEqual((result.stderr, result.returncode), (b"", 0))
                    result = run_with(["--generate", *msbuild, "--score", past_limit, *out("p.cs"),
                                       "--score", half, *out("h.cs")])
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)  # none for the total: one was warned of
                    self.assertTrue(lines[0].startswith(f"{past_limit}(1,1): {alone}"), lines)
                    self.assertIn(remedy, lines[0])
                    self.assertEqual(result.returncode, 0)
                    self.assertTrue(os.path.exists(os.path.join(directory, "p.cs")))
                    result = run_with(["--generate", *msbuild, "--score", half, *out("h.cs"),
                                       "--score", other_half, *out("o.cs")])
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(f"{other_half}(1,1): {together}"), lines)
                    self.assertIn(remedy, lines[0])
                    self.assertEqual(result.returncode, 0)

    def test_concurrent_runs_writing_one_file(self):
        with tempfile.TemporaryDirectory() as directory:
            score = os.path.join(directory, "tune.score")
            pathlib.Path(score).write_bytes(b"x\n" * 100000)
            target = os.path.join(directory, "Tune.g.cs")
            runs = [subprocess.Popen([*harness.command(), "--generate", score, "-o", target],
                                     stderr=subprocess.PIPE) for _ in range(6)]
            results = [(run.wait(timeout=120), run.communicate()[1]) for run in runs]
            self.assertEqual(results, [(0, b"")] * 6)
            self.assertEqual(pathlib.Path(target).read_bytes(),
                             run_with(["--generate", score]).stdout)
            self.assertEqual(sorted(os.listdir(directory)), ["Tune.g.cs", "tune.score"])


class NonBlockingOutput(unittest.TestCase):
    """A parent that shares its pipe may make it non-blocking (Node.js does): the run
    waits for a slow reader instead of failing with EAGAIN."""

    def test_slow_reader_of_a_non_blocking_pipe_gets_everything(self):
        with tempfile.TemporaryDirectory() as directory:
            score_path = os.path.join(directory, "big.score")
            score = b"".join(b'voice "v%d" c4 // bar\n' % i for i in range(300000))  # 6 MB
            pathlib.Path(score_path).write_bytes(score)
            for arguments in ([], ["--declaration"], ["--generate", "--member", "Big"]):
                expected = run_with(arguments, score).stdout
                self.assertGreater(len(expected), 1 << 20)
                for way in ("file", "pipe"):
                    with self.subTest(arguments=arguments, way=way):
                        output, status = self.drained_slowly(arguments, score_path, score, way)
                        self.assertEqual((len(output), status), (len(expected), 0))
                        self.assertEqual(output, expected)

    @staticmethod
    def drained_slowly(arguments, score_path, score, way):
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        with open(score_path, "rb") as score_file:
            process = subprocess.Popen(
                [*harness.command(), *arguments],
                stdin=score_file if way == "file" else subprocess.PIPE, stdout=write_end,
                stderr=subprocess.DEVNULL)
        os.close(write_end)
        if way == "pipe":
            feeder = threading.Thread(target=lambda: (process.stdin.write(score),
                                                      process.stdin.close()))
            feeder.start()
        chunks = []
        while True:
            data = os.read(read_end, 1 << 16)
            if not data:
                break
            chunks.append(data)
            time.sleep(0.002)  # a reader a little slower than score2cs
        os.close(read_end)
        if way == "pipe":
            feeder.join()
        return b"".join(chunks), process.wait(timeout=120)

class NonBlockingInput(unittest.TestCase):
    """A parent may make standard input's pipe non-blocking too: each read that
    finds nothing yet waits for the writer instead of failing with EAGAIN."""

    def test_slow_writer_into_a_non_blocking_pipe(self):
        score = b"".join(b'voice "v%d" c4 // bar\n' % i for i in range(4000))
        pieces = [score[at:at + 4096] for at in range(0, len(score), 4096)]
        for arguments in ([], ["--declaration"], ["--generate", "--member", "Slow"]):
            with self.subTest(arguments=arguments):
                expected = run_with(arguments, score)
                read_end, write_end = os.pipe()
                os.set_blocking(read_end, False)
                process = subprocess.Popen([*harness.command(), *arguments], stdin=read_end,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                os.close(read_end)

                def write_slowly():
                    for piece in pieces:
                        time.sleep(0.005)  # a writer slower than score2cs reads
                        os.write(write_end, piece)
                    os.close(write_end)

                writer = threading.Thread(target=write_slowly)
                writer.start()
                output, errors = process.communicate(timeout=120)
                writer.join()
                self.assertEqual((process.returncode, errors), (0, expected.stderr))
                self.assertEqual(output, expected.stdout)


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
        # Held (a pipe), and streamed (a file past the first buffer), and --generate.
        with tempfile.TemporaryDirectory() as directory:
            score = os.path.join(directory, "large.score")
            with open(score, "wb") as file:
                file.write(b"a b c d e f g\n" * 200000)
            cases = (([], b"a\n"), ([score], b""), (["--declaration", score], b""),
                     (["--generate", score], b""))
            for arguments, stdin in cases:
                with self.subTest(arguments=arguments), open("/dev/full", "wb") as full:
                    result = subprocess.run([*harness.command(), *arguments], input=stdin,
                                            stdout=full, stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(result.stderr,
                                     b"score2cs: standard output: No space left on device\n")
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

    def test_closed_standard_output_fails_before_anything_is_read(self):
        # Before any file is opened (a score file would take descriptor 1 and
        # look like the output's own file): a missing score or response file
        # is never reached, and no C# file is made.
        with tempfile.TemporaryDirectory() as directory:
            score = os.path.join(directory, "tune.score")
            pathlib.Path(score).write_bytes(b'a "b" // c\n' * 1000)
            missing = os.path.join(directory, "missing.score")
            target = os.path.join(directory, "Tune.g.cs")
            for arguments in (["--declaration", score], ["--declaration", missing], [score],
                              ["--generate", score], ["--generate", score, "-o", target],
                              [f"@{missing}"], ["--help"]):
                with self.subTest(arguments=arguments):
                    result = subprocess.run(
                        ["sh", "-c", 'exec "$@" >&-', "sh", *harness.command(), *arguments],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual((result.stderr, result.returncode),
                                     (b"score2cs: standard output: Bad file descriptor\n", 1))
                    self.assertEqual(os.listdir(directory), ["tune.score"])

    def test_closed_standard_input_or_error_takes_no_file_s_place(self):
        # Each is opened on the null device first, so that the score file
        # never takes descriptor 0 or 2; the run is the same.
        score = str(harness.fixtures() / "worked_example.score")
        expected = run_with(["--declaration", score])
        self.assertEqual((expected.stderr, expected.returncode), (b"", 0))
        for closing in ("<&-", "2>&-", "<&- 2>&-"):
            with self.subTest(closing=closing):
                result = subprocess.run(
                    ["sh", "-c", f'exec "$@" {closing}', "sh", *harness.command(), "--declaration",
                     score], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (expected.stdout, b"", 0))

    def test_directory_as_standard_input(self):
        descriptor = os.open("/", os.O_RDONLY)
        try:
            result = harness.run(descriptor)
            generated = subprocess.run([*harness.command(), "--generate"], stdin=descriptor,
                                       capture_output=True, timeout=60)
        finally:
            os.close(descriptor)
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'"'))
        self.assertEqual(result.stderr, b"score2cs: standard input: Is a directory\n")
        self.assertEqual(result.returncode, 1)
        # A C# file is made of the whole score or not at all.
        self.assertEqual((generated.stdout, generated.stderr, generated.returncode),
                         (b"", b"score2cs: standard input: Is a directory\n", 1))

    def test_closed_standard_input(self):
        result = subprocess.run(["sh", "-c", 'exec "$@" <&-', "sh", *harness.command()],
                                capture_output=True, timeout=60)
        self.assertEqual(result.stdout, harness.PROMPT + harness.declaration(b'"'))
        self.assertEqual(result.stderr, b"score2cs: standard input: Bad file descriptor\n")
        self.assertEqual(result.returncode, 1)


class LargeScores(unittest.TestCase):
    """A score of many blocks, with comments and quotes across their edges."""

    def test_large_scores_are_the_same_every_way_and_with_every_kernel(self):
        # As a file, a pipe and the file named, with each kernel.
        line = b'voice "lead" c4 /* a long\n note */ d4 // end\r\n"x"/y\n\n'
        score = line * (5 * (1 << 20) // len(line))
        # And comments longer than a block, the last one left open.
        score += b"/*" + b"*" * 700000 + b"*/\r\n\nz" + line * 1000 + b"//" + b"y" * 300000
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "large.score")
            with open(path, "wb") as file:
                file.write(score)
            expected = harness.run(score, env=dict(os.environ, SCORE2CS_KERNEL="scalar")).stdout
            for kernel in harness.runnable_kernels():
                environment = dict(os.environ, SCORE2CS_KERNEL=kernel)
                with self.subTest(kernel=kernel):
                    with open(path, "rb") as stdin:
                        self.assertEqual(harness.run(stdin, env=environment).stdout, expected)
                    self.assertEqual(harness.run(score, env=environment).stdout, expected)
                    named = run_with(["--declaration", path], env=environment)
                    self.assertEqual((named.stdout, named.stderr, named.returncode),
                                     (declaration_alone(expected), b"", 0))

    def test_read_error_in_the_middle_is_reported(self):
        # A connection that the other end resets after the first blocks: the
        # read that follows fails, and the error is told.
        listener = socket.create_server(("127.0.0.1", 0))
        sender = socket.create_connection(listener.getsockname())
        receiver, _ = listener.accept()
        listener.close()
        with receiver:
            process = subprocess.Popen([*harness.command(), "--declaration"], stdin=receiver,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        sender.sendall(b"note c4 d4\n" * 100000)
        time.sleep(0.5)
        # Closed with a linger of 0 seconds, the connection is reset.
        sender.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sender.close()
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(stderr, b"score2cs: standard input: Connection reset by peer\n")
        self.assertEqual(process.returncode, 1)


if __name__ == "__main__":
    unittest.main()
