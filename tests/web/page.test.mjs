// The page in a real browser: headless Chromium driven by playwright-core.
// Both forms of it: the page of several files, served on 127.0.0.1 by this
// test, and score2cs.html, copied alone into an empty folder and opened from
// its file: URL. Each fixture goes into each page pasted and as a file, and
// the declaration shown must be what the console program prints between the
// banners; Copy must put exactly that on the clipboard; no request may leave
// the page's own files. It also saves a screenshot of the worked example and
// prints how long the converter takes in the page.
//
//   SCORE2CS_PAGE=build/wasm/web SCORE2CS_SINGLE_PAGE=build/wasm/score2cs.html \
//     SCORE2CS_FIXTURES=tests/fixtures node tests/web/page.test.mjs
//
// SCORE2CS_SCREENSHOT names the PNG to write; SCORE2CS_NATIVE, the console
// program to time beside the page.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

const SKIPPED = 77;
const skip = (reason) => {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIPPED);
};

const CHROMIUM = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p));
if (!CHROMIUM) skip("Chromium is not installed (Debian: chromium)");
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  skip("playwright-core is missing: run npm ci in tests/web");
}
const PAGE = process.env.SCORE2CS_PAGE;
const SINGLE_PAGE = process.env.SCORE2CS_SINGLE_PAGE;
const FIXTURES = process.env.SCORE2CS_FIXTURES;
if (!PAGE || !fs.existsSync(path.join(PAGE, "score2cs.wasm"))) skip("the page was not built");
if (!SINGLE_PAGE || !fs.existsSync(SINGLE_PAGE)) skip("score2cs.html was not built");

const START_BANNER = "-------------- C# formatted plovik score start --------------\n";
const END_BANNER = "\n-------------- C# formatted plovik score end --------------\n";

const fixtures = fs.readdirSync(FIXTURES).filter((name) => name.endsWith(".score")).sort()
  .map((name) => {
    const score = fs.readFileSync(path.join(FIXTURES, name));
    const output = fs.readFileSync(path.join(FIXTURES, name.replace(/\.score$/, ".out")));
    const start = output.indexOf(START_BANNER) + START_BANNER.length;
    const declaration = output.subarray(start, output.indexOf(END_BANNER, start));
    return { name, file: path.join(FIXTURES, name), score, declaration };
  });

function isUtf8(bytes) {
  try {
    new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    return true;
  } catch {
    return false;
  }
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm" };
let server;
let browser;
let page;  // the served page
let singlePage;  // score2cs.html, opened as a file
let origin;
const SHOWN_LINES = 1000;

// Opens `url` in a fresh context that may use the clipboard; fails on any
// request outside `own` (a function of the URL), and with `strict` on any
// error in the console too (a blocked request, a policy broken).
async function openPage(url, own, permissions, strict = false) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], permissions);
  const opened = await context.newPage();
  opened.on("pageerror", (error) => { throw error; });
  const requests = [];
  opened.on("request", (request) => requests.push(request.url()));
  opened.on("console", (message) => {
    if (strict && message.type() === "error") requests.push(`console error: ${message.text()}`);
  });
  await opened.goto(url);
  await opened.waitForSelector("body[data-ready=true]");
  opened.checkRequests = () =>
    assert.ok(requests.every(own), `requests elsewhere: ${requests.filter((r) => !own(r))}`);
  opened.checkRequests();
  return opened;
}

// The served page's own files, and the blob: URLs that it makes of what it holds.
const ownUrl = (url) => url.startsWith(origin + "/") || url.startsWith(`blob:${origin}/`);

