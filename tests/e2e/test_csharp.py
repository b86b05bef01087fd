"""The declarations compile in C# and hold the scores' values.

Fixture scores, the example in examples/ and a few hundred generated scores go
through score2cs; their declarations are pasted into one C# program, built by
Mono's C# compiler and run. Each value is known without the converter: written
down by hand for the fixtures, and recorded by the generator as it assembles
each score. No score holds a backslash outside its comments: backslashes pass
through unchanged, and what they mean in C# is the score author's business.
"""

import base64
import os
import pathlib
import random
import shutil
import subprocess
import tempfile
import unittest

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


def generate_score(rng):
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
                text = "".join(rng.choice(WORDS) + rng.choice(["", " "])
                               for _ in range(rng.randint(1, 5))).rstrip(" ") or "x"
                score.append(text)
                value.append(text)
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
    start = output.index(harness.START_BANNER) + len(harness.START_BANNER)
    end = output.index(harness.END_BANNER, start)
    return output[start:end].decode()


class CSharp(unittest.TestCase):
    def test_declarations_compile_and_hold_the_scores(self):
        cases = []  # (name, score bytes, value)
        for score in sorted(harness.fixtures().glob("*.score")):
            if score.stem in LEFT_OUT:
                continue
            self.assertIn(score.stem, FIXTURE_VALUES, "a new fixture needs its C# value here")
            cases.append((score.stem, score.read_bytes(), FIXTURE_VALUES[score.stem]))
        cases.append(("example", (EXAMPLES / "tune.score").read_bytes(), EXAMPLE_VALUE))
        rng = random.Random(20261216)
        for number in range(400):
            score, value = generate_score(rng)
            cases.append((f"generated {number}", score, value))

        methods, calls = [], []
        for number, (name, score, _) in enumerate(cases):
            result = harness.run(score)
            self.assertEqual(result.returncode, 0, name)
            methods.append(f"    // {name}\n    static string Score{number}()\n    {{\n"
                           f"{declaration_of(result.stdout)}\n        return score;\n    }}\n")
            calls.append(f"        Print(Score{number}());\n")
        program = ("using System;\nusing System.Text;\n\nstatic class Scores\n{\n"
                   "    static void Print(string value)\n    {\n"
                   "        Console.WriteLine(Convert.ToBase64String(Encoding.UTF8.GetBytes(value)));\n"
                   "    }\n\n" + "".join(methods) +
                   "\n    static void Main()\n    {\n" + "".join(calls) + "    }\n}\n")
        values = compile_and_run(self, program)
        self.assertEqual(len(values), len(cases))
        for (name, score, value), printed in zip(cases, values):
            with self.subTest(name, score=score):
                self.assertEqual(base64.b64decode(printed).decode(), value)

    def test_example_program_holds_the_current_output(self):
        with open(EXAMPLES / "tune.score", "rb") as stdin:
            result = harness.run(stdin)
        program = (EXAMPLES / "Program.cs").read_text()
        self.assertIn(declaration_of(result.stdout), program)
        self.assertEqual(compile_and_run(self, program), ["[" + EXAMPLE_VALUE + "]"])


def compile_and_run(test, source):
    """The lines printed by a C# program built with mcs and run with mono."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "Program.cs")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        exe = os.path.join(directory, "program.exe")
        built = subprocess.run([MCS, "-codepage:utf8", "-out:" + exe, path],
                               capture_output=True, text=True, timeout=600)
        test.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        ran = subprocess.run([MONO, exe], capture_output=True, timeout=600)
        test.assertEqual(ran.returncode, 0, ran.stderr)
        return ran.stdout.decode("utf-8").splitlines()


MCS = shutil.which("mcs")
MONO = shutil.which("mono")

if __name__ == "__main__":
    if not MCS or not MONO:
        harness.skip("no C# compiler: install mono-mcs and mono-runtime")
    unittest.main()
