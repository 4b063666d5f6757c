// The page's host for the library: what the Java host's classes are on a device, in JavaScript. The
// library calls its host through JNI (static methods by class, name and signature, and the static
// fields of the device's build information); on the web those calls come here through the stand-in
// VM of web/WebJni.cpp. This file keeps the registry of host classes and converts the calls'
// arguments and results; http.js, audio.js, dialog.js and device.js register the classes
// themselves. It is bundled into quarnel.js (emscripten's --pre-js), so `Module` is the library's
// module and the heap views are in scope; the page reaches it as module.quarnelHost.
(function () {
  "use strict";

  // A cell of web/WebJni.cpp's Slot: kind, length, pointer, padding (4 bytes each), then a double.
  const SLOT = 24;
  const KIND = { nul: 0, int: 1, float: 2, bool: 3, text: 4, block: 5, handle: 6, none: 7 };

  const host = {
    classes: {},   // class name ("org/quarnel/lib/QuarnelHttp") -> object of static methods
    fields: {},    // class name -> object of static fields
    objects: new Map(), // handle -> a host object that the library holds a reference to
    nextHandle: 1,
    pending: null, // the text or bytes of the last result, until the library takes it
    file: null,    // the bytes of the last read of quarnel_web_read_file
    log: function (text) {
      if (Module.printErr) Module.printErr(text);
      else console.log(text);
    },
  };
  Module.quarnelHost = host;

  host.hasClass = function (name) {
    return Object.prototype.hasOwnProperty.call(host.classes, name) ||
      Object.prototype.hasOwnProperty.call(host.fields, name);
  };

  host.hasMethod = function (cls, name) {
    const c = host.classes[cls];
    return !!c && typeof c[name] === "function";
  };

  function argument(slot) {
    const kind = HEAP32[slot >> 2];
    const length = HEAP32[(slot >> 2) + 1];
    const pointer = HEAP32[(slot >> 2) + 2];
    const number = HEAPF64[(slot + 16) >> 3];
    switch (kind) {
      case KIND.int: case KIND.float: return number;
      case KIND.bool: return number !== 0;
      case KIND.text: return length > 0 ? UTF8ToString(pointer, length) : "";
      case KIND.block: return HEAPU8.slice(pointer, pointer + length);
      case KIND.handle: return host.objects.has(number) ? host.objects.get(number) : null;
      default: return null;
    }
  }

  function put(slot, kind, length, number) {
    HEAP32[slot >> 2] = kind;
    HEAP32[(slot >> 2) + 1] = length;
    HEAPF64[(slot + 16) >> 3] = number;
  }

  function putText(slot, text) {
    host.pending = text;
    put(slot, KIND.text, lengthBytesUTF8(text), 0);
  }

  // The result by the signature's return type.
  function result(slot, type, value) {
    if (type === "V") return put(slot, KIND.none, 0, 0);
    if (type === "I" || type === "J") return put(slot, KIND.int, 0, value | 0);
    if (type === "F" || type === "D") return put(slot, KIND.float, 0, +value || 0);
    if (type === "Z") return put(slot, KIND.bool, 0, value ? 1 : 0);
    if (value === null || value === undefined) return put(slot, KIND.nul, 0, 0);
    if (type === "Ljava/lang/String;") return putText(slot, String(value));
    if (type === "[B") {
      const bytes = value instanceof Uint8Array ? value : new Uint8Array(value);
      host.pending = bytes;
      return put(slot, KIND.block, bytes.length, 0);
    }
    const handle = host.nextHandle++;
    host.objects.set(handle, value);
    return put(slot, KIND.handle, 0, handle);
  }

  // One static call: 0, or 1 with the description of the "exception" waiting to be taken.
  host.invoke = function (cls, name, signature, args, count, out) {
    try {
      const values = [];
      for (let i = 0; i < count; i++) values.push(argument(args + i * SLOT));
      const value = host.classes[cls][name].apply(null, values);
      result(out, signature.substring(signature.indexOf(")") + 1), value);
      return 0;
    } catch (e) {
      putText(out, "java.lang.RuntimeException: " + name + ": " + (e && e.message ? e.message : String(e)));
      return 1;
    }
  };

  host.field = function (cls, name, out) {
    const f = host.fields[cls];
    if (!f || !Object.prototype.hasOwnProperty.call(f, name)) return 1;
    const value = typeof f[name] === "function" ? f[name]() : f[name];
    if (typeof value === "string") putText(out, value);
    else put(out, KIND.int, 0, value | 0);
    return 0;
  };

  // Copies the waiting text or bytes to `destination` (room for exactly their length).
  host.take = function (destination) {
    const value = host.pending;
    host.pending = null;
    if (typeof value === "string") stringToUTF8(value, destination, lengthBytesUTF8(value) + 1);
    else if (value) HEAPU8.set(value, destination);
  };

  host.release = function (handle) {
    const object = host.objects.get(handle);
    host.objects.delete(handle);
    if (object && typeof object.released === "function") object.released();
  };

  // A file of the game as its file utilities find it (a path in the package, a full path in the
  // writable folder): its bytes, or null.
  host.fileBytes = function (pointer, length) {
    host.file = HEAPU8.slice(pointer, pointer + length);
  };
  host.readFile = function (path) {
    host.file = null;
    const length = Module.ccall("quarnel_web_read_file", "number", ["string"], [path]);
    const bytes = length >= 0 ? host.file : null;
    host.file = null;
    return bytes;
  };

  // The environment of the game's scripts (os.getenv): each parameter env.NAME=value of the page's
  // address, as "NAME=value" lines. Only a page served from this machine (a loopback address) takes
  // them: on a public page anyone's link could otherwise point the game at another server.
  function environmentText() {
    const lines = [];
    try {
      if (!/^(127\.\d+\.\d+\.\d+|localhost|\[::1\])$/.test(window.location.hostname)) return "";
      new URLSearchParams(window.location.search).forEach(function (value, key) {
        if (/^env\.[A-Za-z_][A-Za-z0-9_]*$/.test(key) && !/[\n\0]/.test(value)) lines.push(key.substring(4) + "=" + value);
      });
    } catch (e) {}
    return lines.join("\n");
  }
  // Texts the native side asks for at the start: "environment", "model", "manufacturer".
  host.texts = { environment: environmentText };
  function text(name) {
    const f = host.texts[name];
    return f ? String(f()) : "";
  }
  host.textLength = function (name) { return lengthBytesUTF8(text(name)); };
  host.text = function (name, out, length) { stringToUTF8(text(name), out, length + 1); };

  // A user gesture (the first touch, click or key) lets the page start sound; the services that need
  // one add a function here.
  host.onGesture = [];
  function gesture() {
    host.onGesture.forEach(function (f) {
      try { f(); } catch (e) { host.log("web: " + e); }
    });
  }
  if (typeof window !== "undefined") {
    ["pointerdown", "mousedown", "touchstart", "touchend", "keydown"].forEach(function (type) {
      window.addEventListener(type, gesture, { capture: true, passive: true });
    });
  }
})();