before(async () => {
  server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.slice(1) || "index.html";
    const file = path.join(PAGE, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "text/plain" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  page = await openPage(origin + "/", ownUrl, { origin });
  // Alone in an empty folder: the file must need nothing beside it.
  const alone = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-page-")), "score2cs.html");
  fs.copyFileSync(SINGLE_PAGE, alone);
  const fileUrl = "file://" + alone;
  // Its worker and its downloads come from blob: URLs that it makes of itself.
  singlePage = await openPage(fileUrl, (url) => url === fileUrl || url.startsWith("blob:null/"),
                              undefined, true);
});

after(async () => {
  await browser?.close();
  server?.close();
});

const shown = (where = page) => where.textContent("#declaration");

async function paste(text, where = page) {
  await where.bringToFront();  // the clipboard is the focused page's
  await where.evaluate((value) => navigator.clipboard.writeText(value), text);
  if (await where.isVisible("#clear")) await where.click("#clear");  // a large paste before
  await where.click("#score");
  await where.keyboard.press("Control+A");
  await where.keyboard.press("Delete");
  await where.keyboard.press("Control+V");
  await idle(where);
}

// Until the page has shown and checked the last score it was given: the
// converter runs in a worker, so results come after the input.
async function idle(where = page) {
  await where.waitForSelector("body[data-ready=true]:not([data-busy])", { state: "attached" });
}

async function giveFile(file, where = page) {
  await where.setInputFiles("#file", file);
  await where.waitForFunction((name) => document.getElementById("source").textContent
    .includes(name), path.basename(file));
  await idle(where);
}

// Clicks `button` and returns what is then on the clipboard.
async function copied(where = page, button = "#copy") {
  await where.evaluate(async () => {
    await navigator.clipboard.writeText("(nothing copied)");
    document.getElementById("copied").textContent = "";  // "Copied." of an earlier copy
  });
  await where.click(button);
  await where.waitForFunction(() => document.getElementById("copied").textContent === "Copied.");
  return where.evaluate(() => navigator.clipboard.readText());
}

const bothPages = () => [["served", page], ["score2cs.html", singlePage]];

test("each fixture pasted gives the console program's declaration, and Copy copies it", async () => {
  for (const [kind, where] of bothPages()) {
    for (const fixture of fixtures.filter((each) => isUtf8(each.score))) {
      const what = `${kind}: ${fixture.name}`;
      await paste(fixture.score.toString("utf-8"), where);
      assert.equal(await shown(where), fixture.declaration.toString("utf-8"), what);
      assert.equal(await where.isHidden("#warning"), true, what);
      // An empty score leaves nothing to copy.
      if (fixture.score.length === 0) {
        assert.equal(await where.isDisabled("#copy"), true, what);
        continue;
      }
      assert.equal(await copied(where),
                   fixture.declaration.toString("utf-8"), what);
    }
    where.checkRequests();
  }
});

test("each fixture as a file gives the console program's declaration", async () => {
  for (const [kind, where] of bothPages()) {
    for (const fixture of fixtures) {
      await giveFile(fixture.file, where);
      // Bytes that are not UTF-8 show as U+FFFD, as a decoder shows them, with a warning.
      assert.equal(await shown(where), new TextDecoder().decode(fixture.declaration),
                   `${kind}: ${fixture.name}`);
      assert.equal(await where.isVisible("#warning"), !isUtf8(fixture.declaration),
                   `${kind}: ${fixture.name}`);
    }
    where.checkRequests();
  }
});

// A score of about 1 MiB, and the declaration it must give.
function largeScore() {
  const lines = [];
  for (let i = 0, size = 0; size < 1 << 20; ++i) {
    lines.push(`line ${i} "q" /* c */ x / 2`);
    size += lines[lines.length - 1].length + 1;
  }
  const literals = lines.map((line) => line.replace("/* c */", "").replaceAll('"', '\\"') + " ");
  return { score: lines.join("\n") + "\n",
           declaration: 'string score = "' + literals.join('" +\n"') + '";' };
}

test("a 1 MiB score as a file is converted whole, shown in part, and copied whole", async () => {
  const { score, declaration } = largeScore();
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-")), "large.score");
  fs.writeFileSync(file, score);
  const lines = declaration.split("\n");
  for (const [kind, where] of bothPages()) {
    await giveFile(file, where);
    assert.equal(await shown(where), lines.slice(0, SHOWN_LINES).join("\n") + "\n", kind);
    assert.equal(await where.textContent("#more"),
                 `\u2026 and ${lines.length - SHOWN_LINES} more lines, ` +
                 "not shown: Copy copies the whole declaration.", kind);
    assert.match(await where.textContent("#summary"),
                 /^\d+ lines in, \d+ literals out; .*; 10\d{5} bytes in, \d+ bytes out$/);
    assert.equal(await copied(where), declaration, kind);
  }
  // One very long line is shown in part too; a short score again drops the note.
  const long = "x".repeat(150000);
  await paste(long + "\n");
  assert.equal((await shown()).length, 100000);
  assert.equal(await page.textContent("#more"), `\u2026 and ${150000 + 19 - 100000} more characters, not shown: Copy copies the whole declaration.`);
  assert.equal(await copied(),
               `string score = "${long} ";`);
  await paste("a\n");
  assert.equal(await page.isHidden("#more"), true);
});

test("the worked example, with its summary line, and a screenshot", async () => {
  const example = fixtures.find((each) => each.name === "worked_example.score");
  await paste(example.score.toString("utf-8"));
  assert.equal(await page.textContent("#summary"),
               "5 lines in, 2 literals out; dropped a block comment on line 3 and a line " +
               `comment on line 4; ${example.score.length} bytes in, ` +
               `${example.declaration.length} bytes out`);
  if (process.env.SCORE2CS_SCREENSHOT) {
    await page.screenshot({ path: process.env.SCORE2CS_SCREENSHOT });
  }
});

test("a failed conversion is followed by a good one, in a fresh module", async () => {
  // A fresh page, whose heap must grow for a 24 MiB score; growing is made to fail.
  // The converter runs in the page's worker, so growing fails there.
  const fresh = await openPage(origin + "/", ownUrl, { origin });
  await idle(fresh);
  assert.equal(fresh.workers().length, 1);
  await fresh.workers()[0].evaluate(() => {
    WebAssembly.Memory.prototype.grow = () => { throw new RangeError("no memory here"); };
  });
  const file = scoreFile(24);
  await fresh.setInputFiles("#file", file);
  await fresh.waitForSelector("#warning:not([hidden])");
  assert.match(await fresh.textContent("#warning"),
               /^The page ran out of memory converting this score \(\d+ bytes\)/);
  await paste("a \"b\"\n", fresh);
  await fresh.waitForFunction(() => document.getElementById("declaration").textContent !== "");
  assert.equal(await shown(fresh), 'string score = "a \\"b\\" ";');
  assert.equal(await fresh.isHidden("#warning"), true);
  fresh.checkRequests();
  await fresh.context().close();
});

test("a file that finishes loading after the user typed leaves the typed text alone", async () => {
  await page.evaluate(() => {
    window.realArrayBuffer = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () {
      return new Promise((resolve) => { window.releaseFile = () => resolve(window.realArrayBuffer.call(this)); });
    };
  });
  const example = fixtures.find((each) => each.name === "worked_example.score");
  await page.setInputFiles("#file", example.file);
  await paste("typed\n");
  await page.evaluate(() => window.releaseFile());
  await page.waitForFunction(() => document.getElementById("source").textContent
    .includes("finished loading after you typed"));
  assert.equal(await shown(), 'string score = "typed ";');
  assert.equal(await page.inputValue("#score"), "typed\n");
  await page.evaluate(() => { File.prototype.arrayBuffer = window.realArrayBuffer; });
  await giveFile(example.file);  // chosen again, it shows
  assert.equal(await shown(), example.declaration.toString("utf-8"));
});

test("the file chosen last shows, though an earlier one finishes loading after it", async () => {
  const large = scoreFile(2);
  const example = fixtures.find((each) => each.name === "worked_example.score");
  // The large file's bytes are held back until the small one has shown.
  await page.evaluate(() => {
    window.realArrayBuffer = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () {
      if (this.size < 1 << 20) return window.realArrayBuffer.call(this);
      const bytes = window.realArrayBuffer.call(this);
      return new Promise((resolve) => { window.releaseFile = () => { resolve(bytes); return bytes; }; });
    };
  });
  await page.setInputFiles("#file", large);
  await giveFile(example.file);
  assert.equal(await shown(), example.declaration.toString("utf-8"));
  await page.evaluate(async () => {
    await window.releaseFile();
    await new Promise((resolve) => setTimeout(resolve, 100));
  });
  assert.equal(await shown(), example.declaration.toString("utf-8"));
  assert.match(await page.textContent("#source"), /worked_example\.score/);
  await page.evaluate(() => { File.prototype.arrayBuffer = window.realArrayBuffer; });
});

test("a file that fails says why: too large, or not readable", async () => {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-"));
  const huge = path.join(directory, "huge.score");
  fs.writeFileSync(huge, "");
  fs.truncateSync(huge, 513 * 1024 * 1024);  // sparse: nothing is written
  await page.setInputFiles("#file", huge);
  await page.waitForSelector("#warning:not([hidden])");
  assert.equal(await page.textContent("#warning"),
               `huge.score is too large for the page (${513 * 1024 * 1024} bytes; it takes up to ` +
               `${512 * 1024 * 1024} bytes). The console program has no such limit.`);
  assert.equal(await page.isDisabled("#copy"), true);
  fs.rmSync(huge);

  const example = fixtures.find((each) => each.name === "worked_example.score");
  await page.evaluate(() => {
    window.realArrayBuffer = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = () =>
      Promise.reject(new DOMException("The file could not be read.", "NotReadableError"));
  });
  await page.setInputFiles("#file", example.file);
  await page.waitForFunction(() => document.getElementById("warning").textContent
    .includes("could not be read"));
  assert.equal(await page.textContent("#warning"),
               "worked_example.score could not be read (NotReadableError: The file could not be " +
               "read.). It may have been moved, or be open elsewhere; choose it again.");
  await page.evaluate(() => { File.prototype.arrayBuffer = window.realArrayBuffer; });
  await giveFile(example.file);
  assert.equal(await page.isHidden("#warning"), true);
});

// A score file of about `mebibytes` MiB of short lines.
function scoreFile(mebibytes) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-")), `${mebibytes}.score`);
  const line = 'voice "lead" c4 d4 e4 / f4  g4\n';
  fs.writeFileSync(file, line.repeat(Math.ceil((mebibytes << 20) / line.length)));
  return file;
}

test("how long a large score file takes to show (figures only)", async () => {
  for (const [kind, where] of bothPages()) {
    for (const mebibytes of [1, 16]) {
      const file = scoreFile(mebibytes);
      const start = performance.now();
      await giveFile(file, where);
      // Until the page has laid out and painted what it shows.
      await where.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => setTimeout(resolve, 0))));
      console.log(`${kind}: a ${mebibytes} MiB score file shown in ` +
                  `${(performance.now() - start).toFixed(0)} ms`);
    }
  }
});

