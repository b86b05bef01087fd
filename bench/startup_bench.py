#!/usr/bin/env python3
"""How long score2cs takes as a whole process on a small score, against cat.

Runs each program on a 10 KB score read from a file, with output to /dev/null, in
alternating pairs with cat, and prints each one's median time over cat's median:
start-up is nearly all of it at this size, so a program that loads shared
libraries shows it here. Give any number of programs (the .deb's, the .tar.gz's):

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
    with open(score, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=stdout, check=True)
        return time.perf_counter() - start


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
            mine, theirs = statistics.median(own), statistics.median(cats)
            print(f"{program}: {mine * 1000:.2f} ms, cat {theirs * 1000:.2f} ms, "
                  f"{mine / theirs:.2f} x cat")


if __name__ == "__main__":
    sys.exit(main())
