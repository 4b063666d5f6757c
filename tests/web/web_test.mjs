// The web host in a real browser: serves games' web folders (made by scripts/web-package.sh) from a
// server on 127.0.0.1 that this test starts, opens them in headless chromium through its DevTools
// protocol (playwright-core), and checks that examples/hello starts, prints what it prints on the
// desktop, keeps drawing frames, draws its scene on the WebGL canvas, and answers the page's
// visibility as the renderer's pause and resume; and that the fixture game platform/ finds the Lua
// that the web build has in place of LuaJIT, and persist/ its user defaults across a reload; every
// other web folder there (the other examples) starts and runs without a script error.
//
// The fixture restore/ has its WebGL context lost and restored, input/ takes keys, touches and
// resizes, and workers/ runs the worker pools' jobs.
//
//   node tests/web/web_test.mjs FOLDER      (FOLDER holds the web folders hello/, platform/, persist/, …)
//
// NODE_PATH must lead to playwright-core (scripts/web-test.sh installs it), QUARNEL_PLAYER to the
// desktop player, whose `quarnel serve` serves FOLDER on 127.0.0.1. Prints one line per case
// and "N passed, N failed"; exits 1 when a case failed.
import { spawn } from "node:child_process";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const folder = process.argv[2];
if (!folder || !fs.existsSync(path.join(folder, "hello", "index.html"))) {
  console.error("usage: node web_test.mjs FOLDER (holding hello/ and platform/, made by scripts/web-package.sh)");
  process.exit(2);
}

const root = path.resolve(folder);
// The folders are served by `quarnel serve` (QUARNEL_PLAYER), as a user serves a web folder.
const player = process.env.QUARNEL_PLAYER;
if (!player) {
  console.error("QUARNEL_PLAYER (the desktop player, for quarnel serve) is not set");
  process.exit(2);
}
const server = spawn(player, ["serve", root, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
const base = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (data) => {
    out += data;
    const found = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
    if (found) resolve(found[1]);
  });
  server.on("exit", (code) => reject(new Error(`quarnel serve ended (${code}): ${out}`)));
});

// The chromium on PATH (or $CHROMIUM).
function onPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}
const executable = process.env.CHROMIUM || onPath("chromium");
if (!executable) {
  console.log("skipped: no chromium on PATH (scripts/web-test.sh installs Debian's)");
  process.exit(0);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-chromium-"));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: executable,
  headless: true,
  // The sandbox needs an unprivileged user: it is off only when the test runs as root.
  chromiumSandbox: process.getuid() !== 0,
  args: [
    "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync",
    // WebGL on the CPU: ANGLE on SwiftShader, the only WebGL a machine without a GPU has.
    "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  ],
});

