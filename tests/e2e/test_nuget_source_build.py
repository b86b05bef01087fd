"""Score2Cs.Build where it carries no program for the machine: score2cs built from
the sources in the package, with Score2CsBuildFromSource=true, restored offline
from the folder that `cmake --workflow --preset package` made into an empty
package cache, into an empty cache folder of the user's. Then the sources alone,
built as the task builds them, with warnings as errors by each compiler here.

    python3 tests/e2e/test_nuget_source_build.py build/package
"""

import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

import harness
import test_nuget_package as package_test
import wine

VERSION = package_test.VERSION
FROM_SOURCE = "\n    <Score2CsBuildFromSource>true</Score2CsBuildFromSource>"
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
ROOT = None  # a folder for the whole run, made in main


def stand_in(path, script):
    """A program at `path` that runs the shell lines `script`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/bin/sh\n" + script + "\n")
    path.chmod(0o755)
    return path


def counting(path, compiler, count_file, *options, pause=0):
    """A compiler that adds a line to `count_file` each time it runs, waits `pause`
    seconds, then runs `compiler` with `options` and its arguments."""
    return stand_in(path, f"echo run >> {shlex.quote(str(count_file))}\nsleep {pause}\n"
                          f"exec {shlex.join([compiler, *options])} \"$@\"")


def runs_of(count_file):
    return len(count_file.read_text().splitlines()) if count_file.exists() else 0


def built_program(cache):
    """Where the task keeps the program that it built in the cache folder `cache`."""
    return cache / VERSION / "linux-x64" / "score2cs"


class SourceProject(package_test.Project):
    """A project on the build-from-source path, in a home of its own. By default
    it shares the run's cache (XDG_CACHE_HOME, a path with odd characters) and
    compiler, g++ through CXX; `environment` changes that."""

    compiler = None  # made in main: g++, counting its runs

    def __init__(self, root, items, properties="", folder="Consumer", **environment):
        super().__init__(root, items, FROM_SOURCE + properties, folder)
        home = pathlib.Path(root) / "home"
        home.mkdir(exist_ok=True)
        self.environment.update(HOME=str(home), DOTNET_CLI_HOME=str(home),
                                XDG_CACHE_HOME=str(ROOT / f"cache {package_test.ODD}"),
                                CXX=str(self.compiler))
        for name, value in environment.items():
            if value is None:
                self.environment.pop(name, None)
            else:
                self.environment[name] = value

    def cache_folder(self):
        return pathlib.Path(self.environment["XDG_CACHE_HOME"]) / "score2cs"

    def program(self):
        return built_program(self.cache_folder())


def one_score_project(root, properties="", folder="Consumer", **environment):
    project = SourceProject(root, '    <Score Include="scores/*.score" />', properties, folder,
                            **environment)
    project.write("scores/a.score", b"a\n")
    project.write("Program.cs", package_test.program_of(["Consumer.Scores.A"]))
    return project


class SourceConsumer(package_test.Consumer):
    """The package test's project through its whole life, with the program that the
    task built with g++."""

    project_type = SourceProject

    def test_the_life_of_a_project(self):
        super().test_the_life_of_a_project()
        package_test.check_fixtures(self, self.project.program())


class SourceSetups(package_test.Setups):
    """The package test's setups (odd characters in every path, the cache's too,
    and the rest) on this path."""

    project_type = SourceProject

    def test_a_program_without_its_execute_bits(self):
        project = self.project()
        score = project.write("scores/a.score", b"a\n")
        project.write("Program.cs", package_test.program_of(["Consumer.Scores.A"]))
        project.build()
        program = project.program()
        program.chmod(0o644)
        self.addCleanup(program.chmod, 0o755)
        score.write_bytes(b"b\n")
        built = project.build()
        self.assertIn("may not be run here; running a copy at", built.stdout)
        self.assertEqual(project.printed(1), ["b "])


class Cache(unittest.TestCase):
    """Built once per machine and version, into a cache of its own."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.root = pathlib.Path(self.directory.name)
        self.count = self.root / "compiler runs"
        self.compiler = counting(self.root / "bin" / "counted-g++", "g++", self.count)

    def test_a_second_project_builds_without_compiling_again(self):
        home = self.root / "home"
        first = one_score_project(self.root / "one", XDG_CACHE_HOME=None, HOME=str(home),
                                  CXX=str(self.compiler))
        built = first.build()
        self.assertIn("Building score2cs", built.stdout)
        self.assertEqual(first.printed(1), ["a "])
        # Without XDG_CACHE_HOME: ~/.cache.
        program = built_program(home / ".cache" / "score2cs")
        self.assertTrue(program.exists(), program)
        second = one_score_project(self.root / "two", XDG_CACHE_HOME=None, HOME=str(home),
                                   CXX=str(self.compiler))
        again = second.build()
        self.assertNotIn("Building score2cs", again.stdout)
        self.assertEqual(second.printed(1), ["a "])
        self.assertEqual(runs_of(self.count), 1)
        self.assertEqual(sorted(path.name for path in program.parent.iterdir()),
                         ["build.lock", "build.log", "score2cs"])

    def test_two_builds_started_at_once_compile_once(self):
        # The compile takes long enough for the other build to find it under way.
        self.compiler = counting(self.root / "bin" / "slow-g++", "g++", self.count, pause=15)
        cache = self.root / "cache"
        projects = [one_score_project(self.root / name, f"\n    <Score2CsCacheDir>{cache}"
                                      "</Score2CsCacheDir>", CXX=str(self.compiler))
                    for name in ("one", "two")]
        for project in projects:
            project.dotnet("restore")
        done = [None, None]

        def build(index):
            done[index] = projects[index].build("--no-restore", ok=False)

        threads = [threading.Thread(target=build, args=(index,)) for index in (0, 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for project, built in zip(projects, done):
            self.assertEqual(built.returncode, 0, built.stdout)
            self.assertEqual(project.printed(1), ["a "])
        self.assertEqual(runs_of(self.count), 1)
        self.assertTrue(built_program(cache).exists())
        said = [built.stdout for built in done]
        self.assertEqual(sorted("Building score2cs" in text for text in said), [False, True])
        self.assertTrue(any("Waiting for another build that compiles score2cs" in text
                            for text in said), said)

    def test_clang_with_libcxx_the_library_of_macos(self):
        if not shutil.which("clang++"):
            self.skipTest("no clang++ (clang)")
        compiler = counting(self.root / "bin" / "clang-libc++", "clang++", self.count,
                            "-stdlib=libc++")
        cache = self.root / "cache"
        probe = subprocess.run([compiler, "-x", "c++", "-", "-o", self.root / "probe"],
                               input=b"#include <string>\nint main() { return 0; }\n",
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("clang++ -stdlib=libc++ cannot link (libc++-dev, libc++abi-dev)")
        project = one_score_project(self.root / "one", f"\n    <Score2CsCompiler>{compiler}"
                                    f"</Score2CsCompiler>\n    <Score2CsCacheDir>{cache}"
                                    "</Score2CsCacheDir>")
        project.build()
        self.assertEqual(project.printed(1), ["a "])
        program = built_program(cache)
        libraries = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
        self.assertIn("libc++.so", libraries)
        package_test.check_fixtures(self, program)


class Compilers(unittest.TestCase):
    """Which compiler the task takes, and its failures, each a single S2C error.
    The compilers here are stand-ins that fail at once, saying who they are."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.root = pathlib.Path(self.directory.name)
        # A PATH with dotnet and no compiler.
        self.bin = self.root / "bin"
        self.bin.mkdir()
        (self.bin / "dotnet").symlink_to(os.path.realpath(shutil.which("dotnet")))

    def failing(self, name, folder=None):
        return stand_in((folder or self.bin) / name,
                        f"echo 'stand-in {name}: cannot compile' >&2\nexit 1")

    def build(self, properties="", **environment):
        project = one_score_project(self.root / "project", properties, PATH=str(self.bin),
                                    XDG_CACHE_HOME=str(self.root / "cache"), **environment)
        return project, project.build(ok=False)

    def test_no_compiler_on_the_path(self):
        project, built = self.build(CXX=None)
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("error S2C102: Score2CsBuildFromSource asks Score2Cs.Build to build "
                      "score2cs from its sources on this platform (", errors[0])
        self.assertIn(", X64), but there is no C++ compiler on the PATH (it looks for c++, "
                      "clang++, g++). Install a C++17 compiler", errors[0])
        self.assertIn("Score2CsCompiler", errors[0])
        self.assertIn("Score2CsPath", errors[0])
        self.assertFalse(project.program().exists())

    def test_a_failing_compiler_gives_its_message_and_the_log(self):
        project, built = self.build(CXX=str(self.failing("broken-c++", self.root)))
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        log = self.root / "cache" / "score2cs" / VERSION / "linux-x64" / "build.log"
        self.assertIn(f"error S2C120: score2cs could not be built from the package's sources "
                      f"with {self.root / 'broken-c++'}: stand-in broken-c++: cannot compile "
                      f"The compiler's full output is in '{log}'.", errors[0])
        self.assertIn("stand-in broken-c++: cannot compile", log.read_text())
        self.assertFalse(project.program().exists())
        self.assertEqual([path.name for path in log.parent.glob("*.tmp")], [])

    def test_the_compiler_that_is_chosen(self):
        # (on the PATH, CXX, Score2CsCompiler) -> the one that runs
        cases = [
            (["g++"], None, None, "g++"),
            (["clang++", "g++"], None, None, "clang++"),
            (["c++", "clang++", "g++"], None, None, "c++"),
            (["c++"], "cxx-named", None, "cxx-named"),
            (["c++"], "cxx-named", "property-named", "property-named"),
        ]
        for on_path, cxx, property_named, chosen in cases:
            with self.subTest(on_path=on_path, cxx=cxx, property=property_named):
                for path in self.bin.iterdir():
                    if path.name != "dotnet":
                        path.unlink()
                for name in on_path + [cxx, property_named]:
                    if name:
                        self.failing(name)
                properties = (f"\n    <Score2CsCompiler>{property_named}</Score2CsCompiler>"
                              if property_named else "")
                shutil.rmtree(self.root / "project", ignore_errors=True)
                _, built = self.build(properties, CXX=cxx)
                errors = package_test.errors_of(built)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(f"with {self.bin / chosen}: stand-in {chosen}: cannot compile",
                              errors[0])

    def test_a_compiler_that_is_not_there(self):
        _, built = self.build(CXX="no-such-c++")
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("error S2C102: ", errors[0])
        self.assertIn("CXX names 'no-such-c++', which is not a program that it can find",
                      errors[0])

    def test_a_cache_that_cannot_be_written(self):
        blocker = self.root / "a file"
        blocker.write_text("")
        cache = blocker / "cache"
        _, built = self.build(f"\n    <Score2CsCacheDir>{cache}</Score2CsCacheDir>",
                              CXX=str(self.failing("c++")))
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn(f"error S2C122: score2cs cannot be built into the cache folder "
                      f"'{cache / VERSION / 'linux-x64'}': ", errors[0])
        self.assertIn("Set the Score2CsCacheDir property to a folder you can write.", errors[0])

    def test_score2cs_path_wins(self):
        copy = self.root / "mine" / "score2cs"
        copy.parent.mkdir()
        shutil.copy(package_test.SCORE2CS, copy)
        project, built = self.build(f"\n    <Score2CsPath>{copy}</Score2CsPath>",
                                    CXX=str(self.failing("c++")))
        self.assertEqual(built.returncode, 0, built.stdout)
        self.assertNotIn("stand-in", built.stdout)
        self.assertEqual(project.printed(1), ["a "])


class Sources(unittest.TestCase):
    """The sources in the package, built as the task builds them (in their folder,
    with the response file for the platform), warnings as errors."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.directory.name)
        with zipfile.ZipFile(PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg") as package:
            cls.names = [name for name in package.namelist() if name.startswith("source/")]
            package.extractall(cls.root, cls.names)
        cls.source = cls.root / "source"

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def compile(self, compiler, response, output, *options):
        built = subprocess.run([compiler, *options, f"@{response}", *WARNINGS, "-o", output],
                               cwd=self.source, capture_output=True, text=True, timeout=900)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        return output

    def test_the_package_carries_the_program_sources_alone(self):
        listed = set()
        for response in ("posix.rsp", "windows.rsp"):
            arguments = (self.source / response).read_text().split()
            listed.update(argument for argument in arguments if argument.endswith(".cpp"))
        carried = {name[len("source/"):] for name in self.names}
        self.assertLessEqual(listed, carried)
        for name in carried - {"posix.rsp", "windows.rsp"}:
            self.assertRegex(name, r"^(text|grammar|kernels|csharp|io|programs)/[a-z0-9_]+\.[ch]pp$")
            self.assertNotIn("test", name)
        self.assertIn("programs/main.cpp", listed)
        self.assertNotIn("programs/web_entry.cpp", carried)
        self.assertIn(f'#define SCORE2CS_VERSION "{VERSION}"',
                      (self.source / "csharp" / "version.hpp").read_text())

    def test_gcc(self):
        package_test.check_fixtures(self, self.compile("g++", "posix.rsp", self.root / "gcc"))

    def test_clang_with_libcxx(self):
        if not shutil.which("clang++"):
            self.skipTest("no clang++ (clang)")
        package_test.check_fixtures(self, self.compile("clang++", "posix.rsp", self.root / "clang",
                                          "-stdlib=libc++"))

    def test_arm64_gcc_under_qemu(self):
        compiler = shutil.which("aarch64-linux-gnu-g++")
        qemu = shutil.which("qemu-aarch64")
        if not (compiler and qemu):
            self.skipTest("no aarch64-linux-gnu-g++ or qemu-aarch64 (g++-aarch64-linux-gnu, "
                          "qemu-user)")
        program = self.compile(compiler, "posix.rsp", self.root / "arm64", "-static")
        score = (harness.fixtures() / "worked_example.score").read_bytes()
        ran = subprocess.run([qemu, program], input=score, capture_output=True, timeout=120)
        self.assertEqual((ran.stdout, ran.returncode),
                         ((harness.fixtures() / "worked_example.out").read_bytes(), 0))

    def test_mingw_under_wine(self):
        compiler = shutil.which("x86_64-w64-mingw32-g++")
        if not compiler:
            self.skipTest("no x86_64-w64-mingw32-g++ (g++-mingw-w64-x86-64)")
        exe = str(self.compile(compiler, "windows.rsp", self.root / "score2cs.exe", "-static"))
        if wine.MISSING:
            self.skipTest(wine.MISSING)
        package_test.check_worked_example_under_wine(self, exe)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PACKAGES = pathlib.Path(sys.argv.pop(1)).resolve()
    package_test.PACKAGES = PACKAGES
    if not (PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg").exists():
        harness.skip(f"no Score2Cs.Build.{VERSION}.nupkg in {PACKAGES}: it is packed where "
                     "dotnet and g++-aarch64-linux-gnu are installed")
    if not shutil.which("dotnet"):
        harness.skip("no .NET SDK: dotnet is not on the path")
    if not shutil.which("g++"):
        harness.skip("no g++ to build score2cs with")
    with tempfile.TemporaryDirectory() as root, \
            zipfile.ZipFile(PACKAGES / f"Score2Cs.Build.{VERSION}.nupkg") as package:
        ROOT = pathlib.Path(root)
        # The package's own program names the constants that the tests expect.
        package_test.SCORE2CS = package.extract("tools/linux-x64/score2cs", root)
        os.chmod(package_test.SCORE2CS, 0o755)
        SourceProject.compiler = counting(ROOT / "bin" / "g++", "g++", ROOT / "g++ runs")
        unittest.main()
