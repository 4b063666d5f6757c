// The web host in a real browser: serves games' web folders (made by scripts/web-package.sh) from a
// server on 127.0.0.1 that this test starts, opens them in headless chromium through its DevTools
// protocol (playwright-core), and checks that examples/hello starts, prints what it prints on the
// desktop, keeps drawing frames, draws its scene on the WebGL canvas, and answers the page's
// visibility as the renderer's pause and resume; and that the fixture game platform/ finds the Lua
// that the web build has in place of LuaJIT, and persist/ its user defaults across a reload; that
// the host's services work in the page (services/: HTTP against this server, the text dialog through
// the DOM, tones heard through Web Audio, the device), and the showcase against its own server; every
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
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { spawn } from "node:child_process";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const folder = process.argv[2];
if (!folder || !fs.existsSync(path.join(folder, "hello", "index.html"))) {
  console.error("usage: node web_test.mjs FOLDER (holding hello/ and platform/, made by scripts/web-package.sh)");
  process.exit(2);
}

const root = path.resolve(folder);
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".zip": "application/zip" };

// The showcase's back end (tests/player/showcase/server.py) behind this server's /showcase-api/, so
// that the page asks its own origin (a browser asks another origin only with CORS headers).
const here = path.dirname(new URL(import.meta.url).pathname);
const showcasePortFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-showcase-")), "port");
const showcaseServer = spawn("python3", [path.join(here, "..", "player", "showcase", "server.py"), showcasePortFile, "0", "--stdin"],
  { stdio: ["pipe", "ignore", "inherit"] });
function showcasePort() {
  try {
    return parseInt(fs.readFileSync(showcasePortFile, "utf8"), 10);
  } catch {
    return 0;
  }
}

// The services fixture's end points: /svc/data?size=N[&chunks=K][&chunked=1] (N bytes of "0123456789…"
// in K pieces a moment apart, with Content-Length unless chunked), /svc/missing (404 with a body),
// /svc/hang (never answers), /svc/echo (the method, the type and the body back), /svc/redirect
// (302 to a small /svc/data).
const hanging = new Set();
function services(request, response, url) {
  const name = url.pathname;
  if (name === "/svc/data") {
    const size = parseInt(url.searchParams.get("size") || "0", 10);
    const chunks = Math.max(1, parseInt(url.searchParams.get("chunks") || "1", 10));
    const body = Buffer.alloc(size);
    for (let i = 0; i < size; i++) body[i] = 48 + (i % 10);
    const head = { "Content-Type": "application/octet-stream" };
    if (!url.searchParams.get("chunked")) head["Content-Length"] = String(size);
    response.writeHead(200, head);
    const piece = Math.ceil(size / chunks);
    let at = 0;
    const next = () => {
      if (at >= size) return response.end();
      response.write(body.subarray(at, at + piece));
      at += piece;
      setTimeout(next, 100);
    };
    next();
  } else if (name === "/svc/missing") {
    response.writeHead(404, { "Content-Type": "text/plain" }).end("no such thing");
  } else if (name === "/svc/hang") {
    hanging.add(response);
    request.on("close", () => hanging.delete(response));
  } else if (name === "/svc/echo") {
    const parts = [];
    request.on("data", (d) => parts.push(d));
    request.on("end", () => {
      const body = Buffer.concat(parts).toString("utf8");
      const type = request.headers["content-type"] || "-";
      const boundary = /boundary=(\S+)/.exec(type);
      // A multipart body is summed up: each part's name, file name, type and content.
      let text = body;
      if (boundary) {
        text = body.split("--" + boundary[1]).slice(1, -1).map((part) => {
          const [head, ...rest] = part.replace(/^\r\n/, "").split("\r\n\r\n");
          const content = rest.join("\r\n\r\n").replace(/\r\n$/, "");
          const n = /name="([^"]*)"/.exec(head), f = /filename="([^"]*)"/.exec(head), t = /Content-Type: (\S+)/i.exec(head);
          return `${n ? n[1] : "?"}${f ? "(" + f[1] + " " + (t ? t[1] : "-") + ")" : ""}=${content}`;
        }).join(";") + (body.trimEnd().endsWith("--" + boundary[1] + "--") ? ";end" : ";no end");
      }
      response.writeHead(200, { "Content-Type": "text/plain" })
        .end(`${request.method} ${type.replace(/boundary=\S+/, "boundary=B")} ${text}`);
    });
  } else if (name === "/svc/redirect") {
    response.writeHead(302, { Location: "/svc/data?size=10" }).end();
  } else {
    response.writeHead(404).end();
  }
}

