// The host's HTTP helper (org/quarnel/lib/QuarnelHttp) in the page, over the browser's fetch. The
// library makes the same calls as to the Java helper: it creates and configures a connection, adds
// the headers, hands over the body (form pairs, a raw body, multipart parts and files) and reads the
// response (the status, the header lines, the cookie, Content-Length, the body in marked chunks).
// Nothing here may block, so the exchange runs on the browser's event loop: `send` starts it, and
// the library is called back (quarnel_web_http_step) when the head has come, at every body chunk
// and its end, and when the exchange failed; it then reads what came through the calls above.
// What the browser decides: redirects are followed by it (every kind, the status and head are the
// last response's), cookies are its own (a Cookie header is not sent, Set-Cookie is not shown), a
// request to another origin needs the server's CORS headers, and forbidden headers are dropped.
(function () {
  "use strict";
  const host = Module.quarnelHost;
  const HEAD = 0, CHUNK = 1, FAILED = 2;
  const encoder = new TextEncoder();

  let proxyNoted = false;

  function step(id, kind) {
    Module._quarnel_web_http_step(id, kind);
  }

  // application/x-www-form-urlencoded in UTF-8, as the Java helper's URLEncoder writes it.
  function formEncode(text) {
    return encodeURIComponent(text === null ? "" : text)
      .replace(/[!'()~]/g, function (c) { return "%" + c.charCodeAt(0).toString(16).toUpperCase(); })
      .replace(/%20/g, "+");
  }

  function newBoundary() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    let text = "----QuarnelFormBoundary";
    bytes.forEach(function (b) { text += (b < 16 ? "0" : "") + b.toString(16); });
    return text;
  }

  // Quotes and line breaks in part names are percent-encoded, so a name cannot end its line.
  function quoted(text) {
    return (text === null ? "" : text).replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A");
  }

  const types = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", txt: "text/plain",
    json: "application/json", xml: "application/xml", html: "text/html", zip: "application/zip" };

  function hasLineBreak(text) { return /[\r\n]/.test(text); }

  class Connection {
    constructor(url) {
      this.url = url;
      this.method = "GET";
      this.connectMs = 0;
      this.readMs = 0;
      this.totalMs = 0;
      this.headers = [];   // [name, value] in the order added
      this.body = [];      // Uint8Array pieces
      this.boundary = null;
      this.broken = null;  // why the request cannot be sent (a form file that cannot be read)
      this.controller = new AbortController();
      this.response = null;
      this.status = 0;
      this.lines = [];
      this.chunks = [];
      this.error = null;
      this.closed = false;
      this.timers = {};
    }
    boundaryText() {
      if (!this.boundary) this.boundary = newBoundary();
      return this.boundary;
    }
    write(bytes) {
      if (!this.broken) this.body.push(bytes);
    }
    partHead(name, fileName, type) {
      let head = "--" + this.boundaryText() + "\r\n" + "Content-Disposition: form-data; name=\"" + quoted(name) + "\"";
      if (fileName !== null) head += "; filename=\"" + quoted(fileName) + "\"";
      head += "\r\n";
      if (type !== null) head += "Content-Type: " + type + "\r\n";
      return head + "\r\n";
    }
    timer(name, ms, why) {
      clearTimeout(this.timers[name]);
      if (ms > 0) {
        const c = this;
        this.timers[name] = setTimeout(function () {
          c.error = why;
          c.controller.abort();
        }, ms);
      }
    }
    stopTimers() {
      for (const name in this.timers) clearTimeout(this.timers[name]);
    }
    // Stops whatever still runs and delivers nothing more.
    released() {
      this.closed = true;
      this.stopTimers();
      this.controller.abort();
    }
  }

  async function run(c, id) {
    const headers = new Headers();
    c.headers.forEach(function (h) {
      try {
        headers.append(h[0], h[1]);
      } catch (e) {
        host.log("net: the header " + h[0] + " is not valid in a browser; not sent");
      }
    });
    let body;
    if (c.body.length > 0) {
      body = new Blob(c.body);
      // As the Java helper's connection: a body without a type is a form.
      if (!headers.has("Content-Type")) headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    // A body turns a GET into a POST, as it does with the platform's connection.
    const method = body && (c.method === "GET" || c.method === "HEAD") ? "POST" : c.method;
    c.timer("total", c.totalMs, "timeout: the exchange took longer than " + c.totalMs + " ms");
    // The browser does not tell when the connection is made: the wait for the head is bounded by
    // the connect and read timeouts together.
    if (c.readMs > 0) c.timer("head", c.connectMs + c.readMs, "timeout: no answer within " + (c.connectMs + c.readMs) + " ms");
    try {
      const response = await fetch(c.url, { method: method, headers: headers, body: body, redirect: "follow",
        cache: "no-store", signal: c.controller.signal });
      if (c.closed) return;
      clearTimeout(c.timers.head);
      c.response = response;
      c.status = response.status;
      response.headers.forEach(function (value, name) { c.lines.push(name + ": " + value + "\r\n"); });
      c.timer("read", c.readMs, "timeout: no data for " + c.readMs + " ms");
      step(id, HEAD);
      if (c.closed) return;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const next = await reader.read();
          if (c.closed) return;
          if (next.done) break;
          const chunk = new Uint8Array(next.value.length + 1);
          chunk[0] = 1;
          chunk.set(next.value, 1);
          c.chunks.push(chunk);
          c.timer("read", c.readMs, "timeout: no data for " + c.readMs + " ms");
          step(id, CHUNK);
          if (c.closed) return;
        }
      }
      c.stopTimers();
      c.chunks.push(new Uint8Array([0]));
      step(id, CHUNK);
    } catch (e) {
      c.stopTimers();
      if (c.closed) return;
      if (!c.error) c.error = c.aborted ? "aborted" : String(e && e.message ? e.message : e);
      step(id, FAILED);
    }
  }

  host.classes["org/quarnel/lib/QuarnelHttp"] = {
    prepare: function () {},
    setHttpProxy: function (proxy) {
      if (proxy && !proxyNoted) {
        proxyNoted = true;
        host.log("net: the browser chooses the proxy; " + proxy + " is not used");
      }
    },
    // A relative address is taken against the page's.
    createURLConnect: function (url) {
      try {
        return new Connection(new URL(url, window.location.href).href);
      } catch (e) {
        host.log("net: not an address: " + url);
        return null;
      }
    },
    setRequestMethod: function (c, method) { if (c) c.method = method || "GET"; },
    setNetWorkTimeout: function (c, connectMs, readMs) {
      if (!c) return;
      c.connectMs = Math.max(0, connectMs);
      c.readMs = Math.max(0, readMs);
    },
    setTimeout: function (c, ms) { if (c) c.totalMs = Math.max(0, ms); },
    addRequestHeader: function (c, name, value, needBoundary) {
      if (!c) return;
      if (needBoundary) {
        c.headers = c.headers.filter(function (h) { return h[0].toLowerCase() !== "content-type"; });
        c.headers.push(["Content-Type", "multipart/form-data; boundary=" + c.boundaryText()]);
      }
      if (!name || value === null || hasLineBreak(name) || hasLineBreak(value)) return;
      if (needBoundary && name.toLowerCase() === "content-type") return;
      c.headers.push([name, value]);
    },
    connect: function (c) { return c ? 0 : 1; },
    postContent: function (c, key, value, notFirst) {
      if (c) c.write(encoder.encode((notFirst ? "&" : "") + formEncode(key) + "=" + formEncode(value)));
    },
    postContentByteArray: function (c, bytes) { if (c && bytes) c.write(bytes); },
    postFormContent: function (c, name, value) {
      if (!c) return;
      c.write(encoder.encode(c.partHead(name, null, null) + (value === null ? "" : value) + "\r\n"));
    },
    // A file that cannot be read breaks the request rather than sending it without the file.
    postFormFile: function (c, name, path) {
      if (!c) return;
      const bytes = host.readFile(path || "");
      if (!bytes) {
        c.broken = "the form file " + path + " cannot be read";
        return;
      }
      const fileName = (path || "").replace(/^.*\//, "");
      const extension = /\.([^.]+)$/.exec(fileName);
      const type = (extension && types[extension[1].toLowerCase()]) || "application/octet-stream";
      c.write(encoder.encode(c.partHead(name, fileName, type)));
      c.write(bytes);
      c.write(encoder.encode("\r\n"));
    },
    postFormEnd: function (c, needBoundary) {
      if (c && needBoundary) c.write(encoder.encode("--" + c.boundaryText() + "--\r\n"));
    },
    // Starts the exchange; `id` is the number of the library's callbacks.
    send: function (c, id) {
      if (c.broken) {
        c.error = c.broken;
        setTimeout(function () { if (!c.closed) step(id, FAILED); }, 0);
        return;
      }
      run(c, id);
    },
    getResponedCode: function (c) { return c ? c.status : 0; },
    getResponedHeaderByIdx: function (c, index) {
      return c && index >= 0 && index < c.lines.length ? c.lines[index] : null;
    },
    getResponedHeaderByKey: function (c, key) {
      return c && c.response ? c.response.headers.get(key) : null;
    },
    getResponedHeaderByKeyInt: function (c, key) {
      const text = c && c.response ? c.response.headers.get(key) : null;
      return text !== null && /^\s*\d+\s*$/.test(text) ? parseInt(text, 10) : -1;
    },
    getResponedString: function (c) { return c && c.chunks.length > 0 ? c.chunks.shift() : null; },
    getResponedErr: function (c) { return c ? c.error : null; },
    getResponedHeader: function (c) { return c ? c.lines.join("") : null; },
    close: function (c) {
      if (!c || c.closed) return;
      c.closed = true;
      c.stopTimers();
      c.controller.abort();
    },
    abort: function (c) {
      if (!c) return;
      c.aborted = true;
      c.controller.abort();
    },
  };
})();
