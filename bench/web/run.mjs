// The browser's side of the web benchmark (run.sh): opens web folders served by `quarnel serve` in
// headless chromium (WebGL on SwiftShader, frames unpaced: no vsync, no frame-rate limit) and prints
// what their pages measured.
//   node run.mjs sprites URL          the sprite scene's "bench: ..." line
//   node run.mjs first-frame URL N    N loads of the page, each in a fresh page: the milliseconds
//                                     from the navigation's start to the first frame, one a line
// NODE_PATH must lead to playwright-core (scripts/web-test.sh installs it into build/web-test).
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");
const [mode, url, rounds] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-bench-"));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  chromiumSandbox: process.getuid() !== 0,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--disable-gpu-vsync", "--disable-frame-rate-limit"],
});
try {
  if (mode === "sprites") {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.quarnel && (window.quarnel.error || window.quarnel.log.some((l) => l.startsWith("bench: "))),
      null, { timeout: 300000, polling: 200 });
    const log = await page.evaluate(() => window.quarnel.log);
    const line = log.find((l) => l.startsWith("bench: "));
    if (!line) throw new Error("no figure: " + log.join("\n"));
    console.log(line + (await page.evaluate(() => window.quarnel.threads) ? " (threads)" : ""));
  } else if (mode === "first-frame") {
    for (let i = 0; i < Number(rounds || 5); i++) {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.quarnel && (window.quarnel.error || window.quarnel.firstFrame !== null), null,
        { timeout: 60000, polling: 20 });
      const ms = await page.evaluate(() => window.quarnel.firstFrame);
      if (ms === null) throw new Error(await page.evaluate(() => window.quarnel.error));
      console.log(ms.toFixed(1));
      await page.close();
    }
  } else {
    throw new Error("usage: node run.mjs sprites URL | first-frame URL N");
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