function proxy(request, response, url) {
  const port = showcasePort();
  if (!port) return response.writeHead(503).end("the showcase server is not up");
  const forward = http.request({ host: "127.0.0.1", port, method: request.method,
    path: url.pathname.replace(/^\/showcase-api/, "") + url.search, headers: request.headers }, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
  });
  forward.on("error", () => response.writeHead(502).end());
  request.pipe(forward);
}

// The host services' end points and the showcase's back end, with the pages beside them on one origin
// (a page asks another origin only with CORS headers). The isolation headers are those `quarnel serve`
// sends, so these pages run the build with threads too.
const serviceServer = http.createServer((request, response) => {
  response.setHeader("Cross-Origin-Opener-Policy", "same-origin");
  response.setHeader("Cross-Origin-Embedder-Policy", "require-corp");
  const url = new URL(request.url, "http://x");
  if (url.pathname.startsWith("/svc/")) return services(request, response, url);
  if (url.pathname.startsWith("/showcase-api/")) return proxy(request, response, url);
  const name = decodeURIComponent(url.pathname);
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(data);
  });
});
await new Promise((resolve) => serviceServer.listen(0, "127.0.0.1", resolve));
const serviceBase = `http://127.0.0.1:${serviceServer.address().port}/`;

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

// The host's services in the page (tests/web/services): HTTP against this server, the text dialog
// through the DOM, tones through Web Audio, the device from the browser.
const origin = serviceBase.replace(/\/$/, "");
async function logLines(p = page) {
  return p.evaluate(() => window.quarnel.log.slice());
}
async function waitForLine(pattern, what, p = page) {
  const source = pattern.source, flags = pattern.flags;
  try {
    await p.waitForFunction(([s, f]) => window.quarnel && window.quarnel.log.some((l) => new RegExp(s, f).test(l)),
      [source, flags], { timeout: 60000, polling: 100 });
  } catch (e) {
    throw new Error(`${what} did not happen; page errors: ${pageErrors.join("; ") || "none"}; log:\n${(await logLines(p)).join("\n")}`);
  }
  return (await logLines(p)).filter((l) => new RegExp(source, flags).test(l));
}
// Runs Lua on the game's state (the module's quarnel_web_run_lua).
async function lua(code, p = page) {
  return p.evaluate((c) => window.quarnel.module.ccall("quarnel_web_run_lua", "number", ["string"], [c]), code);
}

await test("HTTP from a page: progress, a 404, a timeout, a cancel, a form, an upload, the body limit, a redirect", async () => {
  await page.goto(`${serviceBase}services/index.html?size=480x320&env.SERVICES_SERVER=${encodeURIComponent(origin)}`);
  await waitForLine(/^services: http done/, "the HTTP cases");
  const log = await logLines();
  const want = [
    // a body in five pieces: progress on several frames, then one final event, the whole body
    "services: download: completed, status 200, error 200, 200000 bytes, body 012345678901…",
    "services: download: progress on several frames, announced 200000, rising",
    "services: missing: failed, status 404, error 404, 13 bytes, body no such thing",
    "services: timeout: failed, status 0, error 0, 0 bytes, body ",
    "services: read-timeout: failed, status 0, error 0, 0 bytes, body ",
    "services: cancel: cancelled, status 0, error 0, 0 bytes, body ",
    // POST values in ascending key order, form-encoded
    "services: form: completed, status 200, error 200, 52 bytes, body POST application/x-www-form-urlencoded a=1%262&b=x+y",
    // the parts, the file with its name and type, the closing boundary
    "services: upload: completed, status 200, error 200, 98 bytes, body POST multipart/form-data; boundary=B note=hello;file(upload.txt text/plain)=line one|line two|;end",
    // Content-Length past the limit: failed before the body; a body growing past it keeps the limit
    "services: limit: failed, status 0, error 0, 0 bytes, body ",
    "services: limit-chunked: failed, status 0, error 0, 1000 bytes, body 012345678901…",
    // the browser follows the redirect: the last response's status and body
    "services: redirect: completed, status 200, error 200, 10 bytes, body 0123456789",
    "services: network: failed, status 0, error 0, 0 bytes, body ",
    "services: http done, 0 late events",
  ];
  const missing = want.filter((line) => !log.includes(line));
  check(missing.length === 0, `missing lines:\n${missing.join("\n")}\nlog:\n${log.filter((l) => l.startsWith("services:")).join("\n")}`);
});