let passed = 0;
let failed = 0;
async function test(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}\n     ${String(e && e.stack || e).split("\n").join("\n     ")}`);
  }
}
function check(condition, message) {
  if (!condition) throw new Error(message);
}

const page = await browser.newPage();
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(String(e)));
const size = { width: 480, height: 320 };

async function waitFor(predicate, what, arg) {
  try {
    await page.waitForFunction(predicate, arg, { timeout: 60000, polling: 100 });
  } catch (e) {
    const log = await page.evaluate(() => (window.quarnel ? window.quarnel.log.join("\n") : "(no log)"));
    throw new Error(`${what} did not happen; page errors: ${pageErrors.join("; ") || "none"}; log:\n${log}`);
  }
}

await test("hello starts on a WebGL 1 canvas from its package and prints as on the desktop", async () => {
  await page.goto(`${base}hello/index.html?size=${size.width}x${size.height}`);
  await waitFor(() => window.quarnel && (window.quarnel.started || window.quarnel.error), "the start");
  const state = await page.evaluate(() => ({ error: window.quarnel.error, log: window.quarnel.log }));
  check(!state.error, `the game did not start: ${state.error}`);
  const log = state.log.join("\n");
  // Points equal pixels without a design resolution: the canvas' size.
  check(log.includes(`hello: window ${size.width}x${size.height} points`), `no window line in:\n${log}`);
  check(/hello: layer holds 4 nodes; the badge is \d+x\d+/.test(log), `no layer line (the Cat picture) in:\n${log}`);
  const context = await page.evaluate(() => {
    const gl = document.getElementById("quarnel-canvas").getContext("webgl");
    return gl ? gl.getParameter(gl.VERSION) : null;
  });
  check(context && context.startsWith("WebGL 1.0"), `the canvas holds no WebGL 1 context: ${context}`);
});

await test("frames run on requestAnimationFrame and the once-a-second heartbeat comes", async () => {
  await waitFor(() => window.quarnel.log.some((l) => /^hello: 1 s, frame \d+, badge at 30 degrees$/.test(l)),
    "the first heartbeat");
  const first = await page.evaluate(() => window.quarnel.frames());
  await waitFor((n) => window.quarnel.frames() > n + 10, "ten more frames", first);
});

await test("the frame shows hello's scene: the background colour and the three balls", async () => {
  const pixels = await page.evaluate(() => {
    const canvas = document.getElementById("quarnel-canvas");
    const gl = canvas.getContext("webgl");
    const read = (x, y) => {
      const p = new Uint8Array(4);
      gl.readPixels(x, canvas.height - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p); // GL rows are bottom up
      return Array.from(p);
    };
    const w = canvas.width, h = canvas.height;
    return { corner: read(2, 2), red: read(Math.round(w / 4), Math.round(h / 2)),
             blue: read(Math.round(3 * w / 4), Math.round(h / 2)) };
  });
  const near = (p, q) => p.slice(0, 3).every((v, i) => Math.abs(v - q[i]) <= 8);
  check(near(pixels.corner, [24, 32, 48]), `the layer's colour is not in the corner: ${pixels.corner}`);
  const dominant = (p, i) => p[i] > 100 && p.slice(0, 3).every((v, j) => j === i || v < p[i]);
  check(dominant(pixels.red, 0), `no red ball at a quarter of the width: ${pixels.red}`);
  check(dominant(pixels.blue, 2), `no blue ball at three quarters of the width: ${pixels.blue}`);
});

// The desktop player's frame 30 of hello (fixed dt 1/60 s), when the test is given it: Mesa's
// software rasteriser there, ANGLE on SwiftShader here. The two rasterisers may round edges and
// filtered texels differently; the tolerance: at most 1% of the pixels differ by more than 24 in a
// channel, and the mean difference is below 2.
const desktopFrame = process.env.QUARNEL_DESKTOP_FRAME;
await test("frame 30 of hello at a fixed dt matches the desktop player's within the tolerance", async () => {
  if (!desktopFrame) throw new Error("QUARNEL_DESKTOP_FRAME (the player's screenshot of hello) is not set");
  fs.copyFileSync(desktopFrame, path.join(root, "hello", "desktop-frame.png"));
  const frames = await browser.newPage();
  frames.on("pageerror", (e) => pageErrors.push(String(e)));
  await frames.goto(`${base}hello/index.html?size=${size.width}x${size.height}&frames=30&fixed-dt=0.016666667`);
  await frames.waitForFunction(() => window.quarnel && window.quarnel.frames() >= 30, null, { timeout: 60000 });
  const result = await frames.evaluate(async () => {
    const canvas = document.getElementById("quarnel-canvas");
    const gl = canvas.getContext("webgl");
    const w = canvas.width, h = canvas.height;
    const web = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, web); // bottom row first
    const image = new Image();
    image.src = "desktop-frame.png";
    await image.decode();
    if (image.width !== w || image.height !== h) return { size: `${image.width}x${image.height}` };
    const c2d = document.createElement("canvas");
    c2d.width = w;
    c2d.height = h;
    const ctx = c2d.getContext("2d");
    ctx.drawImage(image, 0, 0);
    const desktop = ctx.getImageData(0, 0, w, h).data; // top row first
    let far = 0, sum = 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const a = ((h - 1 - y) * w + x) * 4, b = (y * w + x) * 4;
        let worst = 0;
        for (let i = 0; i < 3; i++) {
          const d = Math.abs(web[a + i] - desktop[b + i]);
          sum += d;
          if (d > worst) worst = d;
        }
        if (worst > 24) far++;
      }
    }
    return { far: far / (w * h), mean: sum / (w * h * 3) };
  });
  await frames.close();
  check(!result.size, `the desktop frame is ${result.size}, the canvas ${size.width}x${size.height}`);
  check(result.far <= 0.01 && result.mean < 2,
    `${(result.far * 100).toFixed(2)}% of the pixels differ by more than 24, mean difference ${result.mean.toFixed(2)}`);
});

