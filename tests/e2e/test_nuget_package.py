"""Score2Cs.Build, the NuGet package in a folder made by `cmake --workflow --preset
package`, as a C# project uses it: restored offline from that folder into an empty
package cache, built, run and built again; and the native programs inside it, each
on its own platform (qemu-aarch64 and Wine run the foreign ones).

    python3 tests/e2e/test_nuget_package.py build/package
"""

import base64
import json
import os
import pathlib
import pty
import queue
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest
import zipfile

import csharp
import harness
import test_csharp
import test_csharp_names
import wine

VERSION = harness.version()
EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
# Characters that folders of users hold and that a shell would take as syntax.
ODD = "odd \u00e9 '&$%`@#"


CONSUMER_ITEMS = """    <Score Include="scores/*.score" />
    <Score Include="other/lead.score" Member="Lead" Class="Voices" Namespace="Band"
           Access="public" />"""


# The program prints each value in base64, one a line, then waits when asked to.
PRINTER = """using System;
using System.Text;

{lines}if (args.Length > 0) System.Threading.Thread.Sleep(-1);
"""

GENERATE_SKIPPED = 'Skipping target "Score2CsGenerate"'


def program_of(names):
    return PRINTER.format(lines="".join(
        f"Console.WriteLine(Convert.ToBase64String(Encoding.UTF8.GetBytes({name})));\n"
        for name in names))


def member_of(path):
    """The constant's name that score2cs gives a score file, as score2cs says (its
    \\u escapes read)."""
    made = subprocess.run([SCORE2CS, "--generate", str(path)], capture_output=True,
                          check=True, timeout=60).stdout.decode()
    name = re.search(r"const string (\S+) =", made).group(1)
    return re.sub(r"\\u([0-9A-F]{4})", lambda escape: chr(int(escape.group(1), 16)), name)


class Project:
    """A fresh project in a folder of its own, restored offline from the package's
    folder into an empty package cache."""

    def __init__(self, root, items, properties="", folder="Consumer"):
        self.root = pathlib.Path(root)
        self.path = self.root / folder
        self.path.mkdir(parents=True)
        properties = "\n    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>" + properties
        (self.path / "Consumer.csproj").write_text(csharp.PACKAGE_PROJECT.format(
            version=VERSION, items=items, properties=properties, root_namespace="Consumer"))
        (self.root / "nuget.config").write_text(csharp.FOLDER_FEED.format(feed=PACKAGES))
        self.cache = self.root / f"packages {ODD}"
        self.environment = dict(csharp.DOTNET_ENVIRONMENT, NUGET_PACKAGES=str(self.cache))

    def write(self, name, data):
        path = self.path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(data, str):
            path.write_text(data)
        else:
            path.write_bytes(data)
        return path

    def dotnet(self, *arguments, ok=True):
        done = subprocess.run(["dotnet", *arguments, "--disable-build-servers", "-nologo"],
                              cwd=self.path, capture_output=True, text=True, timeout=600,
                              env=self.environment)
        if ok and done.returncode != 0:
            raise AssertionError(done.stdout + done.stderr)
        return done

    def build(self, *options, ok=True):
        return self.dotnet("build", "-v:n", *options, ok=ok)

    def printed(self, count):
        ran = subprocess.run(["dotnet", str(self.path / "bin/Debug/net10.0/Consumer.dll")],
                             capture_output=True, timeout=120, env=self.environment)
        if ran.returncode != 0:
            raise AssertionError(ran.stderr.decode())
        lines = ran.stdout.decode().splitlines()
        return [base64.b64decode(line).decode() for line in lines[:count]]

    def generated(self):
        """Each made C# file, by its path under the output folder, with its time."""
        folder = self.path / "obj/Debug/net10.0/score2cs"
        return {path.relative_to(folder).as_posix(): path.stat().st_mtime_ns
                for path in folder.rglob("*.g.cs")}

    def program(self):
        return self.cache / f"score2cs.build/{VERSION}/tools/linux-x64/score2cs"


def check_fixtures(test, program):
    """Every fixture through `program`, exact."""
    for score in sorted(harness.fixtures().glob("*.score")):
        with test.subTest(score.name):
            ran = subprocess.run([program], input=score.read_bytes(), capture_output=True,
                                 timeout=60)
            test.assertEqual((ran.stdout, ran.stderr, ran.returncode),
                             (score.with_suffix(".out").read_bytes(), b"", 0))


def check_worked_example_under_wine(test, exe):
    """The Windows program `exe` on the worked example under Wine, exact."""
    score = (harness.fixtures() / "worked_example.score").read_bytes()
    expected = (harness.fixtures() / "worked_example.out").read_bytes()
    prefix = wine.Prefix(exe)
    try:
        output, errors, status = prefix.run_exe(exe, wine.windows_lines(score))
    finally:
        prefix.close()
    test.assertEqual((output, errors, status), (wine.windows_lines(expected), b"", 0))


def user_home_entries():
    """What the user's ~/.dotnet and ~/.nuget hold: each path under them."""
    entries = set()
    for folder in (".dotnet", ".nuget"):
        root = pathlib.Path(os.path.expanduser("~")) / folder
        if root.is_dir():
            entries.update(str(path) for path in root.rglob("*"))
    return entries


def errors_of(build):
    """The distinct errors of a build's log (MSBuild repeats them in its summary)."""
    return sorted({re.sub(r"^\d+>", "", line.strip()) for line in build.stdout.splitlines()
                   if ": error " in line})