await test("the device model and system version come from the browser", async () => {
  const [line] = await waitForLine(/^services: device model /, "the device line");
  const device = await page.evaluate(() => ({ model: window.quarnel.module.quarnelHost.device.model, agent: navigator.userAgent }));
  check(device.model && line === `services: device model ${device.model}, manufacturer ${await page.evaluate(() => window.quarnel.module.quarnelHost.device.manufacturer)}, sdk 0`,
    `${line} (the browser: ${device.model}; ${device.agent})`);
  check(/Chrom/.test(device.model), `the model does not name the browser: ${device.model}`);
  // The model and the system version as the user agents of other devices give them.
  const agents = [
    ["Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36", "Pixel 7", "13"],
    ["Mozilla/5.0 (Linux; U; Android 4.3; en-us; GT-I9100 Build/JSS15J) AppleWebKit/534.30 Version/4.0 Mobile Safari/534.30", "GT-I9100", "4.3"],
    ["Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36", "", "10"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 Mobile/15E148 Safari/604.1", "iPhone", "17.1"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.1 Safari/605.1.15", "", "10.15.7"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "", "10.0"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "", ""],
  ];
  const parsed = await page.evaluate((list) => list.map(([a]) => window.quarnel.module.quarnelHost.deviceFromAgent(a)), agents);
  agents.forEach(([agent, model, release], i) => check(parsed[i].model === model && parsed[i].release === release,
    `${agent}: ${JSON.stringify(parsed[i])}, not ${model} ${release}`));
});

// The edit box's centre in canvas pixels (the log line of the fixture: its origin and size in points).
async function tapPoint(x, y, p = page) {
  const box = await p.evaluate(() => document.getElementById("quarnel-canvas").getBoundingClientRect().toJSON());
  const canvas = await p.evaluate(() => { const c = document.getElementById("quarnel-canvas"); return [c.width, c.height]; });
  await p.mouse.click(box.left + x * box.width / canvas[0], box.top + y * box.height / canvas[1]);
}

await test("the text dialog is a DOM input over the canvas with the box's settings, and answers both ways", async () => {
  const [line] = await waitForLine(/^services: edit box at /, "the edit box");
  const [, x, y, w, h, , H] = line.match(/at (-?\d+) (-?\d+) size (\d+) (\d+) of (\d+) (\d+)/).map(Number);
  const before = (await logLines()).length;
  await tapPoint(x + w / 2, H - (y + h / 2));
  await page.waitForSelector("#quarnel-dialog-input", { timeout: 10000 });
  const field = await page.evaluate(() => {
    const f = document.getElementById("quarnel-dialog-input");
    const layer = document.getElementById("quarnel-dialog").getBoundingClientRect();
    const canvas = document.getElementById("quarnel-canvas").getBoundingClientRect();
    return { tag: f.tagName, type: f.type, value: f.value, placeholder: f.placeholder, maxLength: f.maxLength,
      hint: f.enterKeyHint, capitals: f.autocapitalize, focused: document.activeElement === f,
      bottom: layer.bottom > canvas.top + canvas.height / 2, last: window.quarnel.module.quarnelHost.dialog.last };
  });
  check(field.tag === "INPUT" && field.type === "text" && field.value === "Bob" && field.placeholder === "your name" &&
    field.maxLength === 16 && field.hint === "done" && field.capitals === "words" && field.focused && field.bottom,
    `the input: ${JSON.stringify(field)}`);
  check(JSON.stringify(field.last) === JSON.stringify({ title: "your name", content: "Bob", inputMode: 6, inputFlag: 2,
    returnType: 1, maxLength: 16, inputPosType: 1 }), `the dialog's arguments: ${JSON.stringify(field.last)}`);
  await page.keyboard.press("Control+A");
  await page.keyboard.type("Ada Lovelace and more than sixteen");
  await page.keyboard.press("Enter");
  await waitForLine(/^services: dialog: return /, "the answer");
  const answered = (await logLines()).slice(before).filter((l) => l.startsWith("services: dialog:"));
  check(JSON.stringify(answered.filter((l) => !l.includes("imeheight"))) === JSON.stringify([
    "services: dialog: began Bob", "services: dialog: changed Ada Lovelace and", "services: dialog: ended Ada Lovelace and",
    "services: dialog: return Ada Lovelace and"]), `the events: ${answered.join(" / ")}`);
  check(await page.evaluate(() => !document.getElementById("quarnel-dialog")), "the dialog stayed open");
  // Escape answers the text unchanged.
  const again = (await logLines()).length;
  await tapPoint(x + w / 2, H - (y + h / 2));
  await page.waitForSelector("#quarnel-dialog-input", { timeout: 10000 });
  await page.keyboard.type("zzz");
  await page.keyboard.press("Escape");
  await page.waitForFunction((n) => window.quarnel.log.slice(n).some((l) => l.startsWith("services: dialog: return")), again);
  const cancelled = (await logLines()).slice(again).filter((l) => /dialog: (changed|return)/.test(l));
  check(JSON.stringify(cancelled) === JSON.stringify(["services: dialog: changed Ada Lovelace and",
    "services: dialog: return Ada Lovelace and"]), `after Escape: ${cancelled.join(" / ")}`);
});

