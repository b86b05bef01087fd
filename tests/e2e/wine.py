"""Running Windows programs under Wine for the tests: a private prefix with one
server for the whole run, and the paths and line ends that Windows expects."""

import os
import shutil
import subprocess
import tempfile


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def find_wineserver(wine):
    for candidate in (os.path.join(os.path.dirname(wine), "wineserver"),
                      shutil.which("wineserver")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


WINE = find_wine()
WINESERVER = WINE and find_wineserver(WINE)
MISSING = None if WINE and WINESERVER else "Wine is not installed (wine64)"


def windows_lines(data):
    """The same text with CR LF line ends."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def windows_path(path):
    """The path by which a Windows program under Wine finds a file of this machine."""
    return "Z:" + str(path).replace("/", "\\")


class Prefix:
    """A fresh Wine prefix in a temporary folder, with its server kept running."""

    def __init__(self, warm_up_exe):
        self.directory = tempfile.TemporaryDirectory()
        # The C locale, so the console's code page is the same on every machine.
        self.environment = dict(os.environ, WINEPREFIX=os.path.join(self.directory.name, "prefix"),
                                WINEDEBUG="-all", LC_ALL="C")
        # The first program started fills the prefix and talks about it on
        # standard error, so a first run does that before any test looks.
        os.mkdir(self.environment["WINEPREFIX"])
        subprocess.run([WINESERVER, "-p"], env=self.environment, check=True)
        subprocess.run([WINE, warm_up_exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=self.environment, timeout=300)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def run_exe(self, exe, score, arguments=(), cwd=None, locale=None):
        """Output, standard error and status of `exe` given `score` (and `arguments`,
        in `cwd`, with LC_ALL set to `locale`); files, not pipes, on its standard
        streams, since Wine's helper processes can hold a pipe open."""
        paths = {name: self.path(name) for name in ("in", "out", "err")}
        with open(paths["in"], "wb") as stdin:
            stdin.write(score)
        with open(paths["in"], "rb") as stdin, open(paths["out"], "wb") as stdout, \
                open(paths["err"], "wb") as stderr:
            status = subprocess.run([WINE, exe, *arguments], stdin=stdin, stdout=stdout,
                                    stderr=stderr, cwd=cwd,
                                    env=dict(self.environment, LC_ALL=locale or "C"),
                                    timeout=300).returncode
        with open(paths["out"], "rb") as stdout, open(paths["err"], "rb") as stderr:
            return stdout.read(), stderr.read(), status

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=self.environment)
        self.directory.cleanup()
