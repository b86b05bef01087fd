"""What a user gets from each package in a folder made by `cmake --workflow --preset
package`: the .deb unpacked (not installed) and the .tar.gz give the exact output on
every fixture, for x86-64 and 64-bit Arm (under qemu-aarch64), the program of each is
linked statically (no dynamic loader, no library) and the .tar.gz's runs with an empty
environment, the packaged man page renders, lintian finds no error in either .deb, and
the zip holds score2cs.exe, score2cs.html, the README and the LICENSE at its top, and
the .exe runs under Wine. Each holds score2cs.html, and the zip's opens in headless
Chromium from its file: URL and converts.

    python3 tests/e2e/test_packages.py build/package
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import harness
import wine

CHROMIUM = next((path for path in ("/usr/bin/chromium", "/usr/bin/chromium-browser")
                 if os.path.exists(path)), None)
# The page test's folder, whose npm ci installs playwright-core: the page's
# converter runs in a worker, which Chromium's --dump-dom with virtual time
# does not wait for, so a browser driven by it opens the page.
PAGE_TESTS = pathlib.Path(__file__).resolve().parent.parent / "web"
OPEN_PAGE = """
import { chromium } from "playwright-core";
const [executablePath, url] = process.argv.slice(1);
const browser = await chromium.launch({ executablePath, args: ["--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage();
await page.goto(url);
await page.waitForSelector("body[data-ready=true]:not([data-busy])", { state: "attached" });
console.log(await page.textContent("#declaration"));
await browser.close();
"""

VERSION = harness.version()


def check_fixtures(test, run):
    """run(score bytes) -> (output, errors, status), for each fixture."""
    scores = sorted(harness.fixtures().glob("*.score"))
    test.assertGreater(len(scores), 0)
    for score in scores:
        with test.subTest(score.name):
            output, errors, status = run(score.read_bytes())
            test.assertEqual(output, score.with_suffix(".out").read_bytes())
            test.assertEqual(errors, b"")
            test.assertEqual(status, 0)


def run_binary(binary, score, environment=None):
    result = subprocess.run([binary], input=score, capture_output=True, timeout=120,
                            env=environment)
    return result.stdout, result.stderr, result.returncode


QEMU = shutil.which("qemu-aarch64")


def run_under_qemu(binary, score):
    # Static: qemu needs no Arm libraries beside it.
    result = subprocess.run([QEMU, binary], input=score, capture_output=True, timeout=120)
    return result.stdout, result.stderr, result.returncode


def described(binary):
    """What file(1) says of a program."""
    if not shutil.which("file"):
        raise unittest.SkipTest("file is not installed")
    return subprocess.run(["file", "-b", binary], capture_output=True, text=True,
                          check=True).stdout


def check_static(test, binary):
    """The program is linked statically: file(1) says so, and readelf finds no
    program interpreter (the dynamic loader) and no library that it needs, the
    C++ runtime's least of all. readelf reads an Arm program as well."""
    test.assertIn("statically linked", described(binary))
    if not shutil.which("readelf"):
        test.skipTest("readelf is not installed (binutils)")
    headers = subprocess.run(["readelf", "-W", "--program-headers", "--dynamic", binary],
                             capture_output=True, text=True, check=True).stdout
    test.assertNotIn("INTERP", headers)
    test.assertNotIn("(NEEDED)", headers)
    test.assertNotIn("libstdc++", headers)


class Debian(unittest.TestCase):
    ARCHITECTURE = "amd64"

    @classmethod
    def setUpClass(cls):
        cls.deb = PACKAGES / f"score2cs_{VERSION}_{cls.ARCHITECTURE}.deb"
        cls.directory = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.directory.name)
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def test_unpacked_program_gives_the_exact_output(self):
        check_fixtures(self, lambda score: self.run_program(self.root / "usr/bin/score2cs", score))

    def run_program(self, binary, score):
        return run_binary(binary, score)

    def test_program_is_static(self):
        check_static(self, self.root / "usr/bin/score2cs")

    def test_package_depends_on_nothing(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.deb], capture_output=True, text=True,
                                check=True).stdout
        self.assertNotIn("Depends:", fields)

    def test_lintian_told_why_the_program_is_static(self):
        overrides = (self.root / "usr/share/lintian/overrides/score2cs").read_text()
        self.assertIn("score2cs: statically-linked-binary [usr/bin/score2cs]", overrides)

    def test_packaged_man_page(self):
        page = self.root / "usr/share/man/man1/score2cs.1.gz"
        shown = subprocess.run(["man", "-l", page], capture_output=True, timeout=60,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, b"")
        self.assertIn(b"score2cs - turn a plovik score into a C# string declaration", shown.stdout)

    def test_page_where_the_readme_says(self):
        self.assertIn(b"<title>score2cs", (self.root / "usr/share/score2cs/score2cs.html").read_bytes())

    def test_documents_where_debian_expects_them(self):
        documents = self.root / "usr/share/doc/score2cs"
        self.assertIn("License: Expat", (documents / "copyright").read_text())
        self.assertTrue((documents / "changelog.gz").is_file())

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        checked = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True,
                                 text=True, timeout=600)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