await test("tones through Web Audio: heard at their frequency; pan, gain and pitch; pause and resume; music; the sound switch", async () => {
  // The dialog's taps were gestures: the context runs. Listen to the master output, left and right.
  await lua("services.stopEffects()");
  const state = await page.evaluate(() => {
    const a = window.quarnel.module.quarnelHost.audio;
    const ctx = a.ensureContext();
    const split = ctx.createChannelSplitter(2);
    a.master.connect(split);
    const left = ctx.createAnalyser(), right = ctx.createAnalyser();
    left.fftSize = right.fftSize = 4096;
    left.smoothingTimeConstant = right.smoothingTimeConstant = 0; // each reading is of this moment only
    split.connect(left, 0);
    split.connect(right, 1);
    window.probe = { ctx, left, right };
    return ctx.state;
  });
  check(state === "running", `the audio context is ${state} after the page's gestures`);
  // A suspended context (as a browser keeps it until the page is touched; headless chromium does not)
  // runs again at the next gesture.
  await page.evaluate(() => window.probe.ctx.suspend());
  check(await page.evaluate(() => window.probe.ctx.state) === "suspended", "the context did not suspend");
  await tapPoint(470, 310);
  await page.waitForFunction(() => window.probe.ctx.state === "running", null, { timeout: 10000 });
  // What the master output holds once what was asked for plays: every effect started, the music's
  // element under way, then 0.3 s more of the context's own clock (which runs slower on a busy machine).
  async function listen() {
    await page.waitForFunction(() => {
      const a = window.quarnel.module.quarnelHost.audio;
      const m = a.music;
      return Array.from(a.effects.values()).every((e) => e.source || e.stopped || e.paused) &&
        (!m || !m.playing || (!m.element.paused && m.element.currentTime > 0.05));
    }, null, { timeout: 30000, polling: 50 });
    const start = await page.evaluate(() => window.probe.ctx.currentTime);
    await page.waitForFunction((t) => window.probe.ctx.currentTime > t + 0.3, start, { timeout: 30000, polling: 50 });
    return page.evaluate(() => {
      const { ctx, left, right } = window.probe;
      const rms = (node) => {
        const d = new Float32Array(node.fftSize);
        node.getFloatTimeDomainData(d);
        return Math.sqrt(d.reduce((s, v) => s + v * v, 0) / d.length);
      };
      const f = new Float32Array(left.frequencyBinCount);
      left.getFloatFrequencyData(f);
      let peak = 0;
      for (let i = 1; i < f.length; i++) if (f[i] > f[peak]) peak = i;
      return { left: rms(left), right: rms(right), hz: peak * ctx.sampleRate / left.fftSize };
    });
  }
  const near = (hz, want) => Math.abs(hz - want) < 25;
  const play = async (code) => { await lua(code); return listen(); };
  const centre = await play("services.effect(440, 1, 0, 1)");
  check(centre.left > 0.05 && near(centre.hz, 440) && Math.abs(centre.left / centre.right - 1) < 0.2,
    `440 Hz in the centre: ${JSON.stringify(centre)}`);
  await lua("services.stopEffects()");
  const silent = await listen();
  check(silent.left < 0.005 && silent.right < 0.005, `after stopAllEffects: ${JSON.stringify(silent)}`);
  const leftOnly = await play("services.effect(440, 1, -1, 1)");
  check(leftOnly.left > 0.05 && leftOnly.right < leftOnly.left / 10, `panned left: ${JSON.stringify(leftOnly)}`);
  await lua("services.stopEffects()");
  const quiet = await play("services.effect(440, 1, 0, 0.25)");
  check(Math.abs(quiet.left / centre.left - 0.25) < 0.08, `gain 0.25: ${JSON.stringify(quiet)} against ${JSON.stringify(centre)}`);
  await lua("services.stopEffects()");
  const high = await play("services.effect(440, 2, 0, 1)");
  check(near(high.hz, 880), `pitch 2: ${JSON.stringify(high)}`);
  const paused = await play("services.pauseEffects(true)");
  check(paused.left < 0.005, `paused: ${JSON.stringify(paused)}`);
  const resumed = await play("services.pauseEffects(false)");
  check(resumed.left > 0.05 && near(resumed.hz, 880), `resumed: ${JSON.stringify(resumed)}`);
  await lua("services.stopEffects()");
  const music = await play("services.music(660)");
  check(music.left > 0.05 && near(music.hz, 660), `the music: ${JSON.stringify(music)}`);
  await lua("services.stopMusic()");
  const off = await play("services.sound(false)");
  check(off.left < 0.005, `an effect played with the sound switched off: ${JSON.stringify(off)}`);
  const on = await play("services.sound(true)");
  check(on.left > 0.05 && near(on.hz, 550), `the effect after switching the sound on: ${JSON.stringify(on)}`);
  const log = await logLines();
  for (const line of ["services: music: playing", "services: music stopped: silent"]) check(log.includes(line), `no "${line}"`);
});

