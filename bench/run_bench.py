#!/usr/bin/env python3
"""Times the whole score2cs process against cat and against the floor.

Usage: run_bench.py SCORE2CS [--floor HOLD_AND_WRITE] [--baseline OTHER_SCORE2CS]
                    [--sizes 1,8,64] [--runs 7]

Generates scores of three kinds (plain, comment-heavy, quote-heavy) from fixed
seeds, then for each size and kind runs `cat FILE`, the floor
(`hold_and_write < FILE`: it holds the whole input in fresh memory, as
score2cs must, and writes it out unconverted) and `score2cs < FILE` in turn,
output to /dev/null, and prints medians: throughput, the ratios to cat and to
the floor, and peak resident memory as a ratio to the converted text. With
--baseline, another build of score2cs runs in the same turns, and its time over
the floor is printed too, to compare two builds in one run. Figures only: it
never fails on a slow machine.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

MEBIBYTE = 1 << 20
GNU_TIME = "/usr/bin/time"
WORDS = ["tempo", "voice", "note", "rest", "bar", "c4", "d#5", "x", "=", "120", "+", "(z)",
         "lead", "bass", "\t", "  ", "é", "♪", "\\n", "*", "-", "1/4"]


def line_pool(kind, rng):
    """A few thousand score lines of one kind, to draw from."""
    pool = []
    for _ in range(4000):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 12)))
        if kind == "comment-heavy":
            roll = rng.random()
            if roll < 0.35:
                words += " // " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 20)))
            elif roll < 0.6:
                words = "/* " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 30))) \
                    + " */ " + words
            elif roll < 0.7:
                words = "// " + words
        elif kind == "quote-heavy":
            words = " ".join('"%s"' % w if rng.random() < 0.6 else w for w in words.split(" "))
        pool.append(words + ("\r\n" if rng.random() < 0.1 else "\n"))
        if rng.random() < 0.05:
            pool.append("\n")
    return [line.encode() for line in pool]


def write_score(path, kind, size, seed):
    rng = random.Random(seed)
    pool = line_pool(kind, rng)
    written = 0
    with open(path, "wb") as file:
        while written < size:
            block = b"".join(rng.choice(pool) for _ in range(1000))
            file.write(block)
            written += len(block)


def run_once(command, stdin_path):
    """Wall time of one run, output discarded."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        status = subprocess.run(command, stdin=stdin, stdout=devnull).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    return elapsed


def peak_memory(command, stdin_path):
    """Peak resident memory (bytes) of one run, read by GNU time.

    A child's own rusage would not do: its peak counts the memory of the
    process that forked it, up to the exec.
    """
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        result = subprocess.run([GNU_TIME, "-f", "%M", *command], stdin=stdin, stdout=devnull,
                                stderr=subprocess.PIPE, check=True)
    return int(result.stderr.split()[-1]) * 1024


def converted_size(binary, path):
    """Bytes of the converted text: the program's output less its fixed lines."""
    with open(path, "rb") as stdin:
        output = subprocess.run([binary], stdin=stdin, capture_output=True, check=True).stdout
    fixed = len(subprocess.run([binary], input=b"", capture_output=True, check=True).stdout)
    return len(output) - fixed + 1  # the empty score's text is one quote


def measure(commands, path, runs):
    """Median times of each command, run in turn so that noise falls on all alike."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for command, each in zip(commands, times):
            each.append(run_once(command, path))
    return [statistics.median(each) for each in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--floor", help="the hold_and_write program")
    parser.add_argument("--baseline", help="another score2cs build to compare, with --floor")
    parser.add_argument("--sizes", default="1,8,64", help="sizes in MiB, comma-separated")
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    sizes = [int(size) for size in options.sizes.split(",")]
    kinds = ["plain", "comment-heavy", "quote-heavy"]
    commands = [["cat"], [options.binary]] + ([[options.floor]] if options.floor else [])
    compare = bool(options.floor and options.baseline)
    if compare:
        commands.append([options.baseline])

    def ratios(times):
        cat_time, own_time = times[0], times[1]
        floor = f"{own_time / times[2]:>11.2f}" if options.floor else f"{'':>11}"
        baseline = f"{times[3] / times[2]:>15.2f}" if compare else ""
        return own_time, f"{own_time / cat_time:>9.2f}{floor}{baseline}"

    print(f"score2cs against cat and the floor, {os.cpu_count()} cores, medians of "
          f"{options.runs} runs, {time.strftime('%Y-%m-%d')}")
    print(f"{'score':>20} {'MiB/s':>8} {'time/cat':>9}{'time/floor':>11}"
          f"{'baseline/floor' if compare else '':>{15 if compare else 0}} {'text MiB':>9} "
          f"{'peak MiB':>9} {'peak/text':>10}")
    with tempfile.TemporaryDirectory() as directory:
        example = os.path.join(directory, "worked_example.score")
        with open(example, "wb") as file:
            file.write(b'x = 1\n\ny = "two" /* note */\nz = x / 2  // half\nprint(z)\n')
        _, columns = ratios(measure(commands, example, options.runs * 3))
        print(f"{'worked example':>20} {'':>8} {columns}")

        times = {}
        for kind_number, kind in enumerate(kinds):
            for size in sizes:
                path = os.path.join(directory, f"{kind}-{size}.score")
                write_score(path, kind, size * MEBIBYTE, seed=1000 * kind_number + size)
                text = converted_size(options.binary, path)
                own_time, columns = ratios(measure(commands, path, options.runs))
                memory = peak_memory([options.binary], path)
                times[kind, size] = own_time
                print(f"{f'{kind} {size} MiB':>20} {size / own_time:>8.0f} {columns} "
                      f"{text / MEBIBYTE:>9.1f} {memory / MEBIBYTE:>9.1f} {memory / text:>10.2f}")
                os.remove(path)
        if 8 in sizes and 64 in sizes:
            for kind in kinds:
                growth = times[kind, 64] / times[kind, 8]
                print(f"{kind}: 8 times the input takes {growth:.2f} times as long")


if __name__ == "__main__":
    main()