test("how long a conversion takes in the page (figures only)", async () => {
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const example = fixtures.find((each) => each.name === "worked_example.score").score;
  const large = Buffer.from(largeScore().score);
  // Each figure is the median of several timed rounds; a round of the small
  // example converts it many times, as the page's clock is coarse.
  // And 8 MiB, a mapped conversion (the summary's lines and comments) of
  // what a large C# program holds.
  const eightMiB = Buffer.concat(Array(8).fill(large));
  const [pageExample, pageLarge, pageEight] = await page.evaluate(async ([small, big, eight]) => {
    const converter = await (await import("./score2cs.mjs")).default();
    const time = (text, rounds, repeats) => {
      const bytes = new TextEncoder().encode(text);
      const input = converter._malloc(bytes.length);
      converter.HEAPU8.set(bytes, input);
      const times = [];
      for (let round = 0; round < rounds; ++round) {
        const start = performance.now();
        for (let i = 0; i < repeats; ++i) converter._score2cs_convert(input, bytes.length);
        times.push((performance.now() - start) / repeats);
      }
      converter._free(input);
      return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
    };
    return [time(small, 9, 2000), time(big, 9, 1), time(eight, 5, 1)];
  }, [example.toString("utf-8"), large.toString("utf-8"), eightMiB.toString("utf-8")]);
  console.log(`page: worked example ${pageExample.toFixed(4)} ms, 1 MiB ${pageLarge.toFixed(1)} ms, ` +
              `8 MiB ${pageEight.toFixed(1)} ms`);
  const native = process.env.SCORE2CS_NATIVE;
  if (native) {
    // Whole processes, timed in a shell loop so that starting the shell does not count.
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-"));
    const run = (input, runs) => {
      const file = path.join(directory, "input.score");
      fs.writeFileSync(file, input);
      const loop = (count) => {
        const start = process.hrtime.bigint();
        execFileSync("sh", ["-c", `i=0; while [ $i -lt ${count} ]; do "$0" < "$1" > /dev/null; ` +
                                  "i=$((i+1)); done", native, file]);
        return Number(process.hrtime.bigint() - start) / 1e6;
      };
      return median(Array.from({ length: 5 }, () => (loop(runs) - loop(0)) / runs));
    };
    const nativeExample = run(example, 200);
    const nativeLarge = run(large, 20);
    console.log(`console program, whole process: worked example ${nativeExample.toFixed(3)} ms, ` +
                `1 MiB ${nativeLarge.toFixed(1)} ms; page / console: ` +
                `${(pageExample / nativeExample).toFixed(3)} and ` +
                `${(pageLarge / nativeLarge).toFixed(2)}`);
  }
});

// ---- What will not compile, the C# file, Windows-1252, access and freezing.

const CONSOLE = process.env.SCORE2CS_CONSOLE;
const haveConsole = CONSOLE && fs.existsSync(CONSOLE);
const scratch = () => fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-"));

