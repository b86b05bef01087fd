"""Score2Cs.Build where it carries no program for the machine: score2cs built from
the sources in the package, with Score2CsBuildFromSource=true, restored offline
from the folder that `cmake --workflow --preset package` made into an empty
package cache, into an empty cache folder of the user's. Then the sources alone,
built as the task builds them, with warnings as errors by each compiler here.

    python3 tests/e2e/test_nuget_source_build.py build/package
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from xml.sax.saxutils import escape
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


# Shell lines that answer --version, which the task asks of a compiler first.
ANSWER_VERSION = 'case " $* " in *" --version "*) {};; esac'


def counting(path, compiler, count_file, *options, pause=0):
    """A compiler that adds a line to `count_file` each time it compiles, waits
    `pause` seconds, then runs `compiler` with `options` and its arguments."""
    command = shlex.join([compiler, *options])
    return stand_in(path, ANSWER_VERSION.format(f"exec {command} --version") + "\n"
                          f"echo run >> {shlex.quote(str(count_file))}\nsleep {pause}\n"
                          f"exec {command} \"$@\"")


def runs_of(count_file):
    return len(count_file.read_text().splitlines()) if count_file.exists() else 0


def built_programs(cache):
    """The programs that the task built in the cache folder `cache`: one for each
    compiler and options, in a folder named with their hash."""
    return sorted((cache / VERSION).glob("linux-x64-" + "[0-9a-f]" * 16 + "/score2cs"))


def built_program(cache):
    """The one program that the task built in the cache folder `cache`."""
    programs = built_programs(cache)
    assert len(programs) == 1, programs
    return programs[0]


def kept_in(built):
    """The cache folder that a build's log names for its program."""
    return pathlib.Path(re.search(r"score2cs from the package's sources: .*, kept in '(.*)'\.",
                                  built.stdout).group(1))


