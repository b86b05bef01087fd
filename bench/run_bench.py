#!/usr/bin/env python3
"""Times the whole score2cs process against cat and against the floor.

Usage: run_bench.py SCORE2CS [--floor HOLD_AND_WRITE] [--baseline OTHER_SCORE2CS]
                    [--sizes 1,8,64] [--sweep 10K,256K,1M,4M,64M] [--runs 7]
                    [--kernel NAME | --no-kernel-rows] [--in-place]

Generates scores of four kinds (plain, comment-heavy, quote-heavy, and
quote-dense: six short quoted words a line) from fixed seeds, then for each
size and kind, with the score given as a file and through a pipe, runs `cat`,
the floor (`hold_and_write`: it holds the whole input in fresh memory and
writes it out unconverted) and `score2cs` in turn, output to /dev/null, and
prints medians: throughput, the ratios to cat and to the floor, and peak
resident memory, also as a ratio to the converted text. From a file score2cs
streams its text out in constant memory; from a pipe it holds it all, as the
floor does. With --baseline, another build of score2cs runs in the same turns: score2cs's time
over its time, and its own over the floor, to compare two builds in one run.
At the largest size, with --floor, each kernel that score2cs runs here is
pinned in turn, a row each for a file and a pipe. Then the size
sweep: for each kind and each size of --sweep, `score2cs --declaration FILE`
against `cat FILE`, the time over cat's (and the baseline's, with
--baseline), the median of at least 101 runs below 1 MiB. The first and last lines give the load average: the machine's
conditions. Figures only: it never fails on a slow machine.

The programs are timed as copies in a directory of their own, as an install
writes them: the page cache keeps a program file that the linker has just
written as the linker wrote it, and on some systems its start-up then takes
up to a tenth longer at 10 KB than a copy's does, which would set a fresh
build against an installed baseline unfairly. --in-place times them where
they are.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MEBIBYTE = 1 << 20
GNU_TIME = "/usr/bin/time"
WORDS = ["tempo", "voice", "note", "rest", "bar", "c4", "d#5", "x", "=", "120", "+", "(z)",
         "lead", "bass", "\t", "  ", "é", "♪", "\\n", "*", "-", "1/4"]
SHORT_WORDS = ["a", "b", "c4", "d#", "x", "up", "pp", "ff", "la", "mi"]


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
        elif kind == "quote-dense":
            quoted = ['"%s"' % rng.choice(SHORT_WORDS) for _ in range(6)]
            words = " ".join(quoted[:3] + [rng.choice(SHORT_WORDS)] + quoted[3:])
        pool.append(words + ("\r\n" if rng.random() < 0.1 else "\n"))
        if rng.random() < 0.05:
            pool.append("\n")
    return [line.encode() for line in pool]


def write_score(path, kind, size, seed):
    """Lines of the kind's pool, drawn 1000 at a time, up to the first line
    that reaches `size` bytes: a small size is not rounded up to a whole
    draw, and a larger score begins as a smaller one of the same seed."""
    rng = random.Random(seed)
    pool = line_pool(kind, rng)
    written = 0
    with open(path, "wb") as file:
        while written < size:
            lines = [rng.choice(pool) for _ in range(1000)]
            for count, line in enumerate(lines, 1):
                written += len(line)
                if written >= size:
                    lines = lines[:count]
                    break
            file.write(b"".join(lines))


def pinned(command, kernel):
    """`command` with its text kernel pinned (SCORE2CS_KERNEL), or as it is."""
    return (command, {"SCORE2CS_KERNEL": kernel} if kernel else {})


def run_once(command, stdin_path, piped=False):
    """Wall time of one run, output discarded; with `piped`, the input comes
    through a pipe that cat fills. A command is an argument list, or one with
    the environment variables it adds, as pinned() makes."""
    command, added = command if isinstance(command, tuple) else (command, {})
    environment = dict(os.environ, **added)
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        if piped:
            feeder = subprocess.Popen(["cat"], stdin=stdin, stdout=subprocess.PIPE)
            status = subprocess.run(command, stdin=feeder.stdout, stdout=devnull,
                                    env=environment).returncode
            feeder.stdout.close()
            feeder.wait()
        else:
            status = subprocess.run(command, stdin=stdin, stdout=devnull,
                                    env=environment).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    return elapsed


def peak_memory(command, stdin_path, piped=False):
    """Peak resident memory (bytes) of one run, read by GNU time.

    A child's own rusage would not do: its peak counts the memory of the
    process that forked it, up to the exec.
    """
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        feeder = subprocess.Popen(["cat"], stdin=stdin, stdout=subprocess.PIPE) if piped else None
        result = subprocess.run([GNU_TIME, "-f", "%M", *command],
                                stdin=feeder.stdout if piped else stdin, stdout=devnull,
                                stderr=subprocess.PIPE, check=True)
        if feeder:
            feeder.stdout.close()
            feeder.wait()
    return int(result.stderr.split()[-1]) * 1024


def converted_size(binary, path):
    """Bytes of the converted text: the program's output less its fixed lines."""
    with open(path, "rb") as stdin:
        output = subprocess.run([binary], stdin=stdin, capture_output=True, check=True).stdout
    fixed = len(subprocess.run([binary], input=b"", capture_output=True, check=True).stdout)
    return len(output) - fixed + 1  # the empty score's text is one quote