class Consumer(unittest.TestCase):
    """One project through the package's life: build, run, build again, edit, fail,
    clean, and a design-time build."""

    project_type = Project  # test_nuget_source_build.py runs these on its own

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.project = cls.project_type(cls.directory.name, CONSUMER_ITEMS)
        cls.values = {}
        for score in sorted(harness.fixtures().glob("*.score")):
            if score.stem in test_csharp.LEFT_OUT:
                continue
            copy = cls.project.write(f"scores/{score.name}", score.read_bytes())
            cls.values[f"Consumer.Scores.{member_of(copy)}"] = \
                test_csharp.FIXTURE_VALUES[score.stem]
        tune = cls.project.write("scores/my-tune 2.score", b'a\\tb "c"\n\xe2\x99\xaf\n')
        cls.values[f"Consumer.Scores.{member_of(tune)}"] = 'a\tb "c" \u266f '
        cls.project.write("other/lead.score", b"lead\xe2\x80\xa8line\n")
        cls.values["Band.Voices.Lead"] = "lead\u2028line "
        cls.project.write("Program.cs", program_of(cls.values))

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def printed_values(self):
        return dict(zip(self.values, self.project.printed(len(self.values))))

    def test_the_life_of_a_project(self):
        project = self.project
        first = project.build()
        self.assertIn(f"score2cs made the C# files of {len(self.values)} scores.", first.stdout)
        self.assertEqual(self.printed_values(), self.values)
        made = project.generated()
        self.assertEqual(len(made), len(self.values))

        with self.subTest("a build with no change runs nothing"):
            again = project.build()
            self.assertIn(GENERATE_SKIPPED, again.stdout)
            self.assertIn('Skipping target "CoreCompile"', again.stdout)
            self.assertEqual(project.generated(), made)

        with self.subTest("an edited score is made again, alone"):
            edited = project.path / "scores" / "worked_example.score"
            edited.write_bytes(b"changed\n")
            self.values["Consumer.Scores.WorkedExample"] = "changed "
            project.build()
            self.assertEqual(self.printed_values(), self.values)
            changed = {name for name, mtime in project.generated().items() if made[name] != mtime}
            self.assertEqual(len(changed), 1)
            self.assertEqual(changed, {"scores/worked_example.score.g.cs"})

        with self.subTest("an edit that leaves the C# text alone compiles nothing"):
            edited.write_bytes(b"\nchanged\n\n")  # blank lines are dropped
            unchanged = project.generated()
            after = project.build()
            self.assertNotIn(GENERATE_SKIPPED, after.stdout)
            self.assertIn('Skipping target "CoreCompile"', after.stdout)
            self.assertEqual(project.generated(), unchanged)

        with self.subTest("a score that is not UTF-8 fails with its file and line, once"):
            bad = project.write("scores/bad.score", b"fine\ncaf\xe9\n")
            failed = project.build(ok=False)
            self.assertNotEqual(failed.returncode, 0)
            self.assertEqual(errors_of(failed), [
                f"{bad}(2,4): error S2C001: the score is not UTF-8 text; save it as UTF-8 "
                f"[{project.path / 'Consumer.csproj'}]"])
            bad.unlink()

        with self.subTest("two scores that give one constant"):
            twin = project.write("other/empty.score", b"x\n")
            project_file = project.path / "Consumer.csproj"
            text = project_file.read_text()
            project_file.write_text(text.replace('<Score Include="scores/*.score" />',
                                                 '<Score Include="scores/*.score" />\n'
                                                 '    <Score Include="other/empty.score" />'))
            failed = project.build(ok=False)
            self.assertEqual(errors_of(failed), [
                f"{twin} : error S2C101: The scores scores/empty.score and other/empty.score "
                "both give the constant Consumer.Scores.Empty; give one of them another Member. "
                f"[{project_file}]"])
            project_file.write_text(text)
            twin.unlink()

        with self.subTest("Score2CsPath names the program to run"):
            missing = project.path / "no-such-score2cs"
            failed = project.build(f"-p:Score2CsPath={missing}", ok=False)
            self.assertIn(f"{project.path / 'Consumer.csproj'} : error S2C103: There is no "
                          f"score2cs at '{missing}', which "
                          "Score2CsPath names.", failed.stdout)
            copy = project.path / "tools" / "score2cs"
            copy.parent.mkdir()
            shutil.copy(project.program(), copy)
            self.assertNotIn(GENERATE_SKIPPED, project.build(f"-p:Score2CsPath={copy}").stdout)
            self.assertNotIn(GENERATE_SKIPPED, project.build().stdout)
            self.assertIn(GENERATE_SKIPPED, project.build().stdout)

        with self.subTest("clean removes what was made"):
            project.dotnet("clean", "-v:q")
            self.assertEqual(project.generated(), {})

        with self.subTest("a design-time build makes the files and compiles them"):
            listed = project.dotnet("msbuild", "-t:CoreCompile", "-p:DesignTimeBuild=true",
                                    "-p:SkipCompilerExecution=true",
                                    "-p:ProvideCommandLineArgs=true", "-getItem:Compile")
            self.assertEqual(len(project.generated()), len(self.values))
            for name in project.generated():
                self.assertIn(f"obj/Debug/net10.0/score2cs/{name}", listed.stdout)
            self.assertFalse((project.path / "obj/Debug/net10.0/Consumer.dll").exists())