await test("hiding the page pauses the game through the renderer's pause; showing it resumes", async () => {
  const before = await page.evaluate(() => window.quarnel.log.length);
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await waitFor((n) => window.quarnel.log.slice(n).includes("hello: going to the background"), "the background relay", before);
  const paused = await page.evaluate(() => window.quarnel.frames());
  await page.waitForTimeout(300);
  check(await page.evaluate(() => window.quarnel.frames()) === paused, "frames went on while the page was hidden");
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await waitFor((n) => window.quarnel.log.slice(n).includes("hello: back in the foreground"), "the foreground relay", before);
  await waitFor((n) => window.quarnel.frames() > n, "frames after the resume", paused);
});

await test("the platform game finds PUC Lua 5.1 with bit, no jit or ffi, and its error in the log", async () => {
  await page.goto(`${base}platform/index.html?size=320x240`);
  await waitFor(() => window.quarnel && window.quarnel.log.some((l) => l.includes("a scheduled function fails")),
    "the scheduled error");
  const log = (await page.evaluate(() => window.quarnel.log)).join("\n");
  const want = [
    "platform: Lua 5.1",
    "platform: bit.band(0xff0, 0x0ff) = 240, bit.bxor(5, 3) = 6, bit.lshift(1, 31) = -2147483648",
    "platform: require('bit') is bit: true",
    "platform: jit is nil, ffi loads: false",
    "platform: lxyssl loads: true",
    "platform: cjson round trip: true, null is true",
    "platform: cjson refuses bad text: true",
    "platform: msgpack round trip: true",
    "platform: mime.b64('hello') = aGVsbG8=, unb64 back: true",
    "platform: socket LuaSocket 3.0.0, gettime is a number: true, url host: example.test",
  ];
  for (const line of want) check(log.includes(line), `no line "${line}" in:\n${log}`);
  check(/a scheduled function fails[\s\S]*stack traceback:/.test(log), `the error has no traceback in:\n${log}`);
});

await test("user defaults survive a reload: the writable path is kept in IndexedDB", async () => {
  await page.goto(`${base}persist/index.html?size=320x240`);
  await waitFor(() => window.quarnel && window.quarnel.log.includes("persist: run 1"), "the first run");
  check(await page.evaluate(() => window.quarnel.persistent), "the writable path is not in IndexedDB");
  // A save that began after the first run wrote its user defaults.
  const syncs = await page.evaluate(() => window.quarnel.syncs);
  await waitFor((n) => window.quarnel.syncs > n + 1, "a save to IndexedDB", syncs);
  await page.reload();
  await waitFor(() => window.quarnel && window.quarnel.log.some((l) => /^persist: run \d+$/.test(l)), "the second run");
  const runs = await page.evaluate(() => window.quarnel.log.filter((l) => l.startsWith("persist: run ")));
  check(runs.length === 1 && runs[0] === "persist: run 2", `after the reload: ${runs.join(", ")}`);
});

// Every other folder is an example: it starts from its package and runs frames without a script error.
const fixtures = ["hello", "platform", "persist", "restore", "input", "workers"];
const examples = fs.readdirSync(root).filter((name) => !fixtures.includes(name) &&
  fs.existsSync(path.join(root, name, "game.zip"))).sort();
for (const name of examples) {
  await test(`example ${name} starts and draws 60 frames without a script error`, async () => {
    await page.goto(`${base}${name}/index.html?size=480x320`);
    await waitFor(() => window.quarnel && (window.quarnel.error || window.quarnel.frames() >= 60), "60 frames");
    const state = await page.evaluate(() => ({ error: window.quarnel.error, log: window.quarnel.log }));
    check(!state.error, `${name} did not start: ${state.error}`);
    const errors = state.log.filter((l) => l.startsWith("[LUA ERROR]"));
    check(errors.length === 0, `script errors:\n${errors.join("\n")}`);
  });
}

// The whole canvas, top row first.
async function canvasPixels(target) {
  return target.evaluate(() => {
    const canvas = document.getElementById("quarnel-canvas");
    const gl = canvas.getContext("webgl");
    const w = canvas.width, h = canvas.height;
    const bottomUp = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
    const rows = [];
    for (let y = h - 1; y >= 0; y--) rows.push(...bottomUp.subarray(y * w * 4, (y + 1) * w * 4));
    return { w, h, data: rows };
  });
}
function differing(a, b) {
  let far = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if ([0, 1, 2].some((c) => Math.abs(a.data[i + c] - b.data[i + c]) > 24)) far++;
  }
  return far / (a.w * a.h);
}