class SourceProject(package_test.Project):
    """A project on the build-from-source path, in a home of its own. By default
    it shares the run's cache (XDG_CACHE_HOME, a path with odd characters) and
    compiler, g++ through CXX, with no CXXFLAGS; `environment` changes that."""

    compiler = None  # made in main: g++, counting its runs

    def __init__(self, root, items, properties="", folder="Consumer", **environment):
        super().__init__(root, items, FROM_SOURCE + properties, folder)
        home = pathlib.Path(root) / "home"
        home.mkdir(exist_ok=True)
        self.environment.update(HOME=str(home), DOTNET_CLI_HOME=str(home),
                                XDG_CACHE_HOME=str(ROOT / f"cache {package_test.ODD}"),
                                CXX=str(self.compiler))
        # The user's CXXFLAGS would reach the compiler; a test sets its own.
        self.environment.pop("CXXFLAGS", None)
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

    def test_clang_with_libcxx_the_library_of_macos_then_another_compiler(self):
        """CXX as make users write it, a compiler and its options. Another compiler
        builds a program of its own beside it; each is found again."""
        if not shutil.which("clang++"):
            self.skipTest("no clang++ (clang)")
        probe = subprocess.run(["clang++", "-stdlib=libc++", "-x", "c++", "-", "-o",
                                self.root / "probe"],
                               input=b"#include <string>\nint main() { return 0; }\n",
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("clang++ -stdlib=libc++ cannot link (libc++-dev, libc++abi-dev)")
        cache = self.root / "cache"
        project = one_score_project(self.root / "one", f"\n    <Score2CsCacheDir>{cache}"
                                    "</Score2CsCacheDir>", CXX="clang++ -stdlib=libc++")
        built = project.build()
        self.assertIn("Building score2cs", built.stdout)
        self.assertEqual(project.printed(1), ["a "])
        clang = built_program(cache)
        self.assertEqual(kept_in(built), clang.parent)
        self.assertIn("libc++.so", subprocess.run(["ldd", clang], capture_output=True,
                                                  text=True).stdout)
        package_test.check_fixtures(self, clang)

        project.environment["CXX"] = str(self.compiler)
        built = project.build()
        self.assertIn("Building score2cs", built.stdout)
        self.assertEqual(project.printed(1), ["a "])
        gcc = kept_in(built) / "score2cs"
        self.assertEqual(built_programs(cache), sorted([clang, gcc]))
        self.assertNotIn("libc++.so", subprocess.run(["ldd", gcc], capture_output=True,
                                                     text=True).stdout)

        # Other blanks between the same words are the same options.
        for cxx, program, score in (("clang++ \t -stdlib=libc++ ", clang, "b"),
                                    (str(self.compiler), gcc, "c")):
            with self.subTest(cxx=cxx):
                project.environment["CXX"] = cxx
                project.write("scores/a.score", f"{score}\n".encode())
                built = project.build()
                self.assertNotIn("Building score2cs", built.stdout)
                self.assertEqual(kept_in(built), program.parent)
                self.assertEqual(project.printed(1), [f"{score} "])
        self.assertEqual(runs_of(self.count), 1)
        self.assertEqual(built_programs(cache), sorted([clang, gcc]))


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

    def failing(self, name, folder=None, version="1.0"):
        """A compiler that answers --version, with `version` if given, and fails to
        compile, writing its arguments one a line to "NAME arguments"."""
        answer = ANSWER_VERSION.format(f"echo 'stand-in {version}'; exit 0") if version else ""
        record = shlex.quote(str(self.root / f"{name} arguments"))
        return stand_in((folder or self.bin) / name,
                        f"{answer}\nprintf '%s\\n' \"$@\" > {record}\n"
                        f"echo 'stand-in {name}: cannot compile' >&2\nexit 1")

    def arguments_of(self, name):
        """What the stand-in `name` was last given to compile, but for its -o."""
        arguments = (self.root / f"{name} arguments").read_text().splitlines()
        self.assertEqual(arguments[-2], "-o")
        return arguments[:-2]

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
        self.assertEqual(built_programs(project.cache_folder()), [])
        with self.subTest("a design-time build warns and keeps the command line"):
            design = project.dotnet("msbuild", "-t:CoreCompile", "-p:DesignTimeBuild=true",
                                    "-p:SkipCompilerExecution=true",
                                    "-p:ProvideCommandLineArgs=true")
            self.assertNotIn(": error ", design.stdout)
            self.assertIn("warning S2C102: Score2CsBuildFromSource asks Score2Cs.Build",
                          design.stdout)

    def test_a_failing_compiler_gives_its_message_and_the_log(self):
        project, built = self.build(CXX=str(self.failing("broken-c++", self.root)))
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        [log] = (self.root / "cache" / "score2cs" / VERSION).glob("linux-x64-*/build.log")
        self.assertIn(f"error S2C120: score2cs could not be built from the package's sources "
                      f"with {self.root / 'broken-c++'}: stand-in broken-c++: cannot compile "
                      f"The compiler's full output is in '{log}'.", errors[0])
        self.assertIn("stand-in broken-c++: cannot compile", log.read_text())
        self.assertEqual(built_programs(project.cache_folder()), [])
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
        cases = [("no-such-c++", "CXX names 'no-such-c++', which is not a program that it can "
                                 "find"),
                 ("no-such-c++ -O2", "CXX names 'no-such-c++ -O2', whose first word "
                                     "'no-such-c++' is not a program that it can find")]
        for cxx, named in cases:
            with self.subTest(cxx=cxx):
                shutil.rmtree(self.root / "project", ignore_errors=True)
                _, built = self.build(CXX=cxx)
                errors = package_test.errors_of(built)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn("error S2C102: ", errors[0])
                self.assertIn(named, errors[0])

    def test_a_cache_that_cannot_be_written(self):
        blocker = self.root / "a file"
        blocker.write_text("")
        cache = blocker / "cache"
        _, built = self.build(f"\n    <Score2CsCacheDir>{cache}</Score2CsCacheDir>",
                              CXX=str(self.failing("c++")))
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        folder = re.escape(str(cache / VERSION / "linux-x64-")) + "[0-9a-f]{16}"
        self.assertRegex(errors[0], "error S2C122: score2cs cannot be built into the cache "
                         f"folder '{folder}': ")
        self.assertIn("Set the Score2CsCacheDir property to a folder you can write.", errors[0])

    def test_options_in_order_split_with_no_shell(self):
        """The options that come with the compiler's name, the package's, CXXFLAGS,
        then Score2CsCompilerOptions, each split on blanks and double quotes alone:
        what a shell would run stays text."""
        spaced = self.root / "my c++"
        self.failing("c++", spaced)
        escaped = self.root / "escaped"
        shell = f'-DX=$(touch {escaped}) ;touch {escaped}; `touch {escaped}` |x &x'
        # (Score2CsCompiler, CXX, CXXFLAGS, Score2CsCompilerOptions) -> the arguments
        cases = [
            (None, "c++", None, None, ["@posix.rsp"]),
            (None, " c++  -stdlib=libc++\t-m64 ", None, None,
             ["-stdlib=libc++", "-m64", "@posix.rsp"]),
            (None, "c++ -DA", "-O0  -DB=1", "-O1\n    -DC",
             ["-DA", "@posix.rsp", "-O0", "-DB=1", "-O1", "-DC"]),
            ("c++ -DP", "cxx-named -DA", None, None, ["-DP", "@posix.rsp"]),
            (None, "c++", '-DNAME="a b" "-Ic d"\t"" \'-DS=x y\' C:\\dir\\x', None,
             ["@posix.rsp", "-DNAME=a b", "-Ic d", "", "'-DS=x", "y'", "C:\\dir\\x"]),
            (None, "c++", shell, None,
             ["@posix.rsp", "-DX=$(touch", f"{escaped})", ";touch", f"{escaped};",
              "`touch", f"{escaped}`", "|x", "&x"]),
            (None, "c++", f'"{shell}"', None, ["@posix.rsp", shell]),
            # A path with spaces, whole or quoted before options.
            (str(spaced / "c++"), None, None, None, ["@posix.rsp"]),
            (f'"{spaced / "c++"}" -DQ', None, None, None, ["-DQ", "@posix.rsp"]),
        ]
        for compiler, cxx, flags, options, arguments in cases:
            with self.subTest(compiler=compiler, cxx=cxx, flags=flags, options=options):
                self.failing("c++")
                self.failing("cxx-named")
                properties = "".join(f"\n    <{name}>{escape(value)}</{name}>"
                                     for name, value in (("Score2CsCompiler", compiler),
                                                         ("Score2CsCompilerOptions", options))
                                     if value is not None)
                shutil.rmtree(self.root / "project", ignore_errors=True)
                _, built = self.build(properties, CXX=cxx, CXXFLAGS=flags)
                errors = package_test.errors_of(built)
                self.assertEqual(len(errors), 1, errors)
                chosen = spaced if "my c++" in (compiler or "") else self.bin
                self.assertIn(f"with {chosen / 'c++'}: stand-in c++: cannot compile", errors[0])
                self.assertEqual(self.arguments_of("c++"), arguments)
                self.assertFalse(escaped.exists())

    def test_the_cache_key(self):
        """A folder for each compiler (its path and --version) and options: any
        other builds anew, the same words reuse it."""
        self.failing("c++")

        def folder_of(properties="", cxx="c++ -DA", flags="-DB"):
            shutil.rmtree(self.root / "project", ignore_errors=True)
            _, built = self.build(properties, CXX=cxx, CXXFLAGS=flags)
            folder = kept_in(built)
            self.assertTrue((folder / "build.log").exists(), built.stdout)
            return folder.name

        first = folder_of()
        self.assertRegex(first, "^linux-x64-[0-9a-f]{16}$")
        self.assertEqual(folder_of(cxx="  c++\t-DA ", flags='"-DB"'), first)
        others = [folder_of(cxx="c++ -DA2"), folder_of(flags="-DB2"),
                  folder_of("\n    <Score2CsCompilerOptions>-DC</Score2CsCompilerOptions>"),
                  folder_of(cxx=f"{self.failing('c++', self.root)} -DA")]
        self.failing("c++", version="2.0")
        others.append(folder_of())
        self.assertEqual(len(set(others + [first])), 6, others)

    def test_a_real_compiler_is_given_the_options(self):
        # (compiler, its options in CXX, CXXFLAGS, Score2CsCompilerOptions) -> what it says
        cases = [("g++", "--bad-cxx", None, None, "g++: error: unrecognized command-line option"),
                 ("g++", "", "--bad-cxxflags", None, "g++: error: unrecognized command-line option"),
                 ("clang++", "", None, "--bad-property", "clang: error: unsupported option")]
        for compiler, leading, flags, options, complaint in cases:
            with self.subTest(compiler=compiler, leading=leading, flags=flags, options=options):
                program = shutil.which(compiler)
                if not program:
                    self.skipTest(f"no {compiler}")
                properties = (f"\n    <Score2CsCompilerOptions>{options}</Score2CsCompilerOptions>"
                              if options else "")
                shutil.rmtree(self.root / "project", ignore_errors=True)
                _, built = self.build(properties, CXX=f"{program} {leading}", CXXFLAGS=flags)
                errors = package_test.errors_of(built)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(f"error S2C120: score2cs could not be built from the package's "
                              f"sources with {program}: {complaint}", errors[0])
                self.assertIn(leading or flags or options, errors[0])

    def test_an_unclosed_double_quote(self):
        # (CXX, CXXFLAGS, Score2CsCompilerOptions) -> the one that is named
        cases = [('c++ "-DA', None, None, "CXX"), ("c++", '-DA="b c', None, "CXXFLAGS"),
                 ("c++", None, '-DA "-DB', "Score2CsCompilerOptions")]
        for cxx, flags, options, named in cases:
            with self.subTest(cxx=cxx, flags=flags, options=options):
                self.failing("c++")
                properties = (f"\n    <Score2CsCompilerOptions>{options}</Score2CsCompilerOptions>"
                              if options else "")
                shutil.rmtree(self.root / "project", ignore_errors=True)
                _, built = self.build(properties, CXX=cxx, CXXFLAGS=flags)
                errors = package_test.errors_of(built)
                self.assertEqual(len(errors), 1, errors)
                value = {"CXX": cxx, "CXXFLAGS": flags}.get(named, options)
                self.assertIn(f"error S2C121: {named} is '{value}', whose last double quote is "
                              "never closed", errors[0])
                self.assertFalse((self.root / "c++ arguments").exists())

    def test_a_compiler_that_does_not_answer_its_version(self):
        _, built = self.build(CXX=str(self.failing("mute-c++", version=None)))
        errors = package_test.errors_of(built)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn(f"error S2C120: score2cs could not be built from the package's sources "
                      f"with {self.bin / 'mute-c++'}: asked for its --version, it failed (exit "
                      "status 1): stand-in mute-c++: cannot compile", errors[0])
        self.assertEqual(list((self.root / "cache").glob(f"score2cs/{VERSION}/*")), [])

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