def runnable_kernels(binary):
    """The text kernels that `binary` runs on this processor, slowest first, as
    it names them when asked for one that it lacks; empty if it names none."""
    asked = subprocess.run([binary], input=b"", capture_output=True,
                           env=dict(os.environ, SCORE2CS_KERNEL="?"))
    said = asked.stderr.decode().strip()
    return said.split("it runs ", 1)[1].split(", ") if "it runs " in said else []


def kernel_of(binary):
    """The text kernel that `binary` runs: the one pinned, or else the last (the
    fastest) of those it runs."""
    if os.environ.get("SCORE2CS_KERNEL"):
        return os.environ["SCORE2CS_KERNEL"] + " (pinned)"
    return (runnable_kernels(binary) or ["unknown"])[-1]


def load():
    """The load averages over 1 and 15 minutes, where the system tells them."""
    try:
        one, _, fifteen = os.getloadavg()
    except OSError:
        return "unknown"
    return f"{one:.1f} (1 min), {fifteen:.1f} (15 min)"


def sweep_size(text):
    """Bytes of a size such as 10K, 256K, 4M or 64M (K: 1000 bytes, M: MiB)."""
    units = {"K": 1000, "M": MEBIBYTE}
    return int(text[:-1]) * units[text[-1].upper()] if text[-1].upper() in units else int(text)


def run_with_path(command, path, runs):
    """Median wall time of `command PATH`, output discarded."""
    times = []
    for _ in range(runs):
        with open(os.devnull, "wb") as devnull:
            start = time.perf_counter()
            subprocess.run(command + [path], stdout=devnull, check=True)
            times.append(time.perf_counter() - start)
    return statistics.median(times)


# Below this size a run of the sweep takes a few milliseconds, nearly all of
# it the process's start, which the machine's noise moves by a tenth: such
# cells take the median of at least this many runs.
SMALL_SWEEP_SIZE = MEBIBYTE
SMALL_SWEEP_RUNS = 101


def print_sweep(binary, baseline, sizes, kinds, runs, directory):
    """The time of `score2cs --declaration FILE` over `cat FILE`, each kind
    and size a cell; in turns, so that noise falls on all alike."""
    small_runs = max(runs, SMALL_SWEEP_RUNS)
    print(f"size sweep, --declaration FILE, time / cat FILE"
          f"{' (the baseline in brackets)' if baseline else ''}, medians of {runs} runs"
          f" ({small_runs} below {SMALL_SWEEP_SIZE // MEBIBYTE} MiB)")
    print(f"{'kind':>14} " + " ".join(f"{size:>13}" for size in sizes))
    commands = [["cat"], [binary, "--declaration"]]
    if baseline:
        commands.append([baseline, "--declaration"])
    for kind_number, kind in enumerate(kinds):
        cells = []
        for size in sizes:
            path = os.path.join(directory, f"sweep-{kind}-{size}.score")
            write_score(path, kind, sweep_size(size), seed=7000 + 1000 * kind_number)
            medians = [[] for _ in commands]
            for _ in range(small_runs if sweep_size(size) < SMALL_SWEEP_SIZE else runs):
                for command, each in zip(commands, medians):
                    each.append(run_with_path(command, path, 1))
            cat_time, *own = [statistics.median(each) for each in medians]
            cell = f"{own[0] / cat_time:.2f}"
            if baseline:
                cell += f" ({own[1] / cat_time:.2f})"
            cells.append(f"{cell:>13}")
            os.remove(path)
        print(f"{kind:>14} " + " ".join(cells), flush=True)


def measure(commands, path, runs, piped=False):
    """Median times of each command, run in turn so that noise falls on all alike."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for command, each in zip(commands, times):
            each.append(run_once(command, path, piped))
    return [statistics.median(each) for each in times]


def print_kernel_rows(cells, kernels, kinds, size):
    """Each kernel pinned, a row for each input: time over cat's, and over the
    floor's in brackets, for each kind."""
    print(f"each kernel pinned, {size} MiB, time / cat (time / floor), medians")
    print(f"{'kernel':>8} {'input':>5} " + " ".join(f"{kind:>14}" for kind in kinds))
    for kernel in kernels:
        for piped in (False, True):
            row = " ".join(f"{cells[kernel, kind, piped]:>14}" for kind in kinds)
            print(f"{kernel:>8} {'pipe' if piped else 'file':>5} {row}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--floor", help="the hold_and_write program")
    parser.add_argument("--baseline", help="another score2cs build to compare, with --floor")
    parser.add_argument("--sizes", default="1,8,64",
                        help="sizes in MiB, comma-separated; empty: the sweep alone")
    parser.add_argument("--sweep", default="10K,256K,1M,4M,64M",
                        help="sizes for the sweep, 10K or 4M, comma-separated; empty: none")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--kernel", help="pin score2cs to this text kernel (SCORE2CS_KERNEL)")
    parser.add_argument("--no-kernel-rows", action="store_true",
                        help="leave out the rows of each kernel pinned at the largest size")
    parser.add_argument("--in-place", action="store_true",
                        help="time the programs where they are, not copies of them")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as directory:
        if not options.in_place:
            copy_programs(options, os.path.join(directory, "programs"))
        run(options, directory)