class Setups(unittest.TestCase):
    """The setups that users have, each a fresh project."""

    project_type = Project

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.root = pathlib.Path(self.directory.name)

    def project(self, items='    <Score Include="scores/*.score" />', properties="",
                folder="Consumer"):
        return self.project_type(self.root, items, properties, folder)

    def test_odd_characters_in_every_path(self):
        project = self.project(folder=f"Consumer {ODD}")
        score = project.write(f"scores/tune {ODD}.score", b'a "b"\n')
        project.write("Program.cs", program_of([f"Consumer.Scores.{member_of(score)}"]))
        project.build()
        self.assertEqual(project.printed(1), ['a "b" '])

    def test_a_deleted_score_is_gone_at_the_next_build(self):
        project = self.project()
        project.write("scores/a.score", b"a\n")
        gone = project.write("scores/b.score", b"b\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A", "Consumer.Scores.B"]))
        project.build()
        gone.unlink()
        failed = project.build(ok=False)
        self.assertIn("error CS0117: 'Scores' does not contain a definition for 'B'", failed.stdout)
        self.assertEqual(list(project.generated()), ["scores/a.score.g.cs"])

    def test_root_namespace_from_directory_build_props(self):
        project = self.project(properties="")
        project.write("scores/a.score", b"a\n")
        project.write("Program.cs", program_of(["Outer.Scores.A"]))
        props = self.root / "Directory.Build.props"
        props.write_text("<Project><PropertyGroup><RootNamespace>Outer</RootNamespace>"
                         "</PropertyGroup></Project>")
        # The project's own RootNamespace comes later and wins; take it out.
        csproj = project.path / "Consumer.csproj"
        csproj.write_text(csproj.read_text().replace("<RootNamespace>Consumer</RootNamespace>", ""))
        project.build()
        self.assertEqual(project.printed(1), ["a "])
        props.write_text(props.read_text().replace("Outer", "Inner"))
        project.write("Program.cs", program_of(["Inner.Scores.A"]))
        project.build()
        self.assertEqual(project.printed(1), ["a "])

    def test_bad_metadata_gives_one_error_naming_the_score(self):
        cases = [
            ('Member="my tune"', "S2C108", "The Member 'my tune' of the score item "
             "'scores/a.score' is not a C# identifier: U+0020, a space separator, cannot stand "
             "in one."),
            ('Member="a&#xA0;b"', "S2C108", "The Member 'a\u00a0b' of the score item "
             "'scores/a.score' is not a C# identifier: U+00A0, a space separator, cannot stand "
             "in one."),
            ('Class="a-b"', "S2C108", "The Class 'a-b' of the score item 'scores/a.score' is "
             "not a C# identifier: U+002D, a dash, cannot stand in one."),
            ('Namespace="My..App"', "S2C108", "The Namespace 'My..App' of the score item "
             "'scores/a.score' is not a C# namespace name"),
            ('Access="private"', "S2C108", "The Access 'private' of the score item "
             "'scores/a.score' is neither internal nor public."),
            ('Member="Scores"', "S2C109", "The constant of the score item 'scores/a.score' would "
             "have its class's name"),
            # No argument of score2cs can hold a line break: the task refuses it.
            ('Member="a&#10;b"', "S2C110", "The score item 'scores/a.score' or its metadata holds "
             "a line break"),
        ]
        project = self.project(items="")
        score = project.write("scores/a.score", b"a\n")
        project.write("Program.cs", "")
        csproj = project.path / "Consumer.csproj"
        text = csproj.read_text()
        for metadata, code, message in cases:
            with self.subTest(metadata):
                csproj.write_text(text.replace(
                    "  </ItemGroup>", f'    <Score Include="scores/a.score" {metadata} />\n'
                    "  </ItemGroup>"))
                errors = errors_of(project.build(ok=False))
                self.assertEqual(len(errors), 1, errors)
                origin = csproj if code == "S2C110" else score
                self.assertTrue(errors[0].startswith(f"{origin} : error {code}: {message}"),
                                errors[0])

    def test_a_program_without_its_execute_bits(self):
        project = self.project()
        project.write("scores/a.score", b"a\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A"]))
        project.dotnet("restore")
        project.program().chmod(0o644)
        built = project.build()
        self.assertIn("may not be run here; running a copy at", built.stdout)
        self.assertEqual(project.printed(1), ["a "])

    def test_public_scores_with_documentation_and_warnings_as_errors(self):
        project = self.project(items='    <Score Include="scores/*.score" Access="public" />',
                               properties="\n    <GenerateDocumentationFile>true"
                                          "</GenerateDocumentationFile>")
        score = project.write(f"scores/a {ODD}<&>.score", b"a\n")
        project.write("Program.cs", program_of([f"Consumer.Scores.{member_of(score)}"]))
        project.build()
        documentation = (project.path / "bin/Debug/net10.0/Consumer.xml").read_text()
        self.assertIn("T:Consumer.Scores", documentation)
        self.assertIn(f"F:Consumer.Scores.{member_of(score)}", documentation)
        self.assertIn("&lt;&amp;&gt;", documentation)

    def test_a_byte_order_mark_is_no_part_of_the_constant(self):
        project = self.project()
        project.write("scores/a.score", b"\xef\xbb\xbfa\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A"]))
        project.build()
        self.assertEqual(project.printed(1), ["a "])

    def test_dotnet_watch_restarts_on_a_score_edit(self):
        # The score is declared after the package's targets are read.
        project = self.project(items="")
        (self.root / "Directory.Build.targets").write_text(
            '<Project>\n  <ItemGroup>\n    <Score Include="scores/a.score" />\n'
            "  </ItemGroup>\n</Project>\n")
        score = project.write("scores/a.score", b"first\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A"]))
        project.dotnet("build", "-v:q")
        watch = subprocess.Popen(["dotnet", "watch", "--non-interactive", "--no-hot-reload",
                                  "run", "--", "wait"], cwd=project.path, env=project.environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        # A watch that never prints would hold the test: end it after a while.
        watchdog = threading.Timer(300, lambda: os.killpg(watch.pid, signal.SIGKILL))
        watchdog.start()
        try:
            seen = []
            for wanted, then in (("first ", lambda: score.write_bytes(b"second\n")),
                                 ("second ", lambda: None)):
                while True:
                    line = watch.stdout.readline().decode()
                    seen.append(line)
                    self.assertTrue(line, "".join(seen))
                    if line.strip() == base64.b64encode(wanted.encode()).decode():
                        break
                then()
        finally:
            watchdog.cancel()
            os.killpg(watch.pid, signal.SIGTERM)
            watch.wait(timeout=60)

    def test_scores_are_watched_wherever_they_are_declared(self):
        project = self.project()
        project.write("scores/a.score", b"a\n")
        project.write("late.score", b"late\n")
        project.write("made.score", b"made\n")
        (self.root / "Directory.Build.targets").write_text(
            '<Project>\n  <ItemGroup>\n    <Score Include="$(MSBuildProjectDirectory)/late.score" />'
            "\n  </ItemGroup>\n  <!-- A target of the project's own. -->\n"
            '  <Target Name="AddScores" BeforeTargets="Score2CsScores">\n    <ItemGroup>\n'
            '      <Score Include="made.score" />\n    </ItemGroup>\n  </Target>\n</Project>\n')
        project.write("Program.cs", program_of(["Consumer.Scores.A", "Consumer.Scores.Late",
                                                "Consumer.Scores.Made"]))
        project.build()
        self.assertEqual(project.printed(3), ["a ", "late ", "made "])
        listed = subprocess.run(["dotnet", "watch", "--list"], cwd=project.path,
                                capture_output=True, text=True, timeout=600,
                                env=project.environment)
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        for name in ("scores/a.score", "late.score", "made.score"):
            self.assertIn(str(project.path / name), listed.stdout.splitlines())

    def test_the_same_bytes_in_any_folder(self):
        """One git checkout, cloned into two folders, built with Deterministic,
        ContinuousIntegrationBuild and Source Link: the same assembly."""
        if not shutil.which("git"):
            self.skipTest("git is not installed")
        origin = self.root / "origin"
        project = Project(origin, '    <Score Include="scores/**/*.score" />\n'
                          '    <Score Include="../shared/*.score" />',
                          "\n    <Deterministic>true</Deterministic>\n"
                          "    <ContinuousIntegrationBuild>true</ContinuousIntegrationBuild>",
                          folder="App")
        project.write("scores/a.score", b"a\n")
        project.write("scores/deep/b.score", b"b /* open\n")
        (origin / "shared").mkdir()
        (origin / "shared" / "c.score").write_bytes(b"c\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A", "Consumer.Scores.B",
                                                "Consumer.Scores.C"]))
        git = ["git", "-c", "user.name=t", "-c", "user.email=t@example.org",
               "-c", "init.defaultBranch=main"]
        for command in (["init", "-q"], ["add", "-A"], ["commit", "-qm", "app"]):
            subprocess.run([*git, *command], cwd=origin, check=True, capture_output=True)
        dlls = []
        # Not ODD: the SDK's own path map cannot hold some of its characters.
        for folder in ("one", "two/a deeper folder"):
            clone = self.root / folder
            clone.parent.mkdir(parents=True, exist_ok=True)
            subprocess.run([*git, "clone", "-q", str(origin), str(clone)], check=True,
                           capture_output=True)
            subprocess.run([*git, "remote", "set-url", "origin",
                            "https://github.com/example/app.git"], cwd=clone, check=True)
            (clone / "nuget.config").write_text(csharp.FOLDER_FEED.format(feed=PACKAGES))
            built = subprocess.run(
                ["dotnet", "build", "-c", "Release", "-v:n", "--disable-build-servers",
                 "-nologo"], cwd=clone / "App", capture_output=True, text=True, timeout=600,
                env=dict(csharp.DOTNET_ENVIRONMENT, NUGET_PACKAGES=str(clone / "packages")))
            self.assertEqual(built.returncode, 0, built.stdout)
            self.assertIn("b.score(1,3): warning S2C005", built.stdout)
            self.assertTrue((clone / "App/obj/Release/net10.0/Consumer.sourcelink.json").exists(),
                            "Source Link made no file")
            dlls.append((clone / "App/bin/Release/net10.0/Consumer.dll").read_bytes())
        self.assertEqual(dlls[0], dlls[1])

    def test_an_unclosed_comment_warns_with_its_place(self):
        project = self.project()
        project.write("scores/a.score", b"kept\n\t\xe2\x99\xaf /* open\ngone\n")
        project.write("Program.cs", program_of(["Consumer.Scores.A"]))
        built = project.build()
        self.assertIn(f"{project.path / 'scores/a.score'}(2,4): warning S2C005: this block "
                      "comment is never closed", built.stdout)
        # As before: the text up to the comment, and the space that ends a literal.
        self.assertEqual(project.printed(1), ["kept \t\u266f  "])

    def test_utf16_scores_with_a_byte_order_mark(self):
        project = self.project()
        text = 'caf\u00e9 "\U0001d11e"\r\nline\u2028two\n'
        project.write("scores/le.score", b"\xff\xfe" + text.encode("utf-16-le"))
        project.write("scores/be.score", b"\xfe\xff" + text.encode("utf-16-be"))
        project.write("Program.cs", program_of(["Consumer.Scores.Le", "Consumer.Scores.Be"]))
        project.build()
        value = 'caf\u00e9 "\U0001d11e" line\u2028two '
        self.assertEqual(project.printed(2), [value, value])

    def test_a_normal_log_says_how_many_scores_in_one_line(self):
        counts = {}
        for scores in (1, 60):
            with self.subTest(scores=scores):
                project = Project(self.root / str(scores), '    <Score Include="scores/*.score" />')
                for number in range(scores):
                    project.write(f"scores/s{number}.score", f"s{number}\n".encode())
                project.write("Program.cs", "System.Console.WriteLine();\n")
                built = project.build()
                self.assertIn(f"score2cs made the C# files of {scores} "
                              f"{'score' if scores == 1 else 'scores'}.", built.stdout)
                self.assertNotIn("--score", built.stdout)
                counts[scores] = len(built.stdout.splitlines())
                if scores == 1:
                    detailed = project.build("-v:d", "--no-incremental").stdout
                    self.assertIn("--score", detailed)
        # The compiler's command line names each C# file, on one line: 60 scores
        # add no line to the log.
        self.assertEqual(counts[60], counts[1], counts)

    def test_names_of_every_kind_of_character(self):
        """Score files named with a character of each Unicode category build, as
        score2cs names them."""
        project = self.project()
        codes = [code for code in test_csharp_names.code_points()
                 if chr(code) not in "/\\%*?;" and unicodedata.category(chr(code)) != "Cc"]
        for number, code in enumerate(codes):
            project.write(f"scores/{chr(code)}x{number}.score", b"x\n")
            project.write(f"scores/n{number}{chr(code)}x.score", b"x\n")
        project.write("Program.cs", "System.Console.WriteLine();\n")
        project.build()
        self.assertEqual(len(project.generated()), 2 * len(codes))


