// Starts a Quarnel game in the page: fetches the game's package (game.zip beside the page), loads the
// library's WebAssembly module, puts the package in the module's file system (read in place there,
// as the player reads a package) and starts the game on the canvas. The page's events reach the
// library as the Java host's would: visibility as pause and resume, the mouse and touches as touches.
//
// The library comes in two builds: quarnel-mt.js with threads (the worker pools on Web Workers),
// which needs shared memory and so a cross-origin isolated page (the server's
// Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp, which
// `quarnel serve` sends), and quarnel.js without, whose pools run on the page's thread between
// frames. The loader takes the first where the page allows it; ?threads=0 asks for the second.
//
// The page's address may give ?size=WxH (the canvas in pixels, 960x640 by default; ?size=window: the
// canvas fills the page at its device pixels and follows its resizes), ?package=NAME,
// and, as the player's options, ?frames=N (stop after N frames) and ?fixed-dt=S (each frame advances
// S seconds of game time).
// window.quarnel holds what the page and its tests read: the log lines, the frame count, the module,
// and whether (and how often) the writable path was saved to IndexedDB.
(function () {
  "use strict";

  const params = new URLSearchParams(window.location.search);
  const fill = params.get("size") === "window";
  const size = /^(\d+)x(\d+)$/.exec(params.get("size") || "") || [null, "960", "640"];
  let width = parseInt(size[1], 10);
  let height = parseInt(size[2], 10);
  const packageName = params.get("package") || "game.zip";
  const frameLimit = /^\d+$/.test(params.get("frames") || "") ? parseInt(params.get("frames"), 10) : -1;
  const fixedDt = parseFloat(params.get("fixed-dt") || "0") || 0;
  const canvas = document.getElementById("quarnel-canvas");
  const status = document.getElementById("quarnel-status");

  const state = {
    log: [],       // every line the library printed (stdout and stderr), in order
    started: false,
    persistent: false, // the writable path is kept in IndexedDB
    syncs: 0,          // completed writes of the writable path to IndexedDB
    error: null,   // why the game did not start
    threads: false,    // the library is the build with threads
    firstFrame: null,  // ms from the navigation's start to the first frame drawn
    module: null,
    frames: function () { return state.module ? state.module._quarnel_web_frames() : 0; },
  };
  window.quarnel = state;

  function line(text) {
    state.log.push(text);
    console.log(text);
  }

  function fail(text) {
    state.error = text;
    line("web: " + text);
    if (status) status.textContent = text;
  }

  // Canvas pixels with the origin at the top left, as a device reports touches.
  function canvasPoint(clientX, clientY) {
    const box = canvas.getBoundingClientRect();
    return {
      x: (clientX - box.left) * (canvas.width / box.width),
      y: (clientY - box.top) * (canvas.height / box.height),
    };
  }

  // The canvas that fills the page: its CSS size is the page's, its pixels that times the device's
  // pixel ratio (a phone's 2 or 3), so the game draws at the screen's own resolution.
  function windowSize() {
    const ratio = window.devicePixelRatio || 1;
    return {
      width: Math.max(1, Math.round(window.innerWidth * ratio)),
      height: Math.max(1, Math.round(window.innerHeight * ratio)),
    };
  }

  function followWindow(module) {
    canvas.style.width = "100vw";
    canvas.style.height = "100vh";
    function resized() {
      const now = windowSize();
      if (now.width === width && now.height === height) return;
      width = now.width;
      height = now.height;
      module._quarnel_web_resize(width, height);
    }
    window.addEventListener("resize", resized);
    // A change of the pixel ratio alone (the page moved to another screen, or was zoomed) fires no
    // resize event in every browser: it is looked at four times a second as well.
    setInterval(resized, 250);
  }

  // The WebGL context may be lost (the browser reclaims it, a driver resets): the default is
  // prevented so that it can come back, and the library reloads what it keeps in GL then.
  function attachContext(module) {
    state.contextLosses = 0;
    state.contextRestores = 0;
    canvas.addEventListener("webglcontextlost", function (e) {
      e.preventDefault();
      state.contextLosses++;
      module._quarnel_web_context_lost();
    });
    canvas.addEventListener("webglcontextrestored", function () {
      if (module._quarnel_web_context_restored() === 0) state.contextRestores++;
    });
  }

  // Keys go to the text field attached to the input method, through a hidden text area that holds
  // the page's focus (given back on every press on the canvas): what the browser puts in it — typed
  // characters, text composed by an input method (accents, CJK), pasted text — is passed on as
  // typed text and the area emptied; Backspace is the backward delete and Enter "\n", as a soft
  // keyboard's keys reach the field. Keys with Control, Alt or Meta stay the browser's.
  function attachKeys(module) {
    const text = module.cwrap("quarnel_web_text", null, ["string"]);
    const keys = document.createElement("textarea");
    keys.id = "quarnel-keys";
    keys.setAttribute("autocomplete", "off");
    keys.setAttribute("autocapitalize", "off");
    keys.setAttribute("aria-hidden", "true");
    keys.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;" +
      "resize:none;pointer-events:none";
    document.body.appendChild(keys);
    function take() {
      if (keys.value) text(keys.value);
      keys.value = "";
    }
    keys.addEventListener("keydown", function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
      if (e.key === "Backspace" && keys.value === "") module._quarnel_web_delete_backward();
      else if (e.key === "Enter") { take(); text("\n"); }
      else return;
      e.preventDefault();
    });
    keys.addEventListener("input", function (e) { if (!e.isComposing) take(); });
    keys.addEventListener("compositionend", take);
    // A press on the canvas keeps the focus on the keys' area (its default would move it).
    canvas.addEventListener("mousedown", function (e) { e.preventDefault(); keys.focus(); });
    canvas.addEventListener("touchend", function () { keys.focus(); });
    state.focusKeys = function () { keys.focus(); };
  }

  function attachInput(module) {
    const touch = module.cwrap("quarnel_web_touch", null, ["number", "number", "number", "number"]);
    let mouseDown = false;
    canvas.addEventListener("mousedown", function (e) {
      mouseDown = true;
      const p = canvasPoint(e.clientX, e.clientY);
      touch(0, 0, p.x, p.y);
    });
    window.addEventListener("mousemove", function (e) {
      if (!mouseDown) return;
      const p = canvasPoint(e.clientX, e.clientY);
      touch(1, 0, p.x, p.y);
    });
    window.addEventListener("mouseup", function (e) {
      if (!mouseDown) return;
      mouseDown = false;
      const p = canvasPoint(e.clientX, e.clientY);
      touch(2, 0, p.x, p.y);
    });
    const phases = { touchstart: 0, touchmove: 1, touchend: 2, touchcancel: 3 };
    Object.keys(phases).forEach(function (type) {
      canvas.addEventListener(type, function (e) {
        e.preventDefault();
        for (const t of e.changedTouches) {
          const p = canvasPoint(t.clientX, t.clientY);
          touch(phases[type], t.identifier, p.x, p.y);
        }
      }, { passive: false });
    });
    document.addEventListener("visibilitychange", function () {
      module._quarnel_web_visibility(document.hidden ? 1 : 0);
    });
  }

  // The page's fonts: the files that fonts/fonts.txt names, into /fonts (the platform's font folder).
  async function loadFonts(module) {
    module.FS.mkdir("/fonts");
    let names = [];
    try {
      const response = await fetch("fonts/fonts.txt");
      if (response.ok) names = (await response.text()).split("\n").filter((n) => /^[\w.-]+$/.test(n));
    } catch (e) {}
    if (names.length === 0) line("web: no fonts/fonts.txt: the page has no fonts of its own");
    await Promise.all(names.map(async function (name) {
      const response = await fetch("fonts/" + name);
      if (!response.ok) {
        line("web: font " + name + ": " + response.status);
        return;
      }
      module.FS.writeFile("/fonts/" + name, new Uint8Array(await response.arrayBuffer()));
    }));
  }

  // The writable path: a folder of its own for each page's folder (games on one server keep their
  // files apart), kept in IndexedDB so user defaults and downloads survive a reload. Without
  // IndexedDB it lives in memory only, and the log says so.
  async function mountWritable(module) {
    const folder = window.location.pathname.replace(/[^/]*$/, "").replace(/[^\w/.-]/g, "_");
    const path = ("/data" + folder).replace(/\/+$/, "");
    module.FS.mkdirTree(path);
    let available = false;
    try {
      available = typeof indexedDB !== "undefined" && indexedDB !== null;
    } catch (e) {}
    if (!available) {
      line("web: no IndexedDB: the writable path " + path + " is in memory and lost with the page");
      return path;
    }
    module.FS.mount(module.FS.filesystems.IDBFS, {}, path);
    const loaded = await new Promise(function (resolve) {
      module.FS.syncfs(true, function (error) { resolve(error || null); });
    });
    if (loaded) {
      line("web: IndexedDB could not be read (" + loaded + "): the writable path " + path + " starts empty");
    }
    state.persistent = true;
    return path;
  }

  let syncing = false;
  function persist(module) {
    if (syncing) return;
    syncing = true;
    module.FS.syncfs(false, function (error) {
      syncing = false;
      if (error) line("web: IndexedDB: " + error);
      else state.syncs++;
    });
  }

  function loadScript(source) {
    return new Promise(function (resolve, reject) {
      const script = document.createElement("script");
      script.src = source;
      script.onload = resolve;
      script.onerror = function () { script.remove(); reject(new Error("cannot load " + source)); };
      document.head.appendChild(script);
    });
  }

  async function loadLibrary() {
    let why;
    if (params.get("threads") === "0") why = "?threads=0";
    else if (window.crossOriginIsolated !== true) why = "the page is not cross-origin isolated";
    else {
      try {
        await loadScript("quarnel-mt.js");
        state.threads = true;
        line("web: threads: the worker pools run on Web Workers");
        return;
      } catch (e) {
        why = e.message;
      }
    }
    await loadScript("quarnel.js");
    line("web: threads: none (" + why + "); the worker pools run between frames");
  }

  async function start() {
    if (fill) {
      const now = windowSize();
      width = now.width;
      height = now.height;
    }
    canvas.width = width;
    canvas.height = height;
    let bytes;
    try {
      const response = await fetch(packageName);
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      bytes = new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      fail("cannot fetch the game's package " + packageName + ": " + e.message);
      return;
    }
    let module;
    try {
      await loadLibrary();
      module = await createQuarnel({
        canvas: canvas,
        print: line,
        printErr: line,
      });
    } catch (e) {
      fail("the library did not load: " + e);
      return;
    }
    state.module = module;
    await loadFonts(module);
    const writable = await mountWritable(module);
    module.FS.mkdir("/game");
    module.FS.writeFile("/game/" + packageName, bytes);
    module._quarnel_web_set_run(frameLimit, fixedDt);
    const result = module.ccall("quarnel_web_start", "number",
      ["string", "number", "number", "string", "string"],
      ["#quarnel-canvas", width, height, "/game/" + packageName, writable]);
    if (result !== 0) {
      fail("the game did not start (see the log)");
      return;
    }
    attachInput(module);
    attachKeys(module);
    attachContext(module);
    if (fill) followWindow(module);
    state.focusKeys();
    state.started = true;
    // When the first frame was drawn, in milliseconds since the page's navigation began.
    (function firstFrame() {
      if (state.frames() > 0) state.firstFrame = performance.now();
      else requestAnimationFrame(firstFrame);
    })();
    if (state.persistent) {
      // Written files reach IndexedDB within a second, and at once when the page is hidden or left.
      setInterval(function () { persist(module); }, 1000);
      document.addEventListener("visibilitychange", function () { if (document.hidden) persist(module); });
      window.addEventListener("pagehide", function () { persist(module); });
    }
    if (status) status.remove();
  }

  start();
})();
