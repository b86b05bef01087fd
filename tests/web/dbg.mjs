import { chromium } from "playwright-core";
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
const page = await browser.newPage();
await page.setContent("<textarea id=t></textarea><input type=file id=f>");
for (const kib of [64, 256, 1024]) {
  const text = "voice \"lead\" c4 d4 e4 / f4  g4\n".repeat(kib * 1024 / 31);
  console.log(kib, "KiB set value", await page.evaluate(async (text) => { const t = performance.now(); document.getElementById("t").value = text; document.getElementById("t").offsetHeight; await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0))); return performance.now() - t; }, text));
}
await page.evaluate(() => { document.getElementById("t").value = ""; window.lt = []; new PerformanceObserver((l) => { for (const e of l.getEntries()) window.lt.push(Math.round(e.duration)); }).observe({ type: "longtask" }); });
await page.setInputFiles("#f", "/tmp/score2cs-64.score");
console.log("read", await page.evaluate(async () => { const t = performance.now(); const b = await document.getElementById("f").files[0].arrayBuffer(); return [b.byteLength, performance.now() - t]; }));
await page.waitForTimeout(300);
console.log("long tasks", await page.evaluate(() => window.lt));
await browser.close();