// Writes `bytes` as `name` in a folder of its own.
function scoreFileOf(name, bytes) {
  const file = path.join(scratch(), name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What `score2cs --generate` makes of the file (or, without one, of `input`
// on standard input), run in the file's folder so that it names the file as
// the page does.
function consoleGenerate(file, input, options) {
  const args = ["--generate", ...options];
  if (file) args.push(path.basename(file));
  const ran = spawnSync(CONSOLE, args, { cwd: file ? path.dirname(file) : scratch(),
                                         input: file ? "" : input });
  return { status: ran.status, out: ran.stdout, err: ran.stderr.toString("utf-8") };
}

// The page's faults under the declaration, as the page shows them: its
// errors, and its warnings.
const faultsShown = (where) => where.$$eval("#fault-list li", (items) =>
  items.map((item) => item.textContent));
const warningsShown = (where) => where.$$eval("#warning-list li", (items) =>
  items.map((item) => item.textContent));

// The declaration that the console program prints of `input` between its banners.
function consoleDeclaration(input) {
  const output = execFileSync(CONSOLE, [], { input });
  const start = output.indexOf(START_BANNER) + START_BANNER.length;
  return output.subarray(start, output.indexOf(END_BANNER, start)).toString("utf-8");
}

// `text` in UTF-16, little-endian or big-endian, with a byte order mark or without.
function utf16(text, bigEndian, marked = true) {
  const bytes = Buffer.from((marked ? "\uFEFF" : "") + text, "utf16le");
  return bigEndian ? bytes.swap16() : bytes;
}

test("what will not compile is shown with its line and column, as --generate reports it", async (t) => {
  const cases = [
    { name: "path", score: "tempo 120\nvoice C:\\music\\tune\n", line: 2, column: 9,
      fault: "\\m is no C# escape sequence" },
    { name: "backslash at a line's end", score: "a\nb \\\nc\n", line: 2, column: 3,
      fault: "a backslash at the end of a line starts no C# escape sequence" },
    // Each quote ends the string: the page lists both, --generate the first.
    { name: "escaped quote", score: 'a\nsay \\"hi\\"\n', line: 2, column: 6,
      fault: "a backslash before a double quote ends the C# string there " +
             "(write \\\\\" for a backslash and a quote)", alsoAt: [[2, 10]] },
    { name: "not UTF-8", score: Buffer.from("tempo 120\n\ncaf\xe9\n", "latin1"), line: 3,
      column: 4, fault: "the score is not UTF-8 text; save it as UTF-8", code: "S2C001" },
    { name: "unclosed block comment", score: "a\nb /* never closed\nc\n", line: 2, column: 3,
      fault: "this block comment is never closed: the rest of the score is no part of the " +
             "constant; close it with */", code: "S2C005", severity: "warning" },
  ];
  for (const [kind, where] of bothPages()) {
    for (const each of cases) {
      const file = scoreFileOf("fault.score", each.score);
      await giveFile(file, where);
      const code = each.code || "S2C002";
      const [listed, other] = each.severity === "warning" ? [warningsShown, faultsShown]
                                                          : [faultsShown, warningsShown];
      const places = [[each.line, each.column], ...(each.alsoAt ?? [])];
      assert.deepEqual(await listed(where),
                       places.map(([line, column]) =>
                         `line ${line}, column ${column}: ${each.fault} (${code})`),
                       `${kind}: ${each.name}`);
      assert.deepEqual(await other(where), [], `${kind}: ${each.name}`);
      // The declaration is still shown, as the console prints it.
      assert.match(await shown(where), /^string score = "/, `${kind}: ${each.name}`);
      if (haveConsole) {
        const made = consoleGenerate(file, null, []);
        assert.equal(made.err, `fault.score(${each.line},${each.column}): ` +
                               `${each.severity || "error"} ${code}: ${each.fault}\n`,
                     `${kind}: ${each.name}: the console's words`);
      }
    }
    // A score that compiles shows no fault.
    await paste("a \\t b\n", where);
    assert.equal(await where.isHidden("#faults"), true, kind);
    // A file whose name makes the member the default class's name, which
    // Download refuses: the score's faults are still listed.
    await giveFile(scoreFileOf("Scores.score", cases[0].score), where);
    assert.deepEqual(await faultsShown(where), [`line 2, column 9: ${cases[0].fault} (S2C002)`],
                     `${kind}: Scores.score`);
    assert.equal(await where.isHidden("#warning"), true, kind);
  }
  if (!haveConsole) t.diagnostic("SKIPPED in part: no console program to compare with");
});

test("every fault is listed, errors apart from warnings, and each puts the caret at its place",
  async () => {
    const score = "tempo 120\nC:\\music \\land\nend \\\n/* never closed\n";
    const errors = ["line 2, column 3: \\m is no C# escape sequence (S2C002)",
                    "line 2, column 10: \\l is no C# escape sequence (S2C002)",
                    "line 3, column 5: a backslash at the end of a line starts no C# escape " +
                    "sequence (S2C002)"];
    const warnings = ["line 4, column 1: this block comment is never closed: the rest of the " +
                      "score is no part of the constant; close it with */ (S2C005)"];
    for (const [kind, where] of bothPages()) {
      for (const give of [() => paste(score, where),
                          () => giveFile(scoreFileOf("faults.score", score), where)]) {
        await give();
        assert.deepEqual(await faultsShown(where), errors, kind);
        assert.deepEqual(await warningsShown(where), warnings, kind);
        // Each place is a button that puts the caret there in the box.
        await where.click("#fault-list li:nth-child(2) button");
        assert.deepEqual(await where.evaluate(() => {
          const area = document.getElementById("score");
          return [document.activeElement === area, area.selectionStart, area.selectionEnd];
        }), [true, score.indexOf("\\land"), score.indexOf("\\land")], kind);
        await where.click("#warning-list button");
        assert.equal(await where.evaluate(() => document.getElementById("score").selectionStart),
                     score.indexOf("/*"), kind);
      }
      // The first 100 errors, and how many more there are.
      await paste("\\q\n".repeat(150), where);
      const many = await faultsShown(where);
      assert.equal(many.length, 101, kind);
      assert.equal(many[99], "line 100, column 1: \\q is no C# escape sequence (S2C002)", kind);
      assert.equal(many[100], "\u2026 and 50 more", kind);
      assert.equal(await where.isHidden("#warnings"), true, kind);
    }
  });

test("the compilers' limits are warned of, with their figures", async () => {
  const literals = "the string has 16290 literals joined by +, more than the 16289 that mcs " +
    "takes in one expression (it fails with an internal compiler error); build it with Roslyn " +
    "(csc, dotnet build), or take the C# file that score2cs --generate makes, whose literals " +
    "hold 16384 bytes each (S2C006)";
  const characters = "the string has 8000001 characters, more than 8000000: the strings of " +
    "one C# program share 8388598 characters with mcs and 8388604 with Roslyn, which then " +
    "fail with CS8103; embed the score as a resource (EmbeddedResource) and read it at run " +
    "time (S2C006)";
  // A line's value is its text and a space.
  const long = scoreFileOf("long.score", "a".repeat(8000000 - 1) + "\n");
  for (const [kind, where] of bothPages()) {
    await paste("a\n".repeat(16290), where);
    assert.deepEqual(await warningsShown(where), [literals], kind);
    assert.equal(await where.isHidden("#faults"), true, kind);
    await paste("a\n".repeat(16289), where);
    assert.equal(await where.isHidden("#warnings"), true, kind);
    await giveFile(long, where);
    assert.deepEqual(await warningsShown(where), [], kind);
    await giveFile(scoreFileOf("past.score", "a".repeat(8000000) + "\n"), where);
    assert.deepEqual(await warningsShown(where), [characters], kind);
  }
});

test("UTF-16 with a byte order mark shows the declaration of its text and downloads --generate's file",
  async (t) => {
    if (!haveConsole) {
      t.skip("no console program to compare with (SCORE2CS_CONSOLE: build the dev preset)");
      return;
    }
    const text = "tempo 120 caf\u00e9 \"\u266f\" \u{1D11E} /* c */\r\nC:\\\\music\n";
    const expected = consoleDeclaration(Buffer.from(text, "utf-8"));
    for (const [kind, where] of bothPages()) {
      for (const bigEndian of [false, true]) {
        const what = `${kind}: UTF-16 ${bigEndian ? "BE" : "LE"}`;
        const file = scoreFileOf("tune.score", utf16(text, bigEndian));
        await giveFile(file, where);
        assert.equal(await shown(where), expected, what);
        assert.equal(await where.isHidden("#warning"), true, what);
        assert.deepEqual(await faultsShown(where), [], what);
        assert.equal(await copied(where), expected, what);
        const got = await downloadCsharp(where, {});
        assert.ok(got.bytes, `${what}: ${got.message}`);
        assert.equal(got.bytes.toString("latin1"),
                     consoleGenerate(file, null, []).out.toString("latin1"), what);
      }
    }
  });

test("UTF-16 without a byte order mark and UTF-32 are named, with a remedy that works",
  async (t) => {
    const text = "tempo 120 caf\u00e9\nc4\n";
    const unmarked = "the score is UTF-16 text without a byte order mark; save it as UTF-8, " +
      "or as UTF-16 with a byte order mark (S2C001)";
    const utf32 = "the score is UTF-32 text; save it as UTF-8, or as UTF-16 with a byte order " +
      "mark (S2C001)";
    const utf32Bytes = Buffer.alloc(4 * (text.length + 1));
    [..."\uFEFF" + text].forEach((c, i) => utf32Bytes.writeUInt32LE(c.codePointAt(0), 4 * i));
    for (const [kind, where] of bothPages()) {
      for (const bigEndian of [false, true]) {
        const what = `${kind}: UTF-16 ${bigEndian ? "BE" : "LE"} without a mark`;
        await giveFile(scoreFileOf("tune.score", utf16(text, bigEndian, false)), where);
        assert.deepEqual(await faultsShown(where),
                         [`${unmarked} Read as UTF-16 LE Read as UTF-16 BE`], what);
        // No offer of Windows-1252 or of U+FFFD, and no declaration of NULs.
        assert.equal(await where.isHidden("#warning"), true, what);
        assert.equal(await shown(where), "", what);
        assert.equal(await where.isDisabled("#copy"), true, what);
        await where.getByRole("button", { name: `Read as UTF-16 ${bigEndian ? "BE" : "LE"}` })
          .click();
        await where.waitForFunction(() => document.getElementById("fault-list").children.length === 0);
        await idle(where);
        if (haveConsole) {
          assert.equal(await shown(where), consoleDeclaration(Buffer.from(text, "utf-8")), what);
        }
        assert.match(await shown(where), /^string score = "tempo 120 caf\u00e9 " \+/, what);
        assert.equal(await where.isHidden("#faults"), true, what);
      }
      await giveFile(scoreFileOf("wide.score", utf32Bytes), where);
      assert.deepEqual(await faultsShown(where), [utf32], kind);
      assert.equal(await where.isHidden("#warning"), true, kind);
      assert.equal(await where.$$eval("#fault-list button", (buttons) => buttons.length), 0, kind);
    }
    if (!haveConsole) t.diagnostic("SKIPPED in part: no console program to compare with");
  });

test("a binary file is said to look binary, with the line where it stops being UTF-8", async () => {
  const bytes = Buffer.concat([Buffer.from([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0]),
                               Buffer.alloc(64), Buffer.from([0x0a, 0xff, 0xfe, 0x0a])]);
  await giveFile(scoreFileOf("tool", bytes), singlePage);
  assert.match(await singlePage.textContent("#warning"), /^This looks like a binary file/);
  assert.deepEqual(await faultsShown(singlePage),
                   ["line 2, column 1: the score is not UTF-8 text; save it as UTF-8 (S2C001)"]);
  // Text with a NUL byte but valid UTF-8 looks binary too.
  await giveFile(scoreFileOf("nul.score", "a\0b\n"), singlePage);
  assert.match(await singlePage.textContent("#warning"), /^This looks like a binary file/);
  await giveFile(scoreFileOf("text.score", "tempo 120\n"), singlePage);
  assert.equal(await singlePage.isHidden("#warning"), true);
});

test("a Latin-1 file is read as Windows-1252 when asked, and Copy loses no byte", async () => {
  const file = scoreFileOf("latin1.score", Buffer.from('caf\xe9 "na\xefve" \x80\n', "latin1"));
  for (const [kind, where] of bothPages()) {
    await giveFile(file, where);
    assert.match(await where.textContent("#warning"), /not UTF-8 text/, kind);
    // Copy would put U+FFFD where the bytes were: only when the user says so.
    assert.equal(await where.isDisabled("#copy"), true, kind);
    assert.equal(await copied(where, "#copy-replaced"),
                 'string score = "caf\uFFFD \\"na\uFFFDve\\" \uFFFD ";', kind);
    await where.click("#read-1252");
    await where.waitForFunction(() => document.getElementById("source").textContent
      .includes("Windows-1252"));
    await idle(where);
    const expected = 'string score = "café \\"naïve\\" € ";';
    assert.equal(await shown(where), expected, kind);
    assert.equal(await where.isHidden("#warning"), true, kind);
    assert.equal(await copied(where), expected, kind);
  }
});

const FIELD_LABELS = { namespace: "Namespace", class: "Class", member: "Member", access: "Access" };

// Fills the C# file's fields and downloads the file; returns its bytes, or
// the message beside the button.
async function downloadCsharp(where, names) {
  const defaults = { namespace: "", class: "Scores", member: "" };
  for (const key of Object.keys(defaults)) await where.fill(`#${key}`, names[key] ?? defaults[key]);
  await where.selectOption("#access", names.access ?? "internal");
  await where.evaluate(() => { document.getElementById("names-error").textContent = ""; });
  const downloaded = where.waitForEvent("download").then(async (download) =>
    ({ name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) }),
  () => null);
  await where.click("#download");
  await where.waitForSelector("#download:not([disabled])");
  const message = await where.textContent("#names-error");
  return message ? { message } : downloaded;
}

test("Download .cs saves what score2cs --generate makes, and refuses names as it does", async (t) => {
  if (!haveConsole) {
    t.skip("no console program to compare with (SCORE2CS_CONSOLE: build the dev preset)");
    return;
  }
  const example = fixtures.find((each) => each.name === "worked_example.score");
  const made = [
    { file: "worked_example.score", score: example.score, names: {} },
    { file: "my-tune 2.score", score: "tempo 120 \\u00e9 \"x\"\r\nc4 // end\n",
      names: { namespace: "My.App", access: "public" } },
    { file: "théme.score", score: "é\u2028 \\U0001F600 /* c */ d\n",
      names: { class: "Music", member: "@class" } },
    { typed: "voice lead\n\tc4\n", names: { namespace: "A.B.C" } },
  ];
  const refused = [
    { names: { class: "1x" }, field: "class" },
    { names: { namespace: "My..App" }, field: "namespace" },
    { names: { member: "class" }, field: "member" },
    { names: { class: "WorkedExample" }, field: "member" },
    { names: { member: "Scores" }, field: "member" },
  ];
  for (const [kind, where] of bothPages()) {
    for (const each of made) {
      const what = `${kind}: ${each.file ?? "typed"} ${JSON.stringify(each.names)}`;
      const options = Object.entries(each.names).flatMap(([key, value]) => [`--${key}`, value]);
      let file = null;
      if (each.file) {
        file = scoreFileOf(each.file, each.score);
        await giveFile(file, where);
      } else {
        await paste(each.typed, where);
      }
      const expected = consoleGenerate(file, each.typed, options);
      assert.equal(expected.status, 0, `${what}: ${expected.err}`);
      const got = await downloadCsharp(where, each.names);
      assert.ok(got.bytes, `${what}: ${got.message}`);
      assert.equal(got.bytes.toString("latin1"), expected.out.toString("latin1"), what);
      assert.equal(got.name, each.file ? each.file.replace(/\.score$/, ".cs") : "Score.cs");
    }
    const file = scoreFileOf("worked_example.score", example.score);
    await giveFile(file, where);
    for (const each of refused) {
      const options = Object.entries(each.names).flatMap(([key, value]) => [`--${key}`, value]);
      const expected = consoleGenerate(file, null, options);
      assert.equal(expected.status, 2, JSON.stringify(each.names));
      // The console's words, with its options named as the page's fields.
      const words = expected.err.replace(/^score2cs: /, "").replace(/; see 'score2cs --help'\n$/, "")
        .replace(/^--(\w+):/, (_, option) => `${FIELD_LABELS[option]}:`)
        .replace(/--(\w+)/g, (_, option) => `the ${FIELD_LABELS[option]} field`);
      assert.deepEqual(await downloadCsharp(where, each.names), { message: words },
                       `${kind}: ${JSON.stringify(each.names)}`);
      assert.deepEqual(await where.$$eval("[aria-invalid=true]", (fields) => fields.map((f) => f.id)),
                       [each.field], `${kind}: ${JSON.stringify(each.names)}: the field marked`);
    }
    // A score that cannot become C# gives no file, and says why.
    await paste("C:\\music\n", where);
    assert.deepEqual(await downloadCsharp(where, {}), {
      message: "The score cannot become C#: line 1, column 3: \\m is no C# escape sequence (S2C002)" });
  }
});

test("a file is named with its size, and the text area shows it or says where it came from", async () => {
  const example = fixtures.find((each) => each.name === "worked_example.score");
  await giveFile(example.file);
  assert.equal(await page.textContent("#source"), `The score comes from worked_example.score ` +
    `(${example.score.length} bytes); type in the box to convert typed text instead.`);
  assert.equal(await page.inputValue("#score"), example.score.toString("utf-8"));
  const large = scoreFile(2);
  await giveFile(large);
  assert.equal(await page.inputValue("#score"), "");
  const size = fs.statSync(large).size;
  assert.equal(await page.getAttribute("#score", "placeholder"), `The score comes from 2.score ` +
    `(2.0 MiB, ${size} bytes); type or paste here to convert typed text instead.`);
  await paste("a\n");
  assert.equal(await page.getAttribute("#score", "placeholder"), "Paste your score here");
  assert.equal(await page.textContent("#source"), "");
});

// Contrast (WCAG's ratio) of each visible text against the background it
// stands on, placeholders and form controls' own text included; the ones
// below `least`.
function lowContrast(least) {
  const rgb = (color) => {
    const [r, g, b, a = 1] = color.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const luminance = ({ r, g, b }) => {
    const linear = (value) => {
      const v = value / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const backgroundOf = (element) => {
    for (let at = element; at; at = at.parentElement) {
      const color = rgb(getComputedStyle(at).backgroundColor);
      if (color.a > 0) return color;
    }
    return rgb(getComputedStyle(document.documentElement).backgroundColor);
  };
  const ratio = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  const low = [];
  for (const element of document.querySelectorAll("body *")) {
    if (!element.checkVisibility() || element.closest("[hidden]")) continue;
    const texts = [];
    if ([...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim())) {
      texts.push(["text", getComputedStyle(element).color]);
    }
    if (element.matches("input[type=text], select, textarea")) {
      texts.push(["value", getComputedStyle(element).color]);
      if (element.placeholder && !element.value) {
        texts.push(["placeholder", getComputedStyle(element, "::placeholder").color]);
      }
    }
    for (const [what, color] of texts) {
      const value = ratio(rgb(color), backgroundOf(element));
      if (value < least) {
        low.push(`${element.id || element.tagName} ${what} ` +
                 `"${element.textContent.trim().slice(0, 30)}": ${value.toFixed(2)}`);
      }
    }
  }
  return low;
}

// Each visible control that is smaller than 44 px by 44 px.
function smallControls() {
  return [...document.querySelectorAll("button, input:not([type=file]), select, textarea, .file")]
    .filter((element) => element.checkVisibility() && !element.closest("[hidden]"))
    .map((element) => [element.id || element.className, element.getBoundingClientRect()])
    .filter(([, box]) => box.width < 44 || box.height < 44)
    .map(([name, box]) => `${name}: ${box.width.toFixed(0)}x${box.height.toFixed(0)}`);
}

// Tabs through the page from its start; returns each control reached with
// whether it showed a focus ring (on the file input, its label's), and the
// controls that Tab should reach.
async function tabThrough(where) {
  await where.click("h1");  // where Tab starts from
  const reached = [];
  for (let i = 0; i < 30; ++i) {
    await where.keyboard.press("Tab");
    const step = await where.evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return null;
      const ringed = element.id === "file" ? element.closest(".file") : element;
      const style = getComputedStyle(ringed);
      return { id: element.id,
               ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2 };
    });
    if (!step || reached.some((each) => each.id === step.id)) break;
    reached.push(step);
  }
  const controls = await where.$$eval("button, input, select, textarea, [tabindex='0']",
    (elements) => elements.filter((element) => !element.disabled &&
      !element.closest("[hidden]") && (element.checkVisibility() || element.type === "file"))
      .map((element) => element.id));
  return { reached, controls };
}

test("access: axe finds no WCAG 2 AA fault, text has 4.5:1, controls are large, Tab shows a ring",
  async () => {
    const { default: AxeBuilder } = await import("@axe-core/playwright");
    const alone = path.join(scratch(), "score2cs.html");
    fs.copyFileSync(SINGLE_PAGE, alone);
    const latin1 = scoreFileOf("latin1.score", Buffer.from("caf\xe9\n", "latin1"));
    for (const colorScheme of ["light", "dark"]) {
      for (const [width, height] of [[1280, 800], [390, 844]]) {
        const context = await browser.newContext({ viewport: { width, height }, colorScheme });
        await context.grantPermissions(["clipboard-read", "clipboard-write"]);
        const where = await context.newPage();
        await where.goto("file://" + alone);
        await where.waitForSelector("body[data-ready=true]");
        await idle(where);
        const what = `${colorScheme} ${width}x${height}`;
        assert.equal(await where.isDisabled("#copy"), true, `${what}: Copy on the empty page`);
        assert.equal(await where.isDisabled("#download"), true, `${what}: Download on the empty page`);
        // The page with a fault listed, then with the warning and its buttons.
        const states = [["a fault", () => paste("tempo 120\nC:\\music\n", where)],
                        ["not UTF-8", () => giveFile(latin1, where)]];
        for (const [state, reach] of states) {
          await reach();
          const axe = await new AxeBuilder({ page: where })
            .withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
          assert.deepEqual(axe.violations.map((each) => `${each.id}: ${each.help}`), [],
                           `${what}, ${state}`);
          assert.deepEqual(await where.evaluate(lowContrast, 4.5), [], `${what}, ${state}`);
          if (width < 600) assert.deepEqual(await where.evaluate(smallControls), [], `${what}, ${state}`);
          const { reached, controls } = await tabThrough(where);
          assert.deepEqual(reached.map((each) => each.id).sort(), controls.sort(), `${what}, ${state}`);
          assert.deepEqual(reached.filter((each) => !each.ring), [], `${what}, ${state}: rings`);
        }
        if (process.env.SCORE2CS_SCREENSHOT && width > 1000) {
          const example = fixtures.find((each) => each.name === "worked_example.score");
          await where.fill("#score", example.score.toString("utf-8"));
          await idle(where);
          await where.evaluate(() => document.activeElement?.blur());
          await where.screenshot({ path: process.env.SCORE2CS_SCREENSHOT
            .replace(/\.png$/, `-${colorScheme}.png`), fullPage: true });
        }
        await context.close();
      }
    }
  });

// A score file of `mebibytes` MiB, made once.
const madeScores = new Map();
function cachedScoreFile(mebibytes) {
  if (!madeScores.has(mebibytes)) madeScores.set(mebibytes, scoreFile(mebibytes));
  return madeScores.get(mebibytes);
}

test("the file chosen last shows while a large one converts", async () => {
  const large = cachedScoreFile(64);
  const example = fixtures.find((each) => each.name === "worked_example.score");
  for (const [kind, where] of bothPages()) {
    await where.setInputFiles("#file", large);
    await where.waitForFunction(() => document.getElementById("busy-text").textContent
      .includes("converting"));
    await giveFile(example.file, where);
    assert.equal(await shown(where), example.declaration.toString("utf-8"), kind);
    await where.waitForTimeout(500);
    assert.equal(await shown(where), example.declaration.toString("utf-8"), kind);
    assert.match(await where.textContent("#source"), /worked_example\.score/, kind);
  }
});

test("the page's thread while a 64 MiB file converts, and typing in 16 MiB (figures only)",
  async () => {
    const where = singlePage;
    const large = cachedScoreFile(64);
    // The first round in a fresh page, whose worker's memory has yet to grow
    // (and the system to hand it over); the second in the same worker.
    await where.reload();
    await where.waitForSelector("body[data-ready=true]");
    for (let round = 0; round < 2; ++round) {
      // After the check, the worker hands over the whole declaration, for
      // Copy: the next file waits for that.
      if (round > 0) await where.waitForTimeout(1500);
      await where.evaluate(() => {
        window.longTasks = [];
        window.observer?.disconnect();
        window.observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
        });
        window.observer.observe({ type: "longtask" });
        window.shownAt = 0;
        new MutationObserver((_, observer) => {
          window.shownAt = performance.now();
          observer.disconnect();
        }).observe(document.getElementById("summary"), { childList: true, characterData: true,
                                                         subtree: true });
        window.startedAt = performance.now();
      });
      await where.setInputFiles("#file", large);
      await where.waitForFunction(() => window.shownAt > 0, null, { timeout: 60000 });
      await idle(where);
      const figures = await where.evaluate(() => ({
        shown: window.shownAt - window.startedAt, idle: performance.now() - window.startedAt,
        longest: Math.max(0, ...window.longTasks), over100: window.longTasks.filter((d) => d > 100).length,
        count: window.longTasks.length }));
      console.log(`64 MiB file, ${round === 0 ? "in a fresh page" : "again"}: declaration shown ` +
                  `${figures.shown.toFixed(0)} ms after choosing, ` +
                  `checked as C# after ${figures.idle.toFixed(0)} ms; main-thread long tasks: ` +
                  `${figures.count}, the longest ${figures.longest.toFixed(0)} ms, ` +
                  `${figures.over100} over 100 ms`);
    }

    const text = fs.readFileSync(cachedScoreFile(16), "utf-8");
    await where.waitForTimeout(1500);
    await where.evaluate(() => {
      window.pastedAt = 0;
      window.shownAt = 0;
      document.getElementById("score").addEventListener("paste", (event) => {
        window.pastedAt = event.timeStamp;
        new MutationObserver((_, observer) => {
          window.shownAt = performance.now();
          observer.disconnect();
        }).observe(document.getElementById("summary"), { childList: true, characterData: true,
                                                         subtree: true });
      }, { once: true });
    });
    await paste(text, where);
    const pasteFigures = await where.evaluate(() => ({ shown: window.shownAt - window.pastedAt,
                                                       idle: performance.now() - window.pastedAt }));
    console.log(`16 MiB pasted: declaration shown ${pasteFigures.shown.toFixed(0)} ms after the ` +
                `paste, checked as C# after ${pasteFigures.idle.toFixed(0)} ms`);
    await where.evaluate(() => {
      const area = document.getElementById("score");
      area.setSelectionRange(area.value.length, area.value.length);
      window.latencies = [];
      area.addEventListener("keydown", (event) => {
        const down = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.latencies.push(performance.now() - down), 0));
      });
    });
    for (let i = 0; i < 5; ++i) {
      await where.keyboard.press("x");
      await where.waitForFunction((count) => window.latencies.length === count, i + 1);
    }
    const latencies = await where.evaluate(() => window.latencies);
    await idle(where);
    console.log(`a keystroke in a 16 MiB pasted score shown after ` +
                `${latencies.map((each) => each.toFixed(0)).join(", ")} ms`);
  });

