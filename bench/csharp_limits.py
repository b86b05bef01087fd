#!/usr/bin/env python3
"""How large a score each C# compiler can build the declaration of, measured.

For each compiler (Mono's mcs, Roslyn from the .NET SDK with nullable reference
types on, as a new SDK project has them, and off) it finds, by doubling and then
bisection, the largest score whose declaration, pasted as a local variable, still
builds, and prints how long each build took:

- lines: a score of one-character lines, so the limit is the number of literals
  joined by "+";
- characters: a score of 64 KiB lines, so the limit is the string's length;
- characters before another string: the same with one more string literal after
  the score, as in any real program (the strings share one heap in the assembly);
- a --generate constant before another string: the same, for the constant that
  `--generate` (and Score2Cs.Build) makes, used by a program (--constants-only
  measures this alone).

Slow: at the limits Roslyn needs minutes and a few GiB of memory. Run it by hand:

    python3 bench/csharp_limits.py build/release/score2cs [--slowest SECONDS]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import csharp  # noqa: E402
import harness  # noqa: E402

LONG_LINE = 65536  # characters of the value per line, its closing space included


def declaration(score2cs, score):
    output = subprocess.run([score2cs], input=score, capture_output=True, check=True).stdout
    start = output.index(harness.START_BANNER) + len(harness.START_BANNER)
    return output[start:output.index(harness.END_BANNER, start)]


def lines_score(count):
    return b"x\n" * count


def characters_score(count):
    """A score whose value is `count` characters long, in lines of LONG_LINE."""
    lines = [b"x" * (LONG_LINE - 1)] * (count // LONG_LINE)
    if count % LONG_LINE:
        lines.append(b"x" * (count % LONG_LINE - 1))
    return b"\n".join(lines) + b"\n"


def builds(compiler, score2cs, score, another_string=False):
    """Whether the declaration of `score` builds, as a local variable in Main, and
    how many seconds the compiler took."""
    tail = b'\n        System.Console.WriteLine(score.Length);\n'
    if another_string:
        tail += b'        System.Console.WriteLine("after");\n'
    source = (b"static class Program\n{\n    static void Main()\n    {\n" +
              declaration(score2cs, score) + tail + b"    }\n}\n")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "Program.cs")
        pathlib.Path(path).write_bytes(source)
        began = time.monotonic()
        try:
            ok = compiler.build(path, directory, timeout=SLOWEST).ok
        except subprocess.TimeoutExpired:
            ok = None
        return ok, time.monotonic() - began


def constant_builds(compiler, score2cs, score):
    """Whether a program builds that uses the constant that `--generate` makes of
    `score`, with one more string after it, and how many seconds that took."""
    with tempfile.TemporaryDirectory() as directory:
        score_path = os.path.join(directory, "tune.score")
        pathlib.Path(score_path).write_bytes(score)
        made = os.path.join(directory, "tune.g.cs")
        subprocess.run([score2cs, "--generate", score_path, "-o", made], check=True,
                       capture_output=True)
        program = os.path.join(directory, "Program.cs")
        pathlib.Path(program).write_text(
            "static class Program\n{\n    static void Main()\n    {\n"
            "        System.Console.WriteLine(Scores.Tune.Length);\n"
            '        System.Console.WriteLine("after");\n    }\n}\n')
        began = time.monotonic()
        try:
            ok = compiler.build(program, directory, timeout=SLOWEST, more_sources=[made]).ok
        except subprocess.TimeoutExpired:
            ok = None
        return ok, time.monotonic() - began


def measure(label, attempt, start, most):
    """Doubles the size from `start` until a build fails, takes longer than SLOWEST
    or reaches `most`, printing each; after a failure, bisects to the largest size
    that builds."""
    size, last_good = start, None
    while True:
        ok, seconds = attempt(size)
        print(f"  {label} {size:>12,}: {'builds' if ok else 'fails' if ok is False else 'too slow'}"
              f" in {seconds:.1f} s", flush=True)
        if ok is None:
            return f"{label}: builds up to {last_good:,}; {size:,} took longer than {SLOWEST} s"
        if not ok:
            break
        last_good = size
        if size >= most:
            return f"{label}: no limit up to {size:,}"
        size = min(size * 2, most)
    low, high = last_good, size
    while high - low > 1:
        middle = (low + high) // 2
        ok, _ = attempt(middle)
        low, high = (middle, high) if ok else (low, middle)
    return f"{label}: at most {low:,}"


def main():
    global SLOWEST
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("score2cs")
    parser.add_argument("--most-lines", type=int, default=4_194_304)
    parser.add_argument("--most-characters", type=int, default=1 << 29)
    parser.add_argument("--slowest", type=int, default=600, help="seconds one build may take")
    parser.add_argument("--constants-only", action="store_true",
                        help="only the constant of --generate, before another string")
    arguments = parser.parse_args()
    SLOWEST = arguments.slowest

    for compiler in [csharp.Mono(), csharp.Roslyn(), csharp.Roslyn(nullable=False)]:
        if not compiler.available:
            print(f"{compiler.name}: skipped, {compiler.missing}")
            continue
        print(compiler.name, flush=True)
        score2cs = arguments.score2cs
        constant = measure("a --generate constant before another string",
                           lambda n: constant_builds(compiler, score2cs, characters_score(n)),
                           1 << 22, arguments.most_characters)
        if arguments.constants_only:
            print(f"{compiler.name}: {constant}", flush=True)
            continue
        results = [constant,
            measure("lines", lambda n: builds(compiler, score2cs, lines_score(n)), 1024,
                    arguments.most_lines),
            measure("characters", lambda n: builds(compiler, score2cs, characters_score(n)),
                    LONG_LINE, arguments.most_characters),
            measure("characters before another string",
                    lambda n: builds(compiler, score2cs, characters_score(n), True), LONG_LINE,
                    arguments.most_characters),
        ]
        for result in results:
            print(f"{compiler.name}: {result}", flush=True)


SLOWEST = 600

if __name__ == "__main__":
    main()