class DebianArm(Debian):
    """The 64-bit Arm .deb, its program run under qemu-aarch64."""
    ARCHITECTURE = "arm64"

    def run_program(self, binary, score):
        if not QEMU:
            self.skipTest("no qemu-aarch64 (qemu-user)")
        return run_under_qemu(binary, score)


class Tarball(unittest.TestCase):
    """The .tar.gz holds the static program: any Linux starts it, with nothing set."""
    PROCESSOR = "x86_64"

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.name = f"score2cs-{VERSION}-linux-{cls.PROCESSOR}"
        with tarfile.open(PACKAGES / f"{cls.name}.tar.gz") as archive:
            archive.extractall(cls.directory.name)
        cls.top = pathlib.Path(cls.directory.name) / cls.name

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def run_program(self, score):
        return run_binary(self.top / "bin" / "score2cs", score, environment={})

    def test_unpacked_program_gives_the_exact_output(self):
        check_fixtures(self, self.run_program)
        page = self.top / "share" / "score2cs" / "score2cs.html"
        self.assertIn(b"<title>score2cs", page.read_bytes())

    def test_program_is_static(self):
        check_static(self, self.top / "bin" / "score2cs")

    def test_holds_nothing_for_debian_alone(self):
        self.assertFalse((self.top / "share" / "lintian").exists())


class TarballArm(Tarball):
    PROCESSOR = "aarch64"

    def run_program(self, score):
        if not QEMU:
            self.skipTest("no qemu-aarch64 (qemu-user)")
        return run_under_qemu(self.top / "bin" / "score2cs", score)


class WindowsZip(unittest.TestCase):
    def test_zip_holds_the_exe_and_its_documents_at_its_top(self):
        with zipfile.ZipFile(PACKAGES / f"score2cs-{VERSION}-windows-x86_64.zip") as archive:
            self.assertEqual(sorted(archive.namelist()),
                             ["LICENSE", "README.md", "score2cs.exe", "score2cs.html"])

    def test_page_from_the_zip_opens_as_a_file_and_converts(self):
        if not CHROMIUM:
            self.skipTest("Chromium is not installed (Debian: chromium)")
        if not shutil.which("node") or not (PAGE_TESTS / "node_modules/playwright-core").is_dir():
            self.skipTest("node or playwright-core is missing: npm ci --prefix tests/web")
        with tempfile.TemporaryDirectory() as directory:
            with zipfile.ZipFile(PACKAGES / f"score2cs-{VERSION}-windows-x86_64.zip") as archive:
                archive.extract("score2cs.html", directory)
            page = pathlib.Path(directory, "score2cs.html")
            shown = subprocess.run(
                ["node", "--input-type=module", "-e", OPEN_PAGE, CHROMIUM, page.as_uri()],
                cwd=PAGE_TESTS, capture_output=True, text=True, timeout=300)
        # The worker's converter ran: the page is ready and shows the empty score's declaration.
        self.assertEqual(shown.returncode, 0, shown.stderr[-2000:])
        self.assertEqual(shown.stdout, 'string score = "";\n')

    def test_exe_from_the_zip_runs_under_wine(self):
        if wine.MISSING:
            self.skipTest(wine.MISSING)
        with tempfile.TemporaryDirectory() as directory:
            with zipfile.ZipFile(PACKAGES / f"score2cs-{VERSION}-windows-x86_64.zip") as archive:
                archive.extractall(directory)
            exe = os.path.join(directory, "score2cs.exe")
            prefix = wine.Prefix(exe)
            try:
                score = (harness.fixtures() / "worked_example.score").read_bytes()
                output, errors, status = prefix.run_exe(exe, wine.windows_lines(score))
            finally:
                prefix.close()
        expected = (harness.fixtures() / "worked_example.out").read_bytes()
        self.assertEqual((output, errors, status), (wine.windows_lines(expected), b"", 0))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PACKAGES = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main()