test("a large paste is the whole score: the box says so and is read-only until cleared",
  async () => {
    const line = 'voice "lead" c4 d4 e4 / f4  g4\n';
    const text = line.repeat(Math.ceil(300000 / line.length));
    await paste(text);
    // Under load the paste can land after the key press has returned.
    await page.waitForSelector("#pasted:not([hidden])");
    await idle();
    const inBox = await page.inputValue("#score");
    assert.ok(inBox.length <= 16 * 1024 && text.startsWith(inBox) && inBox.endsWith("\n"));
    assert.equal(await page.textContent("#pasted-text"), `The score is the ${text.length} ` +
      `characters that you pasted; the box shows the first ${inBox.length} of them, and is ` +
      "read-only while it holds more than it shows. Clear it to type, or paste to replace it.");
    assert.match(await page.textContent("#summary"), new RegExp(`; ${text.length} bytes in,`));
    // Select all and type: nothing in the score changes, shown or not.
    await page.click("#score");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("c4");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("x");
    assert.equal(await page.inputValue("#score"), inBox);
    await idle();
    assert.match(await page.textContent("#summary"), new RegExp(`; ${text.length} bytes in,`));
    // A paste into it replaces the whole score.
    await page.evaluate(() => navigator.clipboard.writeText("c4\n"));
    await page.keyboard.press("Control+V");
    await page.waitForFunction(() => document.getElementById("pasted").hidden);
    await idle();
    assert.equal(await page.inputValue("#score"), "c4\n");
    assert.equal(await shown(), 'string score = "c4 ";');
    assert.equal(await page.getAttribute("#score", "readonly"), null);
    // Clear empties a large paste and gives the box back to typing.
    await paste(text);
    await page.waitForSelector("#pasted:not([hidden])");
    await page.click("#clear");
    await idle();
    assert.equal(await page.inputValue("#score"), "");
    assert.equal(await page.isHidden("#pasted"), true);
    assert.equal(await page.isDisabled("#copy"), true);
    await page.keyboard.type("d4\n");
    await idle();
    assert.equal(await shown(), 'string score = "d4 ";');
  });

