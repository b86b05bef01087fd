"""The declarations compile in C# and hold the scores' values.

Fixture scores, the example in examples/ and a few hundred generated scores go
through score2cs; their declarations are pasted into one C# program, built by
Mono's mcs and by Roslyn from the .NET SDK, and run. Each declaration stands in
the places a user pastes it: a field and a local variable, and for Roslyn a
top-level statement too. Each value is known without the converter: written
down by hand for the fixtures, and recorded by the generator as it assembles
each score. No score pasted holds a backslash outside its comments: backslashes
pass through unchanged, and what they mean in C# is the score author's business.

The C# files that `score2cs --generate` makes are built the same way, for the
same scores and for scores that hold what no pasted declaration may: line
separators, NUL and other control characters, and C# escape sequences.
"""

import base64
import os
import pathlib
import random
import shutil
import subprocess
import tempfile
import unittest

import csharp
import harness

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"

# What each fixture's score string holds in C#, worked out by hand.
FIXTURE_VALUES = {
    "comments_only": "",
    "crlf": 'tempo 120 voice "lead" c d e / f  g ',
    "empty": "",
    "no_final_newline": "a b c d ",
    "trailing_comment": "tail  ",
    "worked_example": 'x = 1 y = "two" z = x / 2  print(z) ',
}
# binary_bytes holds a NUL and bytes that are no UTF-8: not C# source text.
LEFT_OUT = {"binary_bytes"}

EXAMPLE_VALUE = 'tempo 120 voice "lead"   c4 d4 e4 / f4  g4 '

# Text never starts or ends with a slash or an asterisk, so that no comment
# opener forms where two pieces meet, and holds no backslash.
WORDS = ["tempo", "120", "voice", "c4", "d#5", "rest", "=", "(z)", "+", "-", "x / 2", "1/4",
         "a*b", '"', '"lead"', "'", "{", "}", "$", ";", "\t", "  ", "é", "♪", "日本", "ß"]
COMMENT_WORDS = WORDS + ["/", "*", "**", "//", "/*", "\\"]
LINE_ENDS = ["\n", "\n", "\r\n", "\r"]


def comment_words(rng, count):
    return " ".join(rng.choice(COMMENT_WORDS) for _ in range(count))


# For generated files: characters that C# allows in a literal only as escapes,
# and escape sequences as (score text, value).
GENERATOR_WORDS = WORDS + ["\u2028", "\u2029", "\u0085", "\0", "\x01", "\x7f", "\u202e",
                           "\ufeff", ("\\t", "\t"), ("\\u00e9", "\u00e9"), ("\\\\", "\\"),
                           ("\\x0041", "A"), ("\\U0001D11E", "\U0001D11E"), ("\\0", "\0"),
                           ("\\'", "'"), ("\\e", "\x1b"), ("\\n", "\n")]


def pick(rng, words):
    """A word's text in the score and its value: the same, but for escapes."""
    word = rng.choice(words)
    return word if isinstance(word, tuple) else (word, word)


def generate_score(rng, words=WORDS):
    """A score and the value of its string: the text of each line, and a space
    where a literal ends. A line break ends a literal only after text; a
    comment at the end of a line swallows the break."""
    score, value = [], []
    literal_open = False
    for _ in range(rng.randint(0, 12)):
        roll = rng.random()
        if roll < 0.1:  # a blank line
            score.append(rng.choice(LINE_ENDS))
            continue
        ends_in_text = False
        for _ in range(rng.randint(1, 4)):
            kind = rng.random()
            if kind < 0.7:
                pieces = [pick(rng, words) + (rng.choice(["", " "]),)
                          for _ in range(rng.randint(1, 5))]
                text = "".join(text + space for text, _, space in pieces)
                meant = "".join(value + space for _, value, space in pieces)
                # Trailing spaces, the same in both, go; an empty line becomes x.
                cut = len(text) - len(text.rstrip(" "))
                text, meant = (text[:len(text) - cut], meant[:len(meant) - cut]) if text.rstrip(
                    " ") else ("x", "x")
                score.append(text)
                value.append(meant)
                literal_open = ends_in_text = True
            else:
                body = comment_words(rng, rng.randint(0, 6))
                if rng.random() < 0.3:
                    body += rng.choice(["\n", "\r\n", "\r"]) + comment_words(rng, 2)
                body = body.replace("*/", "* /")
                score.append("/*" + body + rng.choice(["*/", "**/", " ***/"]))
                ends_in_text = False
        if rng.random() < 0.25:  # a line comment swallows the line feed
            score.append("//" + comment_words(rng, rng.randint(0, 6)).replace("\n", ""))
            score.append(rng.choice(["\n", "\r\n"]))
            continue
        score.append(rng.choice(LINE_ENDS))
        if ends_in_text:
            value.append(" ")
            literal_open = False
    if score and rng.random() < 0.3:  # no line break at the very end
        if score[-1] in LINE_ENDS:
            score.pop()
            if value and value[-1] == " " and not literal_open:
                value.pop()
                literal_open = True
    if literal_open:
        value.append(" ")
    return "".join(score).encode(), "".join(value)


