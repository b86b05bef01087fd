#!/usr/bin/env python3
"""Times `score2cs --generate` against `score2cs --declaration` on the same score.

Usage: generate_bench.py SCORE2CS [--sizes 1,8] [--memory-sizes 8,64] [--runs 11]

For each size and kind (plain, quote-heavy; run_bench.py's scores, from the
same seeds), the median wall time of `--declaration FILE` (output to
/dev/null) and of `--generate FILE` three ways: into a new file (`-o OUT`,
removed before each run), into a file that holds the text already (`-o OUT`
again: compared, not written), and onto standard output (/dev/null; held
until whole); each as a ratio to --declaration's. Then --generate's peak
resident memory (ru_maxrss of the child, read by GNU time) at the memory
sizes, into a new file. Figures only: it never fails on a slow machine.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402  (its scores and its reading of peak memory)

MEBIBYTE = 1 << 20
KINDS = {"plain": 0, "quote-heavy": 2}  # run_bench's kinds, by their seed's number


def timed(command, remove=None):
    """Wall time of one run, output discarded; `remove` is deleted first."""
    if remove and os.path.exists(remove):
        os.remove(remove)
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        status = subprocess.run(command, stdout=devnull, stderr=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command} failed with status {status}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--sizes", default="1,8")
    parser.add_argument("--memory-sizes", default="8,64")
    parser.add_argument("--runs", type=int, default=11)
    options = parser.parse_args()
    sizes = [int(size) for size in options.sizes.split(",") if size]
    memory_sizes = [int(size) for size in options.memory_sizes.split(",") if size]
    binary = options.binary
    print(f"--generate against --declaration, medians of {options.runs} runs, "
          f"{time.strftime('%Y-%m-%d')}, kernel {run_bench.kernel_of(binary)}, "
          f"load {run_bench.load()}")
    print(f"{'score':>20} {'declaration ms':>15} {'-o new':>8} {'-o same':>8} {'stdout':>8}"
          "   (times / --declaration)")
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "Score.g.cs")
        for kind, number in KINDS.items():
            for size in sizes:
                path = os.path.join(directory, f"{kind}-{size}.score")
                run_bench.write_score(path, kind, size * MEBIBYTE, seed=1000 * number + size)
                commands = [
                    ([binary, "--declaration", path], None),
                    ([binary, "--generate", path, "-o", out], out),
                    ([binary, "--generate", path, "-o", out], None),
                    ([binary, "--generate", path], None),
                ]
                times = [[] for _ in commands]
                for _ in range(options.runs):
                    for (command, remove), each in zip(commands, times):
                        each.append(timed(command, remove))
                declaration, *generate = [statistics.median(each) for each in times]
                ratios = " ".join(f"{each / declaration:>8.2f}" for each in generate)
                print(f"{f'{kind} {size} MiB':>20} {declaration * 1000:>15.1f} {ratios}",
                      flush=True)
                os.remove(path)
        print("--generate FILE -o NEW, peak resident memory")
        for kind, number in KINDS.items():
            for size in memory_sizes:
                path = os.path.join(directory, f"{kind}-{size}.score")
                run_bench.write_score(path, kind, size * MEBIBYTE, seed=1000 * number + size)
                if os.path.exists(out):
                    os.remove(out)
                peak = run_bench.peak_memory([binary, "--generate", path, "-o", out], os.devnull)
                print(f"{f'{kind} {size} MiB':>20} {peak / MEBIBYTE:>8.1f} MiB", flush=True)
                os.remove(path)
    print(f"load at the end {run_bench.load()}")


if __name__ == "__main__":
    main()
