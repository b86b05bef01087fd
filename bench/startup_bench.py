#!/usr/bin/env python3
"""How long score2cs takes as a whole process on a small score, against cat.

Runs each program on a 10 KB score read from a file, with output to /dev/null, in
alternating pairs with cat, and prints each one's median time over cat's median,
as elapsed time and as CPU time (user and system, the process's own): start-up is
nearly all of it at this size, so a program that loads shared libraries shows it
here. Give any number of programs (the .deb's, the .tar.gz's, a release build's):

    python3 bench/startup_bench.py PROGRAM... [--pairs 30]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def seconds(command, score):
    """(elapsed, CPU) seconds of one run."""
    with open(score, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=stdin, stdout=stdout)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode:
        raise subprocess.CalledProcessError(process.returncode, command)
    return elapsed, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--pairs", type=int, default=30)
    arguments = parser.parse_args()
    cat = shutil.which("cat")
    with tempfile.NamedTemporaryFile(suffix=".score") as score:
        score.write(b'voice "lead" c4 d4 e4 // a bar\n' * 320)  # about 10 KB
        score.flush()
        print(f"{os.path.getsize(score.name)} bytes, medians of {arguments.pairs} pairs")
        for program in arguments.programs:
            own, cats = [], []
            for _ in range(arguments.pairs):
                own.append(seconds([program, "--declaration"], score.name))
                cats.append(seconds([cat], score.name))
            figures = []
            for kind, index in (("elapsed", 0), ("CPU", 1)):
                mine = statistics.median(run[index] for run in own)
                theirs = statistics.median(run[index] for run in cats)
                figures.append(f"{kind} {mine * 1000:.2f} ms, cat {theirs * 1000:.2f} ms, "
                               f"{mine / theirs:.2f} x cat")
            print(f"{program}: " + "; ".join(figures))


if __name__ == "__main__":
    sys.exit(main())
