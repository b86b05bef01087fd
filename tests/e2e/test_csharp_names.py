"""score2cs takes as a C# name exactly what Roslyn takes as an identifier.

Code points of every Unicode general category, of the BMP and beyond it, each
stand first in a name and after its first character. The SDK's csc compiles a
file for each of those names (written as \\u escapes, but for the @ of a
verbatim identifier) in one run and says by file which it refuses; score2cs
must accept, as --member, exactly the others. Then the C# file of every name
it accepts compiles, in a namespace of that name too, and a score file named
with each character gives a member that compiles.
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unicodedata
import unittest

import csharp
import harness

# Each category's first few code points in the BMP and beyond it, as Python's
# Unicode data places them (score2cs and Roslyn both answer from .NET's), and
# those that users of 1.3.0 met.
PER_CATEGORY = 3
MET = [0xA0, 0x2028, 0x2029, 0x85, 0xD7, 0xA9, 0xB7, 0x2010, 0x3000, 0x661, 0x300, 0x203F,
       0x200B, 0x200C, 0x200D, 0xAD, 0xFEFF, 0x2160, 0x16EE, 0x10400, 0x1D400, 0x20000,
       0x1F600, 0xE000, 0xF0000, 0x378, 0xFFFF]


def code_points():
    chosen, seen = [], {}
    for code in range(0x20, 0x110000):
        if 0xD800 <= code < 0xE000:
            continue  # no character: a lone surrogate cannot stand in UTF-8 text
        key = (unicodedata.category(chr(code)), code >= 0x10000)
        if seen.get(key, 0) < PER_CATEGORY:
            seen[key] = seen.get(key, 0) + 1
            chosen.append(code)
    chosen += [code for code in MET if code not in chosen]
    chosen += [ord(c) for c in "_aZ09$@"]
    return sorted(set(chosen))


def escaped(code):
    """A character as it stands in the probe: an escape, but for the @ that makes
    a verbatim identifier only as it is."""
    if code == ord("@"):
        return "@"
    return f"\\u{code:04X}" if code < 0x10000 else f"\\U{code:08X}"


def names_of(code):
    """The name with the code point first, and with it after a letter."""
    return [chr(code) + "x", "x" + chr(code)]


def roslyn_accepts(names, directory):
    """Which names Roslyn takes as identifiers: each declared in a file of its own
    in one compilation (the lexer may read past a line break after a bad escape),
    its errors known by the file."""
    sources = []
    for number, name in enumerate(names):
        sources.append(os.path.join(directory, f"Probe{number}.cs"))
        with open(sources[-1], "w", encoding="ascii") as file:
            file.write("static partial class Probe\n{\n    const int " +
                       "".join(escaped(ord(c)) for c in name) + " = 0;\n}\n")
    program = os.path.join(directory, "Program.cs")
    pathlib.Path(program).write_text("System.Console.WriteLine();\n")
    built = ROSLYN.build(program, directory, more_sources=sources)
    refused = {int(number) for number in re.findall(r"Probe(\d+)\.cs\(\d+,\d+\): error",
                                                     built.messages)}
    assert built.ok or refused, built.messages
    return [number not in refused for number in range(len(names))]


def score2cs(*arguments, score=b"x\n"):
    return subprocess.run([*harness.command(), "--generate", *arguments], input=score,
                          capture_output=True, timeout=60)


class Names(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.codes = code_points()
        cls.names = [name for code in cls.codes for name in names_of(code)]
        cls.roslyn = roslyn_accepts(cls.names, cls.directory.name)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def compile(self, files):
        """Compiles the C# files (name, text) with a program that uses none of them."""
        folder = tempfile.mkdtemp(dir=self.directory.name)
        paths = []
        for number, text in enumerate(files):
            paths.append(os.path.join(folder, f"File{number}.g.cs"))
            pathlib.Path(paths[-1]).write_text(text, encoding="ascii")
        program = os.path.join(folder, "Program.cs")
        pathlib.Path(program).write_text("System.Console.WriteLine();\n")
        built = ROSLYN.build(program, folder, more_sources=paths)
        self.assertTrue(built.ok, built.messages)

    def test_score2cs_accepts_exactly_what_roslyn_does(self):
        accepted = []
        for name, roslyn in zip(self.names, self.roslyn):
            made = score2cs("--member", name)
            with self.subTest(name=" ".join(f"U+{ord(c):04X}" for c in name), roslyn=roslyn):
                self.assertEqual(made.returncode == 0, roslyn, made.stderr.decode())
                if not roslyn:
                    # The first character that C# refuses, by code point.
                    bad = name[1] if name[0] == "x" else name[0]
                    self.assertIn(f"U+{ord(bad):04X}, ", made.stderr.decode())
            if made.returncode == 0:
                accepted.append(name)
        self.assertTrue(accepted)

    def test_the_file_of_every_accepted_name_compiles(self):
        files = []
        for number, (name, roslyn) in enumerate(zip(self.names, self.roslyn)):
            if not roslyn:
                continue
            # A class each: C# leaves format characters out of a name, so that
            # x\u00AD and x\u200B are both x.
            for options in (["--class", f"C{number}", "--member", name],
                            ["--namespace", f"N{number}.{name}", "--member", "M",
                             "--access", "public"]):
                made = score2cs(*options)
                self.assertEqual(made.returncode, 0, made.stderr.decode())
                files.append(made.stdout.decode("ascii"))  # the whole file is ASCII
        self.compile(files)

    def test_a_score_file_named_with_each_character_compiles(self):
        folder = pathlib.Path(self.directory.name, "scores")
        folder.mkdir()
        files = []
        for number, code in enumerate(self.codes):
            if code == ord("/"):
                continue
            for name in (f"{chr(code)}x{number}.score", f"n{number}{chr(code)}x.score"):
                path = folder / name
                path.write_bytes(b"x\n")
                made = score2cs(str(path), score=None)
                with self.subTest(name=name.encode("utf-8", "surrogateescape")):
                    self.assertEqual(made.returncode, 0, made.stderr.decode())
                    files.append(made.stdout.decode("ascii"))
        self.compile(files)


ROSLYN = csharp.Roslyn()

if __name__ == "__main__":
    if not ROSLYN.available:
        harness.skip(ROSLYN.missing)
    unittest.main()
