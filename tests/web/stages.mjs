// Where the time goes between choosing a large score file and its
// declaration shown, step by step, in headless Chromium: the converter's
// module is loaded into a bare page and its functions are called in the
// order that the page's worker calls them, each step timed, twice (in a
// fresh module, then again). Figures only; nothing is checked.
//
//   SCORE2CS_PAGE=build/wasm/web node tests/web/stages.mjs [MiB ...]
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const PAGE = process.env.SCORE2CS_PAGE;
if (!PAGE || !fs.existsSync(path.join(PAGE, "score2cs.wasm"))) {
  console.log("SKIPPED: the page was not built (set SCORE2CS_PAGE)");
  process.exit(77);
}
const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) sizes.push(64);

const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, "http://localhost").pathname);
  if (name === "stages.html") {
    response.writeHead(200, { "Content-Type": "text/html" })
      .end("<!doctype html><input type=file id=file>");
    return;
  }
  const file = path.join(PAGE, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  const type = name.endsWith(".wasm") ? "application/wasm" : "text/javascript";
  response.writeHead(200, { "Content-Type": type }).end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p)),
  args: ["--no-sandbox", "--disable-gpu"],
});
const page = await browser.newPage();
await page.goto(`${origin}/stages.html`);

const directory = fs.mkdtempSync(path.join(os.tmpdir(), "score2cs-stages-"));
const line = 'voice "lead" c4 d4 e4 / f4  g4\n';
for (const mebibytes of sizes) {
  const file = path.join(directory, `${mebibytes}.score`);
  fs.writeFileSync(file, line.repeat(Math.ceil((mebibytes << 20) / line.length)));
  await page.setInputFiles("#file", file);
  const rounds = await page.evaluate(async () => {
    const converter = await (await import("./score2cs.mjs")).default();
    const file = document.getElementById("file").files[0];
    const all = [];
    for (let round = 0; round < 2; ++round) {
      const marks = [];
      let last = performance.now();
      const mark = (what) => {
        const now = performance.now();
        marks.push([what, now - last]);
        last = now;
      };
      const size = file.size;
      const input = converter._malloc(size);
      // As the worker reads it: into one buffer of 256 KiB, over and over.
      const reader = file.stream().getReader({ mode: "byob" });
      let buffer = new ArrayBuffer(256 * 1024);
      for (let at = 0; ;) {
        const piece = await reader.read(new Uint8Array(buffer));
        if (piece.done) break;
        converter.HEAPU8.set(piece.value, input + at);
        at += piece.value.length;
        buffer = piece.value.buffer;
      }
      mark("read the file into the converter's memory");
      converter._score2cs_convert(input, size);
      mark("convert with the map (score2cs_convert)");
      converter._score2cs_looks_binary(input, size);
      converter.UTF8ToString(converter._score2cs_summary());
      const text = converter._score2cs_declaration_text();
      const head = new TextDecoder().decode(converter.HEAPU8.subarray(text, text + 300000));
      mark("looks binary, summary, the shown part");
      const channel = new MessageChannel();
      const received = new Promise((resolve) => { channel.port2.onmessage = resolve; });
      channel.port1.postMessage({ head });
      await received;
      mark("hand the shown part over");
      const shown = document.createElement("pre");
      document.body.append(shown);
      let end = 0;
      for (let count = 0; count < 1000 && end >= 0; ++count) end = head.indexOf("\n", end) + 1;
      shown.textContent = head.slice(0, end);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      shown.remove();
      mark("lay out and paint the shown part");
      converter._score2cs_check_csharp();
      mark("(then) check it as C#");
      const textSize = converter._score2cs_declaration_text_size();
      const whole = converter.HEAPU8.slice(converter._score2cs_declaration_text(),
                                           converter._score2cs_declaration_text() + textSize);
      mark("(then) copy the declaration out, for Copy");
      converter._free(input);
      all.push({ marks, heap: converter.HEAPU8.length, declaration: whole.length });
    }
    return all;
  });
  rounds.forEach(({ marks, heap }, round) => {
    const total = marks.filter(([what]) => !what.startsWith("(then)"))
      .reduce((sum, [, ms]) => sum + ms, 0);
    console.log(`${mebibytes} MiB, ${round === 0 ? "in a fresh module" : "again"} (its memory ` +
                `${(heap / 2 ** 20).toFixed(0)} MiB after): ${total.toFixed(0)} ms to shown`);
    for (const [what, ms] of marks) console.log(`  ${what.padEnd(40)} ${ms.toFixed(1).padStart(8)} ms`);
  });
}
await browser.close();
server.close();
fs.rmSync(directory, { recursive: true });