def declaration_of(output):
    """The lines between the banners, as a user copies them."""
    return harness.between_banners(output).decode()


def generator_cases():
    """The cases of all_cases(), and generated scores that only a generated file
    can hold, and a score of more lines than mcs takes as literals of a declaration."""
    cases = all_cases()
    rng = random.Random(20261217)
    for number in range(400):
        score, value = generate_score(rng, GENERATOR_WORDS)
        cases.append((f"generator {number}", score, value))
    lines = range(30000)
    cases.append(("30,000 lines", "".join(f"n{i}\n" for i in lines).encode(),
                  "".join(f"n{i} " for i in lines)))
    return cases


def all_cases():
    """(name, score, value) for the fixtures, the example and the generated scores."""
    cases = []
    for score in sorted(harness.fixtures().glob("*.score")):
        if score.stem in LEFT_OUT:
            continue
        if score.stem not in FIXTURE_VALUES:
            raise AssertionError(f"the new fixture {score.name} needs its C# value here")
        cases.append((score.stem, score.read_bytes(), FIXTURE_VALUES[score.stem]))
    cases.append(("example", (EXAMPLES / "tune.score").read_bytes(), EXAMPLE_VALUE))
    rng = random.Random(20261216)
    for number in range(400):
        score, value = generate_score(rng)
        cases.append((f"generated {number}", score, value))
    return cases


PRINT = ("    public static void Print(string value)\n    {\n"
         "        Console.WriteLine(Convert.ToBase64String(Encoding.UTF8.GetBytes(value)));\n"
         "    }\n")


def pasted(declarations, top_level):
    """One Program.cs that holds each declaration as a field of a class and as a
    local variable in a method, and with `top_level` also as a top-level
    statement, which mcs does not know. It prints the values in that order:
    the top-level ones, the fields, the locals."""
    count = len(declarations)
    calls = ([f"Scores.Print(new Field{number}().Value);" for number in range(count)] +
             [f"Scores.Print(Scores.Local{number}());" for number in range(count)])
    methods = "".join(f"    // {name}\n    public static string Local{number}()\n    {{\n"
                      f"{declaration}\n        return score;\n    }}\n"
                      for number, (name, declaration) in enumerate(declarations))
    classes = "".join(f"// {name}\nclass Field{number}\n{{\n{declaration}\n"
                      f"    public string Value => score;\n}}\n"
                      for number, (name, declaration) in enumerate(declarations))
    if top_level:
        statements = "".join(f"// {name}\n{{\n{declaration}\nScores.Print(score);\n}}\n"
                             for name, declaration in declarations)
        statements += "".join(call + "\n" for call in calls)
        main = ""
    else:
        statements = ""
        main = ("    public static void Main()\n    {\n" +
                "".join(f"        {call}\n" for call in calls) + "    }\n")
    return ("using System;\nusing System.Text;\n\n" + statements + "\nstatic class Scores\n{\n" +
            PRINT + methods + main + "}\n\n" + classes)


class Declarations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cases = all_cases()
        cls.declarations = []
        for name, score, _ in cls.cases:
            result = harness.run(score)
            if result.returncode != 0:
                raise AssertionError(f"{name}: score2cs exited with {result.returncode}")
            cls.declarations.append((name, declaration_of(result.stdout)))

    def check_values(self, printed, places):
        """Each case's value, once for each place it was pasted in, in case order."""
        self.assertEqual(len(printed), len(self.cases) * places)
        for place in range(places):
            for (name, score, value), line in zip(self.cases, printed[place * len(self.cases):]):
                with self.subTest(name, place=place, score=score):
                    self.assertEqual(base64.b64decode(line).decode(), value)

    def test_mcs_field_and_local_variable(self):
        compiler = available(self, csharp.COMPILERS[0])
        program = pasted(self.declarations, top_level=False)
        self.check_values(compile_and_run(self, compiler, program), 2)

    def test_roslyn_top_level_field_and_local_variable(self):
        compiler = available(self, csharp.COMPILERS[1])
        program = pasted(self.declarations, top_level=True)
        self.check_values(compile_and_run(self, compiler, program), 3)