await test("the showcase against the loopback server: levels downloaded, the name through the DOM dialog, a score posted", async () => {
  const api = `${origin}/showcase-api`;
  await page.goto(`${serviceBase}showcase/index.html?size=960x640&env.SHOWCASE_SERVER=${encodeURIComponent(api)}&env.SHOWCASE_NO_DEMO=1`);
  await waitForLine(/^showcase: scores: 5 entries fetched, best Mira 900$/, "the score list");
  await waitForLine(/^showcase: levels: levels\.zip downloaded, \d+ bytes; extracting$/, "the level download");
  // A node's centre in canvas pixels, from the game itself.
  async function tapNode(expression) {
    const before = (await logLines()).length;
    await lua(`local n = ${expression}
      local s = n:getContentSize()
      local p = n:convertToWorldSpace(Point(s.width / 2, s.height / 2))
      local w = Director:getInstance():getWinSize()
      print(string.format("probe: %f %f %f %f", p.x, p.y, w.width, w.height))`);
    const line = (await logLines()).slice(before).find((l) => l.startsWith("probe: "));
    check(line, `no position of ${expression}`);
    const [x, y, W, H] = line.slice(7).split(" ").map(Number);
    const canvas = await page.evaluate(() => { const c = document.getElementById("quarnel-canvas"); return [c.width, c.height]; });
    await tapPoint(x * canvas[0] / W, (H - y) * canvas[1] / H);
  }
  await tapNode("showcase.menu.box");
  await page.waitForSelector("#quarnel-dialog-input", { timeout: 10000 });
  const placeholder = await page.evaluate(() => document.getElementById("quarnel-dialog-input").placeholder);
  check(placeholder === "your name", `the dialog's title: ${placeholder}`);
  await page.keyboard.press("Control+A");
  await page.keyboard.type("Ada");
  await page.keyboard.press("Enter");
  await waitForLine(/^showcase: name is now Ada$/, "the name");
  await tapNode("showcase.menu.items.Play");
  const [posted] = await waitForLine(/^showcase: score \d+ for Ada (posted|not posted.*)$/, "the score's post");
  check(posted.endsWith("posted") && !posted.includes("not posted"), posted);
  const scores = await (await fetch(`${api}/scores`)).text();
  check(/^Ada \d+$/m.test(scores), `the server's list has no score of Ada:\n${scores}`);
  const extraction = (await logLines()).find((l) => /^showcase: levels: (extracted|extraction failed)/.test(l));
  console.log(`     (the levels' extraction: ${extraction || "not finished"})`);
});

// Every other folder is an example: it starts from its package and runs frames without a script error.
const fixtures = ["hello", "platform", "persist", "services", "restore", "input", "workers"];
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
for (const r of hanging) r.destroy();
showcaseServer.stdin.end();
serviceServer.close();
server.kill();
fs.rmSync(profile, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
