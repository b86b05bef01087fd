#!/usr/bin/env python3
"""How large a score each C# compiler can build the declaration of, measured.

For each compiler (Mono's mcs, Roslyn from the .NET SDK) it finds, by doubling and
then bisection, the largest score whose declaration, pasted as a local variable,
still builds:

- lines: a score of one-character lines, so the limit is the number of literals
  joined by "+";
- characters: a score of 64 KiB lines, so the limit is the string's length;
- characters before another string: the same with one more string literal after
  the score, as in any real program (the strings share one heap in the assembly).

Slow: at the limits Roslyn needs minutes and a few GiB of memory. Run it by hand:

    python3 bench/csharp_limits.py build/release/score2cs [--compilers mcs,Roslyn]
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
    """Whether the declaration of `score` builds, as a local variable in Main."""
    tail = b'\n        System.Console.WriteLine(score.Length);\n'
    if another_string:
        tail += b'        System.Console.WriteLine("after");\n'
    source = (b"static class Program\n{\n    static void Main()\n    {\n" +
              declaration(score2cs, score) + tail + b"    }\n}\n")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "Program.cs")
        pathlib.Path(path).write_bytes(source)
        try:
            return compiler.build(path, directory, timeout=3600).ok
        except subprocess.TimeoutExpired:
            return False


def largest(fits, start, most):
    """The largest n in [1, most] for which fits(n) holds, with fits(start) true and
    fits monotonic; None when even `most` fits."""
    low = start
    high = None
    while high is None:
        candidate = min(low * 2, most)
        if fits(candidate):
            if candidate == most:
                return None
            low = candidate
        else:
            high = candidate
    while high - low > 1:
        middle = (low + high) // 2
        if fits(middle):
            low = middle
        else:
            high = middle
    return low


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("score2cs")
    parser.add_argument("--compilers", default="mcs,Roslyn")
    parser.add_argument("--most-lines", type=int, default=4_000_000)
    parser.add_argument("--most-characters", type=int, default=1 << 29)
    arguments = parser.parse_args()

    for compiler in csharp.COMPILERS:
        if compiler.name not in arguments.compilers.split(","):
            continue
        if not compiler.available:
            print(f"{compiler.name}: skipped, {compiler.missing}")
            continue
        measures = [
            ("lines", lambda n: builds(compiler, arguments.score2cs, lines_score(n)), 1024,
             arguments.most_lines, lambda n: n * 2),
            ("characters", lambda n: builds(compiler, arguments.score2cs, characters_score(n)),
             LONG_LINE, arguments.most_characters, lambda n: n),
            ("characters before another string",
             lambda n: builds(compiler, arguments.score2cs, characters_score(n), True), LONG_LINE,
             arguments.most_characters, lambda n: n),
        ]
        for what, fits, start, most, score_bytes in measures:
            began = time.monotonic()
            found = largest(fits, start, most)
            seconds = time.monotonic() - began
            if found is None:
                print(f"{compiler.name}: {what}: no limit up to {most:,} "
                      f"({seconds:.0f} s to measure)")
            else:
                print(f"{compiler.name}: {what}: at most {found:,}; score text about "
                      f"{score_bytes(found):,} bytes ({seconds:.0f} s to measure)")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