class GeneratedFiles(unittest.TestCase):
    """Each case's C# file, made by score2cs --generate; the constants in two
    namespaces, some public, all in parts of one partial class each."""

    @classmethod
    def setUpClass(cls):
        cls.cases = generator_cases()
        cls.files, cls.names = [], []
        for number, (name, score, _) in enumerate(cls.cases):
            options = ["--member", f"S{number}"]
            if number % 7 != 0:
                options += ["--namespace", "Generated.Scores"]
            if number % 3 == 0:
                options += ["--access", "public"]
            result = subprocess.run([*harness.command(), "--generate", *options, "-"], input=score,
                                    capture_output=True, timeout=120)
            if result.returncode != 0:
                raise AssertionError(f"{name}: {result.stderr.decode()}")
            cls.files.append((f"Score{number}.g.cs", result.stdout.decode("ascii")))
            cls.names.append(("global::" if number % 7 == 0 else "Generated.Scores.") +
                             f"Scores.S{number}")

    def program(self):
        return ("using System;\nusing System.Text;\n\nstatic class Program\n{\n" +
                PRINT.replace("public static void Print", "static void Print") +
                "    static void Main()\n    {\n" +
                "".join(f"        Print({name});\n" for name in self.names) + "    }\n}\n")

    def check_values(self, printed):
        self.assertEqual(len(printed), len(self.cases))
        for (name, score, value), line in zip(self.cases, printed):
            if score.startswith(b"\xef\xbb\xbf"):
                value = value[1:]  # a generated file drops the byte order mark, as C# does
            with self.subTest(name, score=score):
                self.assertEqual(base64.b64decode(line).decode("utf-8", "surrogatepass"), value)

    def test_roslyn(self):
        compiler = available(self, csharp.COMPILERS[1])
        self.check_values(compile_and_run(self, compiler, self.program(), self.files))

    def test_mcs(self):
        compiler = available(self, csharp.COMPILERS[0])
        self.check_values(compile_and_run(self, compiler, self.program(), self.files))


class Example(unittest.TestCase):
    PRINTED = ["[" + EXAMPLE_VALUE + "]"]

    def test_example_holds_the_current_output(self):
        with open(EXAMPLES / "tune.score", "rb") as stdin:
            result = harness.run(stdin)
        self.assertIn(declaration_of(result.stdout), (EXAMPLES / "Tune" / "Program.cs").read_text())
        self.assertIn("\n".join(self.PRINTED), (EXAMPLES / "README.md").read_text())

    def test_example_with_mcs_and_mono(self):
        compiler = available(self, csharp.COMPILERS[0])
        program = (EXAMPLES / "Tune" / "Program.cs").read_text()
        self.assertEqual(compile_and_run(self, compiler, program), self.PRINTED)

    def test_example_with_dotnet_run(self):
        available(self, csharp.COMPILERS[1])
        with tempfile.TemporaryDirectory() as directory:
            project = os.path.join(directory, "Tune")
            shutil.copytree(EXAMPLES / "Tune", project,
                            ignore=shutil.ignore_patterns("bin", "obj"))
            # No package source at all: the build must need none.
            with open(os.path.join(directory, "nuget.config"), "w") as file:
                file.write('<?xml version="1.0" encoding="utf-8"?>\n<configuration>\n'
                           "  <packageSources>\n    <clear />\n  </packageSources>\n"
                           "</configuration>\n")
            ran = subprocess.run(["dotnet", "run", "--disable-build-servers", "--project", project],
                                 capture_output=True, timeout=600, cwd=directory,
                                 env=csharp.DOTNET_ENVIRONMENT)
        self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)
        self.assertEqual(ran.stdout.decode("utf-8").splitlines(), self.PRINTED)


def available(test, compiler):
    if not compiler.available:
        test.skipTest(compiler.missing)
    return compiler


def compile_and_run(test, compiler, source, more_files=()):
    """The lines printed by a C# program built with `compiler` and run; more_files
    are (name, text) of more C# files to build with it."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "Program.cs")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        more_sources = []
        for name, text in more_files:
            more_sources.append(os.path.join(directory, name))
            with open(more_sources[-1], "w", encoding="utf-8") as file:
                file.write(text)
        built = compiler.build(path, directory, more_sources=more_sources)
        test.assertTrue(built.ok, f"{compiler.name}: {built.messages}")
        ran = built.run()
        test.assertEqual(ran.returncode, 0, ran.stderr)
        return ran.stdout.decode("utf-8").splitlines()


if __name__ == "__main__":
    if not any(compiler.available for compiler in csharp.COMPILERS):
        harness.skip("no C# compiler: " + "; ".join(c.missing for c in csharp.COMPILERS))
    unittest.main()
