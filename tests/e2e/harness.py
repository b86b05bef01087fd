"""Shared pieces of the end-to-end tests: where the program is, and what it prints."""

import os
import pathlib
import re
import subprocess
import sys

PROMPT = (b"paste in your score and then hit RETURN and type CTRL-Z and then CTRL-D "
          b"followed by RETURN\n")
START_BANNER = b"-------------- C# formatted plovik score start --------------\n"
END_BANNER = b"\n-------------- C# formatted plovik score end --------------\n"

SKIPPED = 77  # CTest counts this exit status as a skipped test


def binary():
    path = os.environ.get("SCORE2CS")
    if not path:
        sys.exit("set SCORE2CS to the built score2cs program")
    return path


def command():
    """The command that runs the program: through an emulator in a cross build."""
    emulator = os.environ.get("SCORE2CS_EMULATOR")
    return ([emulator] if emulator else []) + [binary()]


def version():
    """The version that the top CMakeLists.txt gives the project, the one place that sets it."""
    top = pathlib.Path(__file__).resolve().parent.parent.parent / "CMakeLists.txt"
    found = re.search(r"project\(score2cs VERSION ([0-9.]+)", top.read_text())
    if not found:
        sys.exit(f"no project version in {top}")
    return found.group(1)


def fixtures():
    return pathlib.Path(os.environ.get(
        "SCORE2CS_FIXTURES", pathlib.Path(__file__).resolve().parent.parent / "fixtures"))


def declaration(text):
    """The banners and declaration printed for a converted text."""
    return START_BANNER + b'string score = "' + text + b";" + END_BANNER


def between_banners(output):
    """The declaration alone, as it stands between the banners of `output`."""
    start = output.index(START_BANNER) + len(START_BANNER)
    return output[start:output.index(END_BANNER, start)]


def run(stdin, **options):
    """Runs the program with `stdin` (bytes, or an open file) and returns the result."""
    if isinstance(stdin, bytes):
        return subprocess.run(command(), input=stdin, capture_output=True, timeout=120, **options)
    return subprocess.run(command(), stdin=stdin, capture_output=True, timeout=120, **options)


def runnable_kernels():
    """The text kernels that the program runs on this processor, as it says when
    asked for one it does not have."""
    asked = subprocess.run(command(), input=b"", capture_output=True, timeout=60,
                           env=dict(os.environ, SCORE2CS_KERNEL="?"))
    said = asked.stderr.decode()
    return said[said.rindex("it runs ") + len("it runs "):].strip().split(", ")


def skip(reason):
    """Leaves the test run as skipped, saying why."""
    print(f"SKIPPED: {reason}")
    sys.exit(SKIPPED)
