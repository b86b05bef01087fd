"""The C# compilers that the tests and the limit measurements build with: Mono's mcs,
and Roslyn from the .NET SDK, run offline with the SDK's own reference pack."""

import atexit
import json
import os
import pathlib
import shutil
import subprocess
import tempfile

# A home of the tests' own, gone when they end: what dotnet and NuGet keep
# (the first-run sentinel, the tool resolver cache, the package cache) stays
# out of the user's ~/.dotnet and ~/.nuget.
TEST_HOME = tempfile.mkdtemp(prefix="score2cs-dotnet-home-")
atexit.register(shutil.rmtree, TEST_HOME, ignore_errors=True)

# The SDK quiet, offline and with no build server left running afterwards.
DOTNET_ENVIRONMENT = dict(os.environ, DOTNET_CLI_TELEMETRY_OPTOUT="1", DOTNET_NOLOGO="1",
                          DOTNET_SKIP_FIRST_TIME_EXPERIENCE="1", DOTNET_CLI_USE_MSBUILD_SERVER="0",
                          MSBUILDDISABLENODEREUSE="1", UseSharedCompilation="false",
                          DOTNET_CLI_HOME=TEST_HOME, HOME=TEST_HOME,
                          NUGET_PACKAGES=os.path.join(TEST_HOME, "packages"))


class Built:
    """A program that a compiler built, or the messages of one that it did not."""

    def __init__(self, ok, messages, command):
        self.ok, self.messages, self.command = ok, messages, command

    def run(self, timeout=600):
        return subprocess.run(self.command, capture_output=True, timeout=timeout,
                              env=DOTNET_ENVIRONMENT)


class Mono:
    name = "mcs"
    missing = "no mcs or mono: install mono-mcs and mono-runtime"

    def __init__(self):
        self.mcs, self.mono = shutil.which("mcs"), shutil.which("mono")
        self.available = bool(self.mcs and self.mono)

    def build(self, source, directory, timeout=600, more_sources=()):
        """Builds the C# file `source` (and `more_sources`) into `directory`."""
        exe = os.path.join(directory, "program.exe")
        built = subprocess.run([self.mcs, "-codepage:utf8", "-out:" + exe, source, *more_sources],
                               capture_output=True, text=True, timeout=timeout)
        return Built(built.returncode == 0, built.stdout + built.stderr, [self.mono, exe])


class Roslyn:
    """The SDK's csc, at the newest language version, nullable reference types on (as
    in a new SDK project) and warnings as errors, except the one for a local
    assigned and never used."""

    name = "Roslyn"
    missing = "no .NET SDK: dotnet is not on the path"

    def __init__(self, nullable=True):
        self.nullable = nullable
        if not nullable:
            self.name = "Roslyn, nullable off"
        self.available = False
        dotnet = shutil.which("dotnet")
        if not dotnet:
            return
        root = pathlib.Path(os.path.realpath(dotnet)).parent
        sdks = sorted((root / "sdk").glob("*/Roslyn/bincore/csc.dll"), key=version_key)
        packs = sorted((root / "packs" / "Microsoft.NETCore.App.Ref").glob("*/ref/net*"),
                       key=lambda path: version_key(path.parent.parent))
        runtimes = sorted((root / "shared" / "Microsoft.NETCore.App").glob("*"), key=version_key)
        if not (sdks and packs and runtimes):
            self.missing = f"the .NET SDK in {root} has no csc, reference pack or runtime"
            return
        self.dotnet, self.csc, self.references = dotnet, sdks[-1], packs[-1]
        self.framework, self.runtime = packs[-1].name, runtimes[-1].name
        self.available = True

    def build(self, source, directory, timeout=600, more_sources=()):
        """Builds the C# file `source` (and `more_sources`) into `directory`."""
        program = os.path.join(directory, "program.dll")
        options = os.path.join(directory, "csc.rsp")
        with open(options, "w") as file:
            file.write("\n".join(["-nologo", "-langversion:latest",
                                  "-nullable:" + ("enable" if self.nullable else "disable"),
                                  "-warnaserror+", "-warnaserror-:CS0219", "-out:" + program] +
                                 [f'-r:"{path}"' for path in sorted(self.references.glob("*.dll"))]))
        built = subprocess.run([self.dotnet, str(self.csc), "@" + options, source, *more_sources],
                               capture_output=True, text=True, timeout=timeout,
                               env=DOTNET_ENVIRONMENT)
        with open(os.path.join(directory, "program.runtimeconfig.json"), "w") as file:
            json.dump({"runtimeOptions": {"tfm": self.framework, "framework": {
                "name": "Microsoft.NETCore.App", "version": self.runtime}}}, file)
        return Built(built.returncode == 0, built.stdout + built.stderr, [self.dotnet, program])


def version_key(path):
    """Sorts folders named by version (the SDK's, a pack's) by that version."""
    name = path.name if path.name[:1].isdigit() else path.parent.parent.parent.name
    return [int(part) if part.isdigit() else -1 for part in name.replace("-", ".").split(".")]


COMPILERS = [Mono(), Roslyn()]


# A project that uses Score2Cs.Build, and the nuget.config beside it that
# restores from a folder feed alone.
PACKAGE_PROJECT = """<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net10.0</TargetFramework>
    <LangVersion>latest</LangVersion>
    <Nullable>enable</Nullable>
    <RootNamespace>{root_namespace}</RootNamespace>{properties}
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Score2Cs.Build" Version="{version}" PrivateAssets="all" />
{items}
  </ItemGroup>
</Project>
"""

FOLDER_FEED = """<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="local" value="{feed}" />
  </packageSources>
</configuration>
"""


# tests/e2e/workspace_loader: opens a project with Roslyn's MSBuildWorkspace, as
# IDEs and editor tools do. Built once before the tests (its packages come from
# NuGet), not by them; the tests that need it skip with this reason without it.
WORKSPACE_LOADER = (pathlib.Path(__file__).resolve().parent.parent.parent / "build" /
                    "workspace_loader" / "workspace_loader.dll")
workspace_loader_missing = (
    "no .NET SDK: dotnet is not on the path" if not shutil.which("dotnet") else
    None if WORKSPACE_LOADER.is_file() else
    f"no {WORKSPACE_LOADER}: build it with `dotnet build tests/e2e/workspace_loader -c Release "
    "-o build/workspace_loader` (docs/testing.md: with a home and a package cache of its own)")


def load_with_workspace(project_path, properties=None, environment=None, timeout=600):
    """The project opened by the workspace loader, given the global `properties`: a
    dict of its "failures" and "warnings" (the workspace's diagnostics), "documents"
    (file paths), "errors" (the compilation's) and "constants" (each const string
    declared in source, "Namespace.Class.Member": value), in `environment` (the
    tests' own by default) with a temporary folder of its own, removed afterwards.
    Raises with the loader's output when it fails."""
    with tempfile.TemporaryDirectory(prefix="score2cs-workspace-") as temporary:
        command = [shutil.which("dotnet"), str(WORKSPACE_LOADER), str(project_path),
                   *(f"{name}={value}" for name, value in (properties or {}).items())]
        loaded = subprocess.run(command, capture_output=True, timeout=timeout,
                                env=dict(environment or DOTNET_ENVIRONMENT, TMPDIR=temporary))
    output = loaded.stdout.decode(errors="replace")
    if loaded.returncode == 0:
        try:
            return json.loads(output)
        except ValueError:
            pass
    raise RuntimeError(f"{command} exited with {loaded.returncode}:\n{output}"
                       f"{loaded.stderr.decode(errors='replace')}")