await test("a lost WebGL context stops the frames; restored, textures, labels and shaders come back", async () => {
  await page.goto(`${base}restore/index.html?size=320x240`);
  await waitFor(() => window.quarnel && window.quarnel.log.includes("restore: ready"), "the still scene");
  const before = await canvasPixels(page);
  const startLog = await page.evaluate(() => window.quarnel.log);
  check(!startLog.some((l) => l.includes("no fallback font")), "the page has no CJK fallback font for the label");
  // The scene is on the canvas: the layer's colour, a red ball, and white label pixels.
  const at = (p, x, y) => p.data.slice((y * p.w + x) * 4, (y * p.w + x) * 4 + 3);
  const near = (v, want) => v.every((c, i) => Math.abs(c - want[i]) <= 8);
  check(near(at(before, 2, 2), [40, 80, 120]), `no layer colour before the loss: ${at(before, 2, 2)}`);
  let white = 0;
  for (let i = 0; i < before.data.length; i += 4) if (before.data[i] > 200 && before.data[i + 1] > 200 && before.data[i + 2] > 200) white++;
  check(white > 100, `the label is not drawn before the loss (${white} white pixels)`);

  await page.evaluate(() => {
    window.quarnelLoseContext = document.getElementById("quarnel-canvas").getContext("webgl").getExtension("WEBGL_lose_context");
    window.quarnelLoseContext.loseContext();
  });
  await waitFor(() => window.quarnel.contextLosses === 1 && window.quarnel.log.includes("web: the WebGL context was lost"), "the loss");
  const lostAt = await page.evaluate(() => window.quarnel.frames());
  await page.waitForTimeout(300);
  check(await page.evaluate(() => window.quarnel.frames()) === lostAt, "frames went on while the context was lost");

  await page.evaluate(() => window.quarnelLoseContext.restoreContext());
  await waitFor(() => window.quarnel.contextRestores === 1, "the restore");
  await waitFor((n) => window.quarnel.frames() > n + 10, "frames after the restore", lostAt);
  const log = (await page.evaluate(() => window.quarnel.log)).join("\n");
  const sinceLoss = log.split("web: the WebGL context was lost")[1];
  check(/decode file:\S*sheet\.png/.test(sinceLoss), `the sheet's texture was not loaded again:\n${log}`);
  check(!/\[LUA ERROR\]|GL error|cannot/i.test(sinceLoss), `errors after the loss:\n${log}`);
  const after = await canvasPixels(page);
  const off = differing(before, after);
  check(off <= 0.005, `${(off * 100).toFixed(2)}% of the pixels differ from the frame before the loss`);
});

// Both builds: with threads (the page served by quarnel serve is cross-origin isolated) the pools
// run on Web Workers; with ?threads=0 the build without threads runs them between frames.
for (const mode of [{ query: "", threads: true, how: "on Web Workers" }, { query: "&threads=0", threads: false, how: "between frames" }]) {
  await test(`the worker pools' jobs run ${mode.how}: an archive extracted and a picture decoded, each on a later frame`, async () => {
    await page.goto(`${base}workers/index.html?size=320x240${mode.query}`);
    await waitFor(() => window.quarnel && (window.quarnel.error || window.quarnel.log.some((l) => l.startsWith("workers: decoded"))),
      "the decoded picture");
    const state = await page.evaluate(() => ({ log: window.quarnel.log, threads: window.quarnel.threads,
                                                isolated: window.crossOriginIsolated }));
    const log = state.log;
    check(state.isolated === true, "the page served by quarnel serve is not cross-origin isolated");
    check(state.threads === mode.threads, `the page took the build ${state.threads ? "with" : "without"} threads:\n${log.join("\n")}`);
    const index = (line) => log.findIndex((l) => l.startsWith(line));
    check(index("workers: extraction asked") >= 0 && index("workers: extraction asked") < index("workers: extracted"),
      `the extraction did not return before it ran:\n${log.join("\n")}`);
    check(log.includes("workers: extracted true, a later frame: true"), `no extraction on a later frame:\n${log.join("\n")}`);
    check(log.includes("workers: decoded 128x128, a later frame: true"), `no decoded picture on a later frame:\n${log.join("\n")}`);
    const fallbacks = log.filter((l) => /cannot start|no worker thread|on the game thread/.test(l));
    check(fallbacks.length === 0, `a pool fell back to the game thread: ${fallbacks.join("; ")}`);
  });
}

