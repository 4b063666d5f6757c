#!/usr/bin/env python3
"""The showcase game's back end, for its tests and for playing it by hand, on 127.0.0.1:

    python3 server.py PORT_FILE [PORT] [--stdin] [--broken]

GET /scores    the high-score list, best first, one "name score" line each
POST /scores   adds the form's name and score, answers with the new list
GET /levels.zip  the extra levels (every file of levels/ beside this script, zipped at start)
GET /quit      stops the server (it also stops by itself after ten minutes)

It writes the port it listens on to PORT_FILE once it serves (PORT 0, the default, picks a free one).
With --broken every score request fails with status 500 and /levels.zip is not a zip (for the
tests of a game whose server misbehaves). With --stdin it also stops when its standard input closes (a test that holds the other end of a pipe
takes the server with it however it ends).
"""
import http.server
import io
import os
import sys
import threading
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
scores = [("Mira", 900), ("Oskar", 700), ("Lena", 500), ("Tomas", 300), ("Ines", 100)]
lock = threading.Lock()


def levels_zip():
    out = io.BytesIO()
    folder = os.path.join(HERE, "levels")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("levels/", date_time=(2024, 1, 1, 0, 0, 0)), b"")
        for name in sorted(os.listdir(folder)):
            info = zipfile.ZipInfo("levels/" + name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(info, f.read())
    return out.getvalue()


LEVELS = levels_zip()
BROKEN = "--broken" in sys.argv


def score_list():
    with lock:
        best = sorted(scores, key=lambda s: -s[1])
    return "".join("%s %d\n" % s for s in best).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def send(self, code, body, kind="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if BROKEN and self.path == "/scores":
            self.send(500, b"the score table is down\n")
        elif BROKEN and self.path == "/levels.zip":
            self.send(200, b"PK\x03\x04 this is not the rest of a zip", "application/zip")
        elif self.path == "/scores":
            self.send(200, score_list())
        elif self.path == "/levels.zip":
            self.send(200, LEVELS, "application/zip")
        elif self.path == "/quit":
            self.send(200, b"bye")
            threading.Thread(target=self.server.shutdown).start()
        else:
            self.send(404, b"not found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8", "replace"))
        name = (form.get("name") or [""])[0].strip()[:24]
        try:
            score = int((form.get("score") or [""])[0])
        except ValueError:
            score = -1
        if BROKEN:
            self.send(500, b"the score table is down\n")
            return
        if self.path != "/scores" or not name or score < 0:
            self.send(400, b"a score needs a name and a number\n")
            return
        with lock:
            scores.append((name, score))
        self.send(200, score_list())

    def log_message(self, *args):
        pass


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    port_file = args[0]
    port = int(args[1]) if len(args) > 1 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    stopper = threading.Timer(600, server.shutdown)
    stopper.daemon = True
    stopper.start()
    if "--stdin" in sys.argv:
        def watch():
            sys.stdin.read()
            server.shutdown()
        threading.Thread(target=watch, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()
    os._exit(0)


if __name__ == "__main__":
    main()
