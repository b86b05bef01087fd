"""Score2Cs.Build, the NuGet package in a folder made by `cmake --workflow --preset
package`, as a C# project uses it: restored offline from that folder into an empty
package cache, built, run and built again; and the native programs inside it, each
on its own platform (qemu-aarch64 and Wine run the foreign ones).

    python3 tests/e2e/test_nuget_package.py build/package
"""

import base64
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import csharp
import harness
import test_csharp
import wine

VERSION = "1.2.0"
EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"

PROJECT = """<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net10.0</TargetFramework>
    <LangVersion>latest</LangVersion>
    <Nullable>enable</Nullable>
    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>
    <RootNamespace>Consumer</RootNamespace>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Score2Cs.Build" Version="{version}" PrivateAssets="all" />
    <Score Include="scores/*.score" />
    <Score Include="other/lead.score" Member="Lead" Class="Voices" Namespace="Band"
           Access="public" />
  </ItemGroup>
</Project>
"""

FEED = """<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="local" value="{feed}" />
  </packageSources>
</configuration>
"""


def member_of(stem):
    """The constant's name that the package gives a fixture's file."""
    return "".join(word[:1].upper() + word[1:] for word in stem.split("_"))


class Consumer(unittest.TestCase):
    """One project through the package's life: build, run, build again, edit, fail,
    clean, and a design-time build."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.directory.name)
        cls.project = root / "Consumer"
        (cls.project / "scores").mkdir(parents=True)
        (cls.project / "other").mkdir()
        cls.values = {}
        for score in sorted(harness.fixtures().glob("*.score")):
            if score.stem in test_csharp.LEFT_OUT:
                continue
            shutil.copy(score, cls.project / "scores" / score.name)
            cls.values[f"Consumer.Scores.{member_of(score.stem)}"] = \
                test_csharp.FIXTURE_VALUES[score.stem]
        (cls.project / "scores" / "my-tune 2.score").write_bytes(b'a\\tb "c"\n\xe2\x99\xaf\n')
        cls.values["Consumer.Scores.MyTune2"] = 'a\tb "c" \u266f '
        (cls.project / "other" / "lead.score").write_bytes(b"lead\xe2\x80\xa8line\n")
        cls.values["Band.Voices.Lead"] = "lead\u2028line "
        (cls.project / "Consumer.csproj").write_text(PROJECT.format(version=VERSION))
        (cls.project / "Program.cs").write_text(
            "using System;\nusing System.Text;\n\n" + "".join(
                f"Console.WriteLine(Convert.ToBase64String(Encoding.UTF8.GetBytes({name})));\n"
                for name in cls.values))
        (root / "nuget.config").write_text(FEED.format(feed=PACKAGES))
        cls.environment = dict(csharp.DOTNET_ENVIRONMENT, NUGET_PACKAGES=str(root / "packages"))

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def dotnet(self, *arguments, ok=True):
        done = subprocess.run(["dotnet", *arguments, "--disable-build-servers", "-nologo"],
                              cwd=self.project, capture_output=True, text=True, timeout=600,
                              env=self.environment)
        if ok:
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done

    def build(self, ok=True):
        return self.dotnet("build", "-v:n", ok=ok)

    def printed_values(self):
        ran = subprocess.run(["dotnet", str(self.project / "bin/Debug/net10.0/Consumer.dll")],
                             capture_output=True, timeout=120, env=self.environment)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        lines = ran.stdout.decode().splitlines()
        return {name: base64.b64decode(line).decode() for name, line in zip(self.values, lines)}

    def generated(self):
        folder = self.project / "obj/Debug/net10.0/score2cs"
        return {path.name: path.stat().st_mtime_ns for path in folder.glob("*.g.cs")}

    def test_the_life_of_a_project(self):
        first = self.build()
        self.assertIn("--generate", first.stdout)
        self.assertEqual(self.printed_values(), self.values)
        made = self.generated()
        self.assertEqual(len(made), len(self.values))

        with self.subTest("a build with no change runs nothing"):
            again = self.build()
            self.assertNotIn("--generate", again.stdout)
            self.assertEqual(self.generated(), made)

        with self.subTest("an edited score is made again, alone"):
            edited = self.project / "scores" / "worked_example.score"
            edited.write_bytes(b"changed\n")
            self.values["Consumer.Scores.WorkedExample"] = "changed "
            after = self.build()
            self.assertEqual(after.stdout.count("--generate"), 1)
            self.assertEqual(self.printed_values(), self.values)
            changed = {name for name, mtime in self.generated().items() if made[name] != mtime}
            self.assertEqual(len(changed), 1)
            self.assertTrue(next(iter(changed)).startswith("worked_example."))

        with self.subTest("a score that is not UTF-8 fails with its file and line"):
            bad = self.project / "scores" / "bad.score"
            bad.write_bytes(b"fine\ncaf\xe9\n")
            failed = self.build(ok=False)
            self.assertNotEqual(failed.returncode, 0)
            self.assertIn(f"{bad}(2): error S2C001: the score is not UTF-8 text", failed.stdout)
            bad.unlink()

        with self.subTest("two scores that give one constant"):
            twin = self.project / "other" / "empty.score"
            twin.write_bytes(b"x\n")
            project = self.project / "Consumer.csproj"
            text = project.read_text()
            project.write_text(text.replace('<Score Include="scores/*.score" />',
                                            '<Score Include="scores/*.score" />\n'
                                            '    <Score Include="other/empty.score" />'))
            failed = self.build(ok=False)
            self.assertIn("error S2C101: The scores scores/empty.score and other/empty.score both "
                          "give the constant Consumer.Scores.Empty", failed.stdout)
            project.write_text(text)
            twin.unlink()

        with self.subTest("Score2CsPath names the program to run"):
            missing = self.project / "no-such-score2cs"
            failed = self.dotnet("build", "-v:n", f"-p:Score2CsPath={missing}", ok=False)
            self.assertIn(f"error S2C103: There is no score2cs at '{missing}', which "
                          "Score2CsPath names.", failed.stdout)

        with self.subTest("clean removes what was made"):
            self.dotnet("clean", "-v:q")
            self.assertEqual(self.generated(), {})

        with self.subTest("a design-time build makes the files and compiles them"):
            listed = self.dotnet("msbuild", "-t:CoreCompile", "-p:DesignTimeBuild=true",
                                 "-p:SkipCompilerExecution=true", "-p:ProvideCommandLineArgs=true",
                                 "-getItem:Compile")
            self.assertEqual(len(self.generated()), len(self.values))
            for name in self.generated():
                self.assertIn(f"obj/Debug/net10.0/score2cs/{name}", listed.stdout)
            self.assertFalse((self.project / "obj/Debug/net10.0/Consumer.dll").exists())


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
        exe = str(self.program("win-x64", "score2cs.exe"))
        prefix = wine.Prefix(exe)
        try:
            output, errors, status = prefix.run_exe(exe, wine.windows_lines(self.score))
        finally:
            prefix.close()
        self.assertEqual((output, errors, status), (wine.windows_lines(self.expected), b"", 0))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PACKAGES = pathlib.Path(sys.argv.pop(1)).resolve()
    if not (PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg").exists():
        harness.skip(f"no Score2Cs.Build.{VERSION}.nupkg in {PACKAGES}: it is packed where "
                     "dotnet and g++-aarch64-linux-gnu are installed")
    if not shutil.which("dotnet"):
        harness.skip("no .NET SDK: dotnet is not on the path")
    unittest.main()