test("typing in a box of over 256 Ki characters converts when typing pauses", async () => {
  const line = 'voice "lead" c4 d4 e4 / f4  g4\n';
  const lines = line.repeat(Math.floor(256 * 1024 / line.length));
  const text = lines + "c".repeat(256 * 1024 - 1 - lines.length) + "\n";  // 256 Ki exactly
  await paste(text);  // kept whole in the box
  assert.equal(await page.isHidden("#pasted"), true);
  await page.keyboard.press("x");  // at its end
  assert.equal(await page.textContent("#busy-text"),
               "Waiting for a pause in typing to convert the score…");
  assert.equal(await page.isDisabled("#copy"), true);
  await idle();
  assert.match(await page.textContent("#summary"), new RegExp(`; ${text.length + 1} bytes in,`));
});

// ---- The result and its name together, what a screen reader hears, touch, memory.

// The declaration of a score of whole lines without comments or blank lines.
const declarationOfLines = (lines) =>
  'string score = "' + lines.map((line) => line.replaceAll('"', '\\"') + " ").join('" +\n"') + '";';

// A score file of `mebibytes` MiB whose first line is `marker`.
function markedScore(name, marker, mebibytes) {
  const line = 'voice "lead" c4 d4 e4 / f4  g4';
  const lines = [marker, ...Array(Math.ceil((mebibytes << 20) / (line.length + 1))).fill(line)];
  return { file: scoreFileOf(name, lines.join("\n") + "\n"), lines };
}

