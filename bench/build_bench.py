#!/usr/bin/env python3
"""How long a C# project of many scores takes to build with Score2Cs.Build.

Makes one project of N scores (200 by default) that prints them all, restores it
offline from the folder feed that holds the package, then times, as medians of
--runs: the first build after the restore (from empty bin/ and obj/ but for the
restore), a build with nothing changed, and a build after one score's edit. Give
several feeds to compare packages in one run (1.2.0 and 1.3.0, say):

    python3 bench/build_bench.py build/package=1.3.0 old-feed=1.2.0 [--scores 200]
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import csharp  # noqa: E402




def timed(command, cwd, environment):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(done.stdout + done.stderr)
    return seconds


def measure(feed, version, scores, root):
    project = root / "Many"
    (project / "scores").mkdir(parents=True)
    for number in range(scores):
        (project / "scores" / f"tune{number}.score").write_text(
            "".join(f'voice "v{line}" c4 d4 // bar {line}\n' for line in range(50)))
    (project / "Many.csproj").write_text(csharp.PACKAGE_PROJECT.format(
        version=version, items='    <Score Include="scores/*.score" />', properties="",
        root_namespace="Many"))
    (project / "Program.cs").write_text("".join(
        f"System.Console.WriteLine(Many.Scores.Tune{number}.Length);\n"
        for number in range(scores)))
    (root / "nuget.config").write_text(csharp.FOLDER_FEED.format(feed=feed))
    environment = dict(csharp.DOTNET_ENVIRONMENT, NUGET_PACKAGES=str(root / "packages"))
    build = ["dotnet", "build", "--no-restore", "--disable-build-servers", "-nologo", "-v:q"]
    timed(["dotnet", "restore", "--disable-build-servers"], project, environment)
    first = timed(build, project, environment)
    unchanged = timed(build, project, environment)
    edited = project / "scores" / "tune7.score"
    edited.write_text(edited.read_text() + "rest\n")
    one_edit = timed(build, project, environment)
    return first, unchanged, one_edit


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("feeds", nargs="+", help="FOLDER=VERSION: a folder feed and its version")
    parser.add_argument("--scores", type=int, default=200)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    print(f"{arguments.scores} scores of 50 lines, medians of {arguments.runs}, seconds")
    print(f"{'package':<10} {'first build':>12} {'no change':>10} {'one edit':>9}")
    results = {feed: [] for feed in arguments.feeds}
    for _ in range(arguments.runs):  # alternating, so that load on the machine is shared
        for feed in arguments.feeds:
            folder, version = feed.rsplit("=", 1)
            with tempfile.TemporaryDirectory() as directory:
                results[feed].append(measure(os.path.abspath(folder), version,
                                             arguments.scores, pathlib.Path(directory)))
    for feed, runs in results.items():
        medians = [statistics.median(run[i] for run in runs) for i in range(3)]
        print(f"{feed.rsplit('=', 1)[1]:<10} {medians[0]:>12.2f} {medians[1]:>10.2f} "
              f"{medians[2]:>9.2f}")


if __name__ == "__main__":
    if not shutil.which("dotnet"):
        sys.exit("no dotnet on the path")
    main()