def copy_programs(options, directory):
    """Points the options at copies of the programs, each written at once."""
    for number, name in enumerate(("binary", "floor", "baseline")):
        if getattr(options, name):
            copy = os.path.join(directory, str(number), os.path.basename(getattr(options, name)))
            os.makedirs(os.path.dirname(copy))
            shutil.copy2(getattr(options, name), copy)
            setattr(options, name, copy)


def run(options, directory):
    """Every table, its scores written in `directory`."""
    if options.kernel:
        os.environ["SCORE2CS_KERNEL"] = options.kernel
    sizes = [int(size) for size in options.sizes.split(",") if size]
    kinds = ["plain", "comment-heavy", "quote-heavy", "quote-dense"]
    commands = [["cat"], [options.binary]] + ([[options.floor]] if options.floor else [])
    compare = bool(options.floor and options.baseline)
    if compare:
        commands.append([options.baseline])
    kernels = [] if options.kernel or options.no_kernel_rows else runnable_kernels(options.binary)

    def ratios(times):
        cat_time, own_time = times[0], times[1]
        floor = f"{own_time / times[2]:>11.2f}" if options.floor else f"{'':>11}"
        baseline = f"{own_time / times[3]:>14.2f}{times[3] / times[2]:>15.2f}" if compare else ""
        return own_time, f"{own_time / cat_time:>9.2f}{floor}{baseline}"

    print(f"score2cs against cat and the floor, {os.cpu_count()} cores, medians of "
          f"{options.runs} runs, {time.strftime('%Y-%m-%d')}, kernel {kernel_of(options.binary)}, "
          f"load {load()}")
    if sizes:
        print(f"{'score':>20} {'input':>5} {'MiB/s':>8} {'time/cat':>9}{'time/floor':>11}"
              f"{'time/baseline' if compare else '':>{14 if compare else 0}}"
              f"{'baseline/floor' if compare else '':>{15 if compare else 0}} {'text MiB':>9} "
              f"{'peak MiB':>9} {'peak/text':>10}")
    example = os.path.join(directory, "worked_example.score")
    with open(example, "wb") as file:
        file.write(b'x = 1\n\ny = "two" /* note */\nz = x / 2  // half\nprint(z)\n')
    if sizes:
        _, columns = ratios(measure(commands, example, options.runs * 3))
        print(f"{'worked example':>20} {'file':>5} {'':>8} {columns}")

    times = {}
    kernel_cells = {}
    for kind_number, kind in enumerate(kinds):
        for size in sizes:
            path = os.path.join(directory, f"{kind}-{size}.score")
            write_score(path, kind, size * MEBIBYTE, seed=1000 * kind_number + size)
            text = converted_size(options.binary, path)
            for piped in (False, True):
                own_time, columns = ratios(measure(commands, path, options.runs, piped))
                memory = peak_memory([options.binary], path, piped)
                times[kind, size, piped] = own_time
                print(f"{f'{kind} {size} MiB':>20} {'pipe' if piped else 'file':>5} "
                      f"{size / own_time:>8.0f} {columns} {text / MEBIBYTE:>9.1f} "
                      f"{memory / MEBIBYTE:>9.1f} {memory / text:>10.2f}", flush=True)
                if size == max(sizes) and options.floor:
                    for kernel in kernels:
                        cat_time, own, floor = measure(
                            [["cat"], pinned([options.binary], kernel), [options.floor]],
                            path, options.runs, piped)
                        kernel_cells[kernel, kind, piped] = \
                            f"{own / cat_time:.2f} ({own / floor:.2f})"
            os.remove(path)
    if 8 in sizes and 64 in sizes:
        for kind in kinds:
            growth = times[kind, 64, False] / times[kind, 8, False]
            print(f"{kind}, from a file: 8 times the input takes {growth:.2f} times as long")
    if kernel_cells:
        print_kernel_rows(kernel_cells, kernels, kinds, max(sizes))
    if options.sweep:
        print_sweep(options.binary, options.baseline, options.sweep.split(","), kinds,
                    options.runs, directory)
    print(f"load at the end {load()}")


if __name__ == "__main__":
    main()