test("Copy and Download act on the result shown, with its name, whatever comes while a score converts",
  async () => {
    const where = await openPage(origin + "/", ownUrl, { origin });
    const first = markedScore("first.score", 'first "a"', 0);
    const big = markedScore("big.score", 'marker "big"', 24);
    const typedLine = 'typed "t"';
    const pastedLines = ['pasted "p"', ...Array(6000).fill("c4 d4 e4 f4 g4 a4 b4 c5")];
    // The second input, given while nothing waits for it: each way that a score comes.
    const inputs = [
      ["choose", big.lines, "big.cs", () => where.setInputFiles("#file", big.file)],
      ["drop", big.lines, "dropped.cs", () => where.evaluate(async (text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], "dropped.score"));
        document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
      }, fs.readFileSync(big.file, "utf-8"))],
      ["paste", pastedLines, "Score.cs", async () => {
        await where.evaluate((text) => navigator.clipboard.writeText(text), pastedLines.join("\n") + "\n");
        await where.click("#score");
        await where.keyboard.press("Control+A");
        await where.keyboard.press("Control+V");
      }],
      ["type", [typedLine], "Score.cs", async () => {
        await where.fill("#score", "");
        await where.click("#score");
        await where.keyboard.type(typedLine + "\n");
      }],
    ];
    // Each copy and each saved file, as it happens, with the declaration then shown.
    await where.evaluate(() => {
      window.taken = [];
      const shownNow = () => document.getElementById("declaration").textContent.slice(0, 80);
      const write = navigator.clipboard.write.bind(navigator.clipboard);
      navigator.clipboard.write = (items) => {
        const entry = { kind: "copy", shown: shownNow() };
        window.taken.push(entry);
        items[0].getType("text/plain").then((blob) => blob.slice(0, 80).text())
          .then((text) => { entry.text = text; }, () => { entry.text = null; });
        return write(items);
      };
      // The page's policy lets it fetch no blob: URL: the Blob is kept as it is made.
      const blobs = new Map();
      const makeUrl = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        const url = makeUrl(blob);
        blobs.set(url, blob);
        return url;
      };
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        const entry = { kind: "download", name: this.download, shown: shownNow() };
        window.taken.push(entry);
        blobs.get(this.href).slice(0, 2000).text().then((text) => { entry.text = text; });
        return click.call(this);
      };
    });
    // Which score a text is of.
    const scoreOf = (text) => ["first", "marker", "pasted"].find((word) => text.includes(word)) ??
      "typed";
    for (const [way, lines, name, give] of inputs) {
      await giveFile(first.file, where);
      await where.evaluate(() => { window.taken.length = 0; });
      // Copy and Download pressed again and again, from before the new score
      // is given until well after it shows.
      await where.evaluate(() => {
        window.pressing = setInterval(() => {
          document.getElementById("copy").click();
          document.getElementById("download").click();
        }, 200);
      });
      await give();
      await idle(where);
      await where.waitForTimeout(600);
      await where.evaluate(() => clearInterval(window.pressing));
      await where.waitForTimeout(500);
      const expected = declarationOfLines(lines);
      assert.equal(await shown(where), expected.split("\n").slice(0, SHOWN_LINES).join("\n") +
                   (lines.length > SHOWN_LINES ? "\n" : ""), way);
      assert.match(await where.textContent("#summary"),
                   new RegExp(`^${lines.length} lines? in, ${lines.length} literals? out;`), way);
      // A copy whose declaration never came copies nothing.
      await where.waitForFunction(() => window.taken.every((each) => each.text !== undefined));
      const taken = (await where.evaluate(() => window.taken)).filter((each) => each.text !== null);
      for (const kind of ["copy", "download"]) {
        assert.ok(taken.some((each) => each.kind === kind && scoreOf(each.text) !== "first"),
                  `${way}: a ${kind} of the new score`);
      }
      for (const each of taken) {
        assert.equal(scoreOf(each.text), scoreOf(each.shown), `${way}: ${JSON.stringify(each)}`);
        if (each.kind === "download") {
          assert.equal(each.name, scoreOf(each.text) === "first" ? "first.cs" : name,
                       `${way}: ${JSON.stringify(each)}`);
        }
      }
      // And pressed once more, as a user does: the whole of what is shown.
      assert.equal(await copied(where), expected, `${way}: the clipboard`);
      const [download] = await Promise.all([where.waitForEvent("download"),
                                            where.click("#download")]);
      assert.equal(download.suggestedFilename(), name, way);
      const file = fs.readFileSync(await download.path(), "utf-8");
      assert.ok(file.includes(lines[0].split(" ")[0]) && !file.includes("first"), way);
    }
    where.checkRequests();
    await where.context().close();
  });