// A plain static server (no cross-origin isolation headers), as many users will try first: the page
// takes the build without threads by itself and its pools still deliver.
await test("a page that is not cross-origin isolated takes the build without threads", async () => {
  const plain = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) return response.writeHead(403).end();
    fs.readFile(file, (error, data) => {
      if (error) return response.writeHead(404).end();
      const type = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" }[path.extname(file)];
      response.writeHead(200, type ? { "Content-Type": type } : {}).end(data);
    });
  });
  await new Promise((resolve) => plain.listen(0, "127.0.0.1", resolve));
  try {
    await page.goto(`http://127.0.0.1:${plain.address().port}/workers/index.html?size=320x240`);
    await waitFor(() => window.quarnel && (window.quarnel.error || window.quarnel.log.some((l) => l.startsWith("workers: decoded"))),
      "the decoded picture");
    const state = await page.evaluate(() => ({ log: window.quarnel.log, threads: window.quarnel.threads,
                                                isolated: window.crossOriginIsolated }));
    check(state.isolated === false && state.threads === false, `isolated ${state.isolated}, threads ${state.threads}`);
    check(state.log.includes("web: threads: none (the page is not cross-origin isolated); the worker pools run between frames"),
      `no line saying which build runs:\n${state.log.join("\n")}`);
    check(state.log.includes("workers: extracted true, a later frame: true"), `no extraction:\n${state.log.join("\n")}`);
  } finally {
    plain.close();
  }
});

await test("keys reach the attached edit field; touches land in points; a resize follows the page and its pixel ratio", async () => {
  const input = await browser.newPage();
  input.on("pageerror", (e) => pageErrors.push(String(e)));
  const cdp = await input.context().newCDPSession(input);
  const metrics = (width, height, deviceScaleFactor) =>
    cdp.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor, mobile: false });
  await metrics(320, 240, 2);
  await input.goto(`${base}input/index.html?size=window`);
  const logged = (line) => input.waitForFunction((l) => window.quarnel && window.quarnel.log.includes(l), line,
    { timeout: 60000, polling: 100 }).catch(async () => {
    throw new Error(`no line "${line}" in:\n${(await input.evaluate(() => window.quarnel.log)).join("\n")}`);
  });
  await logged("input: field attached");
  // The canvas has the device's pixels: 640x480 at a ratio of 2, and the game as many points.
  await logged("input: size 640x480 points, 640x480 pixels");

  await input.keyboard.type("héllo 中");
  await logged("input: text [héllo 中]");
  await input.keyboard.press("Backspace");
  await logged("input: text [héllo ]");
  await input.keyboard.press("Enter"); // confirms: the field lets go of the input method
  await input.keyboard.type("x");
  await input.waitForTimeout(300);
  const texts = (await input.evaluate(() => window.quarnel.log)).filter((l) => l.startsWith("input: text"));
  check(texts[texts.length - 1] === "input: text [héllo ]", `keys after Enter still reached the field: ${texts.join(", ")}`);

  // A click at (50, 40) CSS pixels is (100, 80) canvas pixels, and in points from the bottom left (100, 400).
  await input.mouse.click(50, 40);
  await logged("input: touch began at 100.0,400.0");
  await logged("input: touch ended at 100.0,400.0");

  await metrics(400, 300, 2);
  await logged("input: size 800x600 points, 800x600 pixels");
  check(await input.evaluate(() => document.getElementById("quarnel-canvas").width) === 800, "the canvas kept its old width");
  await metrics(400, 300, 1); // the pixel ratio alone changes
  await logged("input: size 400x300 points, 400x300 pixels");
  const frames = await input.evaluate(() => window.quarnel.frames());
  await input.waitForFunction((n) => window.quarnel.frames() > n + 5, frames, { timeout: 60000 });
  await input.close();
});

await test("nothing failed in the pages", async () => {
  check(pageErrors.length === 0, `page errors: ${pageErrors.join("; ")}`);
});

await browser.close();
server.kill();
fs.rmSync(profile, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