# The program prints every constant of Consumer.Scores, by name, each time the
# set changes (hot reload may add one to the running program).
REFLECTING_PRINTER = """using System;
using System.Linq;
using System.Reflection;
using System.Text;

const BindingFlags fields = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
string last = "";
while (true)
{
    var printed = new StringBuilder();
    foreach (var field in typeof(Consumer.Scores).GetFields(fields).OrderBy(field => field.Name, StringComparer.Ordinal))
    {
        string value;
        try
        {
            value = Convert.ToBase64String(Encoding.UTF8.GetBytes((string)field.GetRawConstantValue()!));
        }
        catch (Exception)
        {
            value = "-";  // a constant that hot reload added shows no value to reflection
        }
        printed.Append("score ").Append(field.Name).Append(' ').Append(value).Append('\\n');
    }
    if (printed.ToString() != last)
    {
        Console.Write(printed.ToString() + "scores end\\n");
        last = printed.ToString();
    }
    System.Threading.Thread.Sleep(200);
}
"""


class Watch:
    """`dotnet watch run` on a project, its output read line by line; in a
    terminal of its own where keys are to be pressed."""

    def __init__(self, test, project, *options, terminal=False):
        self.test, self.lines, self.seen = test, queue.Queue(), []
        arguments = ["dotnet", "watch", *options, "run"]
        if terminal:
            self.master, slave = pty.openpty()
            self.process = subprocess.Popen(arguments, cwd=project.path, stdin=slave,
                                            stdout=slave, stderr=slave, start_new_session=True,
                                            env=dict(project.environment, TERM="xterm"))
            os.close(slave)
            output = self.master
        else:
            self.process = subprocess.Popen(arguments, cwd=project.path, env=project.environment,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, start_new_session=True)
            output = self.process.stdout.fileno()
        threading.Thread(target=self._read, args=(output,), daemon=True).start()

    def _read(self, output):
        pending = b""
        while True:
            try:
                data = os.read(output, 65536)
            except OSError:  # the terminal closed
                data = b""
            if not data:
                self.lines.put(None)
                return
            pending += data
            *complete, pending = pending.split(b"\n")
            for line in complete:
                # A terminal's output holds escape sequences: colours, modes.
                text = re.sub(r"\x1b(\[[0-9;?]*[A-Za-z]|[=>])", "", line.decode(errors="replace"))
                self.lines.put(text.rstrip("\r"))

    def next_line(self, deadline):
        try:
            line = self.lines.get(timeout=max(1, deadline - time.monotonic()))
        except queue.Empty:
            line = None
        self.test.assertIsNotNone(line, "dotnet watch said:\n" + "\n".join(self.seen[-60:]))
        self.seen.append(line)
        return line

    def scores(self, timeout=300):
        """The next set of constants that the program prints."""
        deadline, printed = time.monotonic() + timeout, None
        while True:
            line = self.next_line(deadline)
            if line.startswith("score "):
                printed = printed or {}
                _, name, value = line.split(" ")
                printed[name] = None if value == "-" else base64.b64decode(value).decode()
            elif line == "scores end":
                # Give the watcher a moment to watch again before the next edit.
                time.sleep(1)
                return printed or {}

    def wait_for(self, text, timeout=300):
        deadline = time.monotonic() + timeout
        while text not in self.next_line(deadline):
            pass

    def press(self, key):
        os.write(self.master, key)

    def close(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.process.stdout is not None:
            self.process.stdout.close()
        else:
            os.close(self.master)


class Teams(unittest.TestCase):
    """What a team meets: defaults in shared files, IDEs, dotnet watch, mistakes
    in the list of scores."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.root = pathlib.Path(self.directory.name)

    def project(self, items='    <Score Include="scores/*.score" />'):
        return Project(self.root, items)

    def scores_everywhere(self):
        """A project with a score in each place one can be declared: the project
        (a wildcard), Directory.Build.props, Directory.Build.targets and a target
        of the project's own."""
        project = self.project()
        project.write("scores/a.score", b"a\n")
        project.write("scores/c.score", b"c\n")
        for name in ("props", "late", "made"):
            project.write(f"{name}.score", f"{name}\n".encode())
        (self.root / "Directory.Build.props").write_text(
            '<Project>\n  <ItemGroup>\n'
            '    <Score Include="$(MSBuildProjectDirectory)/props.score" />\n'
            "  </ItemGroup>\n</Project>\n")
        (self.root / "Directory.Build.targets").write_text(
            '<Project>\n  <ItemGroup>\n'
            '    <Score Include="$(MSBuildProjectDirectory)/late.score" />\n  </ItemGroup>\n'
            '  <Target Name="AddScores" BeforeTargets="Score2CsScores">\n    <ItemGroup>\n'
            '      <Score Include="made.score" />\n    </ItemGroup>\n  </Target>\n</Project>\n')
        project.write("Program.cs", REFLECTING_PRINTER)
        project.dotnet("build", "-v:q")
        return project, {"A": "a ", "C": "c ", "Props": "props ", "Late": "late ", "Made": "made "}

    def test_dotnet_watch_without_hot_reload_restarts_on_every_score_change(self):
        project, expected = self.scores_everywhere()
        watch = Watch(self, project, "--non-interactive", "--no-hot-reload")
        self.addCleanup(watch.close)
        self.assertEqual(watch.scores(), expected)
        for path, key in (("scores/a.score", "A"), ("props.score", "Props"),
                          ("late.score", "Late"), ("made.score", "Made")):
            with self.subTest(path):
                project.write(path, f"edited {key}\n".encode())
                expected[key] = f"edited {key} "
                self.assertEqual(watch.scores(), expected)
        with self.subTest("a score deleted under the wildcard"):
            (project.path / "scores/c.score").unlink()
            del expected["C"]
            self.assertEqual(watch.scores(), expected)

    def test_dotnet_watch_with_hot_reload(self):
        # Hot reload applies changes to C# code, and takes a file added under a
        # wildcard: the score's constant joins the running program. An edited
        # or deleted score is seen, and Ctrl+R restarts the program with it.
        project, expected = self.scores_everywhere()
        watch = Watch(self, project, terminal=True)
        self.addCleanup(watch.close)
        self.assertEqual(watch.scores(), expected)
        with self.subTest("a score added under the wildcard"):
            added = project.write("scores/b.score", b"b\n")
            expected["B"] = "b "
            self.assertEqual(watch.scores(), expected)
        with self.subTest("a score edited, then Ctrl+R"):
            project.write("scores/a.score", b"edited\n")
            watch.wait_for("scores/a.score")
            watch.press(b"\x12")
            expected["A"] = "edited "
            self.assertEqual(watch.scores(), expected)
        with self.subTest("a score deleted, then Ctrl+R"):
            added.unlink()
            watch.wait_for("scores/b.score")
            watch.press(b"\x12")
            del expected["B"]
            self.assertEqual(watch.scores(), expected)

    def test_metadata_defaults_from_an_item_definition_group_in_any_file(self):
        group = ("  <ItemDefinitionGroup>\n    <Score>\n      <Access>public</Access>\n"
                 "      <Class>Tunes</Class>\n    </Score>\n  </ItemDefinitionGroup>\n")
        items = ('    <Score Include="scores/a.score" />\n'
                 '    <Score Include="scores/b.score" Class="Other" />\n'
                 '    <Score Include="scores/c.score" Access="" />')
        project = self.project(items)
        for name in "abc":
            project.write(f"scores/{name}.score", f"{name}\n".encode())
        project.write("Program.cs", program_of([]))
        csproj = project.path / "Consumer.csproj"
        text = csproj.read_text()
        places = {
            "Directory.Build.props": self.root / "Directory.Build.props",
            "the project file": None,
            "Directory.Build.targets": self.root / "Directory.Build.targets",
        }
        for place, path in places.items():
            with self.subTest(place):
                if path is None:
                    csproj.write_text(text.replace("  <ItemGroup>", group + "  <ItemGroup>", 1))
                else:
                    path.write_text(f"<Project>\n{group}</Project>\n")
                project.build()
                made = {name: (project.path / f"obj/Debug/net10.0/score2cs/scores/{name}.score.g.cs")
                        .read_text() for name in "abc"}
                self.assertIn("public static partial class Tunes", made["a"])
                self.assertIn("public const string A =", made["a"])
                # The item's own metadata over the default; empty leaves it to score2cs.
                self.assertIn("public static partial class Other", made["b"])
                self.assertIn("internal const string C =", made["c"])
                self.assertIn("static partial class Tunes", made["c"])
                csproj.write_text(text)
                if path is not None:
                    path.unlink()

    def test_a_design_time_build_warns_of_bad_scores_and_keeps_the_command_line(self):
        project = self.project()
        project.write("scores/good.score", b"good\n")
        kept = project.write("scores/kept.score", b"kept\n")
        project.write("Program.cs", program_of(["Consumer.Scores.Good"]))
        project.build()
        # A score that was good keeps its last C# file; one never made has none.
        kept.write_bytes(b"a \\m b\n")
        bad = project.write("scores/bad.score", b"fine\nx \\l\n")
        csproj = project.path / "Consumer.csproj"
        csproj.write_text(csproj.read_text().replace(
            "  </ItemGroup>", '    <Score Include="scores/missing.score" />\n  </ItemGroup>'))
        design = project.dotnet("msbuild", "-t:CoreCompile", "-p:DesignTimeBuild=true",
                                "-p:SkipCompilerExecution=true", "-p:ProvideCommandLineArgs=true",
                                "-getItem:CscCommandLineArgs")
        # With -getItem the log goes to standard error, the items to standard output.
        warnings = sorted({line.strip() for line in design.stderr.splitlines()
                           if ": warning S2C" in line})
        self.assertEqual(warnings, [
            f"{csproj} : warning S2C104: The score file 'scores/missing.score' does not exist.",
            f"{bad}(2,3): warning S2C002: \\l is no C# escape sequence [{csproj}]",
            f"{kept}(1,3): warning S2C002: \\m is no C# escape sequence [{csproj}]",
        ])
        self.assertNotIn(": error ", design.stdout + design.stderr)
        arguments = [item["Identity"] for item in
                     json.loads(design.stdout[design.stdout.index("{"):])["Items"]
                     ["CscCommandLineArgs"]]
        self.assertIn("Program.cs", arguments)
        self.assertIn("obj/Debug/net10.0/score2cs/scores/good.score.g.cs", arguments)
        self.assertIn("obj/Debug/net10.0/score2cs/scores/kept.score.g.cs", arguments)
        self.assertFalse([argument for argument in arguments if "bad.score" in argument
                          or "missing.score" in argument], arguments)
        with self.subTest("the project opens in an editor's workspace"):
            if csharp.workspace_loader_missing:
                self.skipTest(csharp.workspace_loader_missing)
            loaded = csharp.load_with_workspace(project.path / "Consumer.csproj",
                                                environment=project.environment)
            # MSBuildWorkspace hands on each warning of the design-time build
            # as a diagnostic ("Msbuild failed when processing the file ...
            # with message: ..."), these too; the project loads whole: every
            # file of the compiler's command line, none that is not there.
            self.assertEqual(sorted(failure.split(" with message: ")[1]
                                    for failure in loaded["failures"]),
                             ["The score file 'scores/missing.score' does not exist.",
                              "\\l is no C# escape sequence", "\\m is no C# escape sequence"])
            documents = [pathlib.Path(path) for path in loaded["documents"]]
            self.assertTrue(all(path.exists() for path in documents), documents)
            self.assertIn("Consumer.AssemblyInfo.cs", [path.name for path in documents])
            self.assertEqual(loaded["errors"], [])
            self.assertEqual(loaded["constants"], {"Consumer.Scores.Good": "good ",
                                                   "Consumer.Scores.Kept": "kept "})
        with self.subTest("the build fails as ever"):
            errors = errors_of(project.build(ok=False))
            self.assertEqual(sorted(error.split(": error ")[1][:6] for error in errors),
                             ["S2C002", "S2C002", "S2C104"], errors)

    def test_two_items_with_one_file_give_one_error_naming_both(self):
        project = self.project('    <Score Include="music/tune.score" />\n'
                               '    <Score Include="music/tune.score" Member="Theme" />')
        project.write("music/tune.score", b"tune\n")
        project.write("Program.cs", program_of([]))
        errors = errors_of(project.build(ok=False))
        csproj = project.path / "Consumer.csproj"
        self.assertEqual(errors, [
            f"{csproj} : error S2C112: The score items 'music/tune.score' and 'music/tune.score' "
            "(Member 'Theme') make the same file; give each score once."])

    def test_paths_that_differ_in_case_are_two_scores_where_the_system_tells_them_apart(self):
        project = self.project('    <Score Include="music/Tune2.score" />\n'
                               '    <Score Include="music/tune2.score" Member="Other" />')
        project.write("music/Tune2.score", b"upper\n")
        project.write("music/tune2.score", b"lower\n")
        project.write("Program.cs", program_of(["Consumer.Scores.Tune2", "Consumer.Scores.Other"]))
        project.build()
        self.assertEqual(project.printed(2), ["upper ", "lower "])

class Languages(unittest.TestCase):
    """Score2Cs.Build in an F# and a VB project: one error with Score items, and
    nothing at all without."""

    PROJECTS = {
        "F#": ("App.fsproj", '<Compile Include="Program.fs" />', "Program.fs",
               'printfn "hello"\n'),
        "VB": ("App.vbproj", "", "Program.vb",
               'Module Program\n    Sub Main()\n        System.Console.WriteLine("hello")\n'
               "    End Sub\nEnd Module\n"),
    }

    def test_fsharp_and_vb(self):
        for language, (project_file, compile, program, text) in self.PROJECTS.items():
            for items in ("", '<Score Include="a.score" />'):
                with self.subTest(language, items=items), tempfile.TemporaryDirectory() as root:
                    root = pathlib.Path(root)
                    (root / "nuget.config").write_text(csharp.FOLDER_FEED.format(feed=PACKAGES))
                    (root / project_file).write_text(
                        '<Project Sdk="Microsoft.NET.Sdk">\n  <PropertyGroup>\n'
                        "    <OutputType>Exe</OutputType>\n"
                        "    <TargetFramework>net10.0</TargetFramework>\n  </PropertyGroup>\n"
                        f"  <ItemGroup>\n    {compile}\n"
                        f'    <PackageReference Include="Score2Cs.Build" Version="{VERSION}" '
                        f'PrivateAssets="all" />\n    {items}\n  </ItemGroup>\n</Project>\n')
                    (root / program).write_text(text)
                    (root / "a.score").write_bytes(b"a\n")
                    built = subprocess.run(
                        ["dotnet", "build", "-v:n", "--disable-build-servers", "-nologo"],
                        cwd=root, capture_output=True, text=True, timeout=600,
                        env=dict(csharp.DOTNET_ENVIRONMENT, NUGET_PACKAGES=str(root / "pk")))
                    if not items:
                        self.assertEqual(built.returncode, 0, built.stdout)
                        for target in ("_Score2CsPrepare:", "Score2CsGenerate:"):
                            self.assertNotIn(target, built.stdout)
                        continue
                    self.assertNotEqual(built.returncode, 0)
                    errors = errors_of(built)
                    self.assertEqual(len(errors), 1, errors)
                    self.assertTrue(errors[0].startswith(f"{root / project_file} : error S2C111"),
                                    errors[0])
                    self.assertIn("error S2C111: Score2Cs.Build makes C# constants of Score "
                                  f"items, and this project is {language}; use the Score items "
                                  "in a C# project.", errors[0])


class Example(unittest.TestCase):
    def test_example_project_builds_and_runs(self):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            shutil.copytree(EXAMPLES / "TuneBuild", root / "examples" / "TuneBuild",
                            ignore=shutil.ignore_patterns("bin", "obj"))
            shutil.copy(EXAMPLES / "tune.score", root / "examples" / "tune.score")
            shutil.copytree(PACKAGES, root / "build" / "package",
                            ignore=shutil.ignore_patterns("linux", "_CPack_Packages"))
            ran = subprocess.run(["dotnet", "run", "--disable-build-servers", "--project",
                                  root / "examples" / "TuneBuild"], capture_output=True,
                                 timeout=600, env=dict(csharp.DOTNET_ENVIRONMENT,
                                                       NUGET_PACKAGES=str(root / "packages")))
        self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)
        self.assertEqual(ran.stdout.decode().splitlines(), test_csharp.Example.PRINTED)