test("a screen reader hears each conversion once, when typing pauses, and no progress", async () => {
  await paste("a\n");
  await page.evaluate(() => {
    window.heard = [];
    const regions = document.querySelectorAll("[role=status], [role=alert], [aria-live]");
    window.hearing = new MutationObserver(() => {
      for (const region of regions) {
        if (region.textContent.trim() && region.textContent !== region.dataset.last) {
          window.heard.push(region.textContent);
        }
        region.dataset.last = region.textContent;
      }
    });
    for (const region of regions) {
      region.dataset.last = region.textContent;
      window.hearing.observe(region, { childList: true, characterData: true, subtree: true });
    }
  });
  await page.click("#score");
  await page.keyboard.press("Control+End");
  await page.keyboard.type('voice "x" // c\n', { delay: 60 });
  await idle();
  await page.waitForTimeout(1200);
  const heard = await page.evaluate(() => window.heard);
  const summary = await page.textContent("#summary");
  assert.deepEqual(heard, [`Converted: ${summary}; nothing that will not compile.`]);
  // A fault is counted.
  await paste("C:\\music\n");
  await page.waitForTimeout(1200);
  assert.match((await page.evaluate(() => window.heard)).at(-1),
               /; 1 problem listed under the declaration\.$/);
  await page.evaluate(() => window.hearing.disconnect());
});

test("each control and region is named by its visible label, once", async () => {
  const named = [
    ["textbox", "Score", "score"], ["button", "Choose a score file", "file"],
    ["button", "Copy", "copy"], ["region", "Declaration read-only", "declaration"],
    ["textbox", "Namespace", "namespace"], ["textbox", "Class", "class"],
    ["textbox", "Member", "member"], ["combobox", "Access", "access"],
    ["button", "Download .cs", "download"],
  ];
  for (const [role, name, id] of named) {
    const found = page.getByRole(role, { name, exact: true });
    assert.equal(await found.count(), 1, `${role} "${name}"`);
    assert.equal(await found.getAttribute("id"), id, `${role} "${name}"`);
  }
  const regions = await page.$$eval("section[aria-labelledby], [role=region]", (all) =>
    all.map((each) => each.getAttribute("aria-labelledby").split(" ")
      .map((id) => document.getElementById(id).textContent).join(" ")));
  assert.deepEqual(regions.filter((name, i) => regions.indexOf(name) !== i), [], "region names");
});

test("wherever the pointer is coarse, controls are 44 px, and there is no drop hint", async () => {
  for (const [width, height] of [[844, 390], [768, 1024]]) {
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: true,
                                               isMobile: true });
    const where = await context.newPage();
    await where.goto(origin + "/");
    await where.waitForSelector("body[data-ready=true]");
    await idle(where);
    await where.fill("#score", "C:\\music\n");  // a fault listed, the buttons on
    await idle(where);
    assert.deepEqual(await where.evaluate(smallControls), [], `${width}x${height}`);
    assert.equal(await where.isHidden(".drop-hint"), true, `${width}x${height}`);
    await context.close();
  }
  // With a mouse, the hint shows.
  assert.equal(await page.isVisible(".drop-hint"), true);
});

// Starts counting the page's long tasks; `longest()` then gives the longest.
const countLongTasks = (where) => where.evaluate(() => {
  window.longTasks = [];
  window.longObserver?.disconnect();
  window.longObserver = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
  });
  window.longObserver.observe({ type: "longtask" });
});
const longest = async (where) => {
  await where.waitForTimeout(200);  // the observer hears of a task after it
  return (await where.evaluate(() => Math.max(0, ...window.longTasks))).toFixed(0);
};

// The C# memory of the page's workers: WebAssembly memory only grows, so a
// worker that held a large score is ended and a fresh one takes its place.
const converterMemory = async (where) => {
  let total = 0;
  for (const worker of where.workers()) total += await worker.evaluate(() => self.converterMemory());
  return `${(total / (1 << 20)).toFixed(0)} MiB in ${where.workers().length} worker(s)`;
};

test("the page's thread on Copy and on a 16 MiB paste, and memory after 256 MiB (figures only)",
  async () => {
    const where = await openPage(origin + "/", ownUrl, { origin });
    await idle(where);
    console.log(`converter memory, a fresh page: ${await converterMemory(where)}`);
    for (const mebibytes of [64, 256]) {
      const file = mebibytes === 64 ? cachedScoreFile(64) : scoreFile(256);
      await where.setInputFiles("#file", file);
      await where.waitForSelector("#copy:not([disabled])", { timeout: 120000 });
      // Until the worker that converted it has handed over the declaration and gone.
      await where.waitForFunction(() => document.getElementById("declaration").textContent !== "");
      await where.waitForTimeout(3000);
      await countLongTasks(where);
      const started = performance.now();
      await where.click("#copy");
      await where.waitForFunction(() => document.getElementById("copied").textContent === "Copied.",
                                  null, { timeout: 120000 });
      console.log(`Copy of a ${mebibytes} MiB score: copied after ` +
                  `${(performance.now() - started).toFixed(0)} ms; the longest main-thread task ` +
                  `${await longest(where)} ms`);
      if (mebibytes === 256) {
        console.log(`converter memory after the 256 MiB score: ${await converterMemory(where)}`);
        fs.rmSync(file);
      }
    }
    await giveFile(scoreFileOf("small.score", "c4 d4\n".repeat(170)), where);
    console.log(`converter memory after it and then 1 KiB: ${await converterMemory(where)}`);

    const text = fs.readFileSync(cachedScoreFile(16), "utf-8");
    await where.evaluate((value) => navigator.clipboard.writeText(value), text);
    await where.click("#score");
    await where.keyboard.press("Control+A");
    await countLongTasks(where);
    // The browser's own reading of the clipboard, timed apart from the page's work.
    await where.evaluate(() => document.getElementById("score").addEventListener("paste", (event) => {
      const start = performance.now();
      event.clipboardData.getData("text/plain");
      window.readFor = performance.now() - start;
    }, { capture: true, once: true }));
    await where.keyboard.press("Control+V");
    await where.waitForSelector("#pasted:not([hidden])");
    await idle(where);
    console.log(`16 MiB pasted: the longest main-thread task ${await longest(where)} ms, of ` +
                `which the browser's reading of the clipboard ` +
                `${(await where.evaluate(() => window.readFor)).toFixed(0)} ms`);
    await where.context().close();
  });