class DotnetTool(unittest.TestCase):
    """The .NET tool score2cs, installed offline from the folder feed into an empty
    package cache in each way the CLI has."""

    RIDS = {"linux-x64": "score2cs", "linux-arm64": "score2cs", "win-x64": "score2cs.exe"}

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.root = pathlib.Path(self.directory.name)
        (self.root / "nuget.config").write_text(csharp.FOLDER_FEED.format(feed=PACKAGES))
        self.environment = dict(csharp.DOTNET_ENVIRONMENT,
                                NUGET_PACKAGES=str(self.root / "packages"))

    def dotnet(self, *arguments, cwd=None, stdin=b""):
        done = subprocess.run(["dotnet", *arguments], cwd=cwd or self.root, input=stdin,
                              capture_output=True, timeout=600, env=self.environment)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode())
        return done

    def check_worked_example(self, command, cwd=None):
        score = (harness.fixtures() / "worked_example.score").read_bytes()
        ran = subprocess.run(command, cwd=cwd or self.root, input=score, capture_output=True,
                             timeout=300, env=self.environment)
        self.assertEqual((ran.stdout, ran.stderr, ran.returncode),
                         ((harness.fixtures() / "worked_example.out").read_bytes(), b"", 0))

    def test_installed_into_a_tool_path_converts_every_fixture(self):
        self.dotnet("tool", "install", "--tool-path", "tools", "score2cs", "--version", VERSION)
        check_fixtures(self, self.root / "tools" / "score2cs")

    def test_from_a_local_manifest(self):
        self.dotnet("new", "tool-manifest")
        self.dotnet("tool", "install", "score2cs", "--version", VERSION)
        self.check_worked_example(["dotnet", "tool", "run", "score2cs"])

    def test_run_once_with_dotnet_tool_exec_and_dnx(self):
        self.check_worked_example(["dotnet", "tool", "exec", f"score2cs@{VERSION}", "--yes"])
        dnx = pathlib.Path(os.path.realpath(shutil.which("dotnet"))).parent / "dnx"
        if not dnx.exists():
            self.skipTest(f"no dnx beside dotnet ({dnx})")
        self.check_worked_example([str(dnx), f"score2cs@{VERSION}", "--yes"])

    def test_pointer_names_a_package_for_each_platform(self):
        with zipfile.ZipFile(PACKAGES / f"score2cs.{VERSION}.nupkg") as package:
            settings = package.read("tools/any/any/DotnetToolSettings.xml").decode()
            self.assertIn('<packageType name="DotnetTool" />', package.read("score2cs.nuspec")
                          .decode())
        for rid in self.RIDS:
            self.assertIn(f'RuntimeIdentifier="{rid}" Id="score2cs.{rid}"', settings)
        # Windows on Arm runs the x64 program.
        self.assertIn('RuntimeIdentifier="win-arm64" Id="score2cs.win-x64"', settings)

    def test_each_platform_carries_the_build_package_program(self):
        with zipfile.ZipFile(PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg") as build:
            for rid, name in self.RIDS.items():
                with self.subTest(rid), \
                        zipfile.ZipFile(PACKAGES / f"score2cs.{rid}.{VERSION}.nupkg") as tool:
                    self.assertEqual(tool.read(f"tools/any/{rid}/{name}"),
                                     build.read(f"tools/{rid}/{name}"))
                    self.assertIn(f'EntryPoint="{name}" Runner="executable"',
                                  tool.read(f"tools/any/{rid}/DotnetToolSettings.xml").decode())

    def test_win_x64_program_under_wine(self):
        if wine.MISSING:
            self.skipTest(wine.MISSING)
        with zipfile.ZipFile(PACKAGES / f"score2cs.win-x64.{VERSION}.nupkg") as package:
            exe = package.extract("tools/any/win-x64/score2cs.exe", self.root)
        check_worked_example_under_wine(self, exe)


class NativePrograms(unittest.TestCase):
    """Each program in the package on the worked example, exact."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.directory.name)
        with zipfile.ZipFile(PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg") as package:
            cls.names = package.namelist()
            package.extractall(cls.root)
        cls.score = (harness.fixtures() / "worked_example.score").read_bytes()
        cls.expected = (harness.fixtures() / "worked_example.out").read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def program(self, rid, name):
        path = self.root / "tools" / rid / name
        path.chmod(0o755)
        return path

    def test_package_holds_the_build_files_and_three_programs(self):
        for name in ("build/Score2Cs.Build.props", "build/Score2Cs.Build.targets",
                     "tasks/netstandard2.0/Score2Cs.Build.Tasks.dll",
                     "tools/linux-x64/score2cs", "tools/linux-arm64/score2cs",
                     "tools/win-x64/score2cs.exe", "README.md"):
            self.assertIn(name, self.names)
        self.assertNotIn("lib/", " ".join(self.names))

    def test_linux_programs_are_static(self):
        if not shutil.which("file"):
            self.skipTest("file is not installed")
        for rid in ("linux-x64", "linux-arm64"):
            described = subprocess.run(["file", "-b", self.program(rid, "score2cs")],
                                       capture_output=True, text=True, check=True).stdout
            self.assertIn("statically linked", described, rid)

    def test_linux_x64(self):
        result = subprocess.run([self.program("linux-x64", "score2cs")], input=self.score,
                                capture_output=True, timeout=60)
        self.assertEqual((result.stdout, result.returncode), (self.expected, 0))

    def test_linux_arm64_under_qemu(self):
        qemu = shutil.which("qemu-aarch64")
        if not qemu:
            self.skipTest("no qemu-aarch64 (qemu-user)")
        result = subprocess.run([qemu, self.program("linux-arm64", "score2cs")], input=self.score,
                                capture_output=True, timeout=120)
        self.assertEqual((result.stdout, result.returncode), (self.expected, 0))

    def test_win_x64_under_wine(self):
        if wine.MISSING:
            self.skipTest(wine.MISSING)
        check_worked_example_under_wine(self, str(self.program("win-x64", "score2cs.exe")))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PACKAGES = pathlib.Path(sys.argv.pop(1)).resolve()
    if not (PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg").exists():
        harness.skip(f"no Score2Cs.Build.{VERSION}.nupkg in {PACKAGES}: it is packed where "
                     "dotnet and g++-aarch64-linux-gnu are installed")
    if not shutil.which("dotnet"):
        harness.skip("no .NET SDK: dotnet is not on the path")
    # The package's own program names the constants that the tests expect.
    home = user_home_entries()
    with tempfile.TemporaryDirectory() as programs, \
            zipfile.ZipFile(PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg") as package:
        SCORE2CS = package.extract("tools/linux-x64/score2cs", programs)
        os.chmod(SCORE2CS, 0o755)
        result = unittest.main(exit=False).result
    # The tests leave the user's home alone: dotnet and NuGet had one of their own.
    added = sorted(user_home_entries() - home)
    if added:
        print("FAIL: the tests added to the user's home:", *added[:20], sep="\n  ")
    sys.exit(0 if result.wasSuccessful() and not added else 1)
